// tree_commands.cc: the trees that setup builds beside an installation path.
//
// A new installation is built in a directory beside its path and put in
// place by one rename. Such a tree, and a previous installation on its way
// out, carries a mark: a file ".setup-tree" holding the tree's identity (a
// random token, which a remount, a reboot or another NFS client leaves as
// it is, unlike a device number), its role ("building", "complete",
// "previous" or "deleting": a tree on its way out, no longer whole), the
// name it is meant to have in its directory and the last component of the
// installation path it belongs to. A mark counts only in a directory of
// this user's, in a file of this user's, and when the tree stands under
// the recorded name: a link to it, another user's tree or a tree the user
// has renamed is not setup's. Every mark is written and removed durably
// (the file and its directory synced), and only a mark this run has read
// or written on a tree it holds is removed. A run holds a lock (flock) on
// every tree it works on, so that a second run on the same path sees that
// the trees are in use.
//
//	freeSibling place suffix
//		The first name beside place that nothing has, not even a
//		dangling link: place's last component followed by suffix,
//		suffix2, suffix3, ..., the component shortened (by whole
//		characters) where the whole would not fit in 255 bytes; never
//		place itself.
//	treesBeside place
//		The trees beside place whose marks count and name place, as a
//		list of tree and role, sorted. Only names that freeSibling could
//		give are looked at: nothing else beside the path is touched (a
//		dead network mount there would hold the run).
//	makeMarkedTree place
//		Creates a tree beside place (freeSibling place .new), locked
//		and marked "building"; returns it.
//	markTree dir role name place
//		Locks dir and writes its mark anew, keeping its identity.
//	treeMark path
//		A list {role place}, the role and the installation path's last
//		component of path's mark when it counts, else "".
//	unmarkTree dir
//		Removes dir's mark when it is one this run has read or written
//		on a tree it holds (also after the tree moved); any other mark,
//		or file of that name, stays.
//	lockTree dir / heldTree path / unlockTrees
//		Locks dir for this run: 1, or 0 when another process holds it
//		(where the file system has no locks, 1) / 1 when this run holds
//		the tree at path / releases every lock.
//	renameTree exchange|noreplace|plain from to
//		Swaps from and to in one step, or renames from to a to that
//		must not exist, or renames as rename(2) does; no fallback.
//	moveTree tree place
//		Puts this run's whole tree (complete or previous) at place,
//		which must not exist; a mark is not touched (no space needed);
//		where the file system cannot rename without replacing, a look
//		and then a plain rename.
//	swapTrees tree place
//		Puts this run's complete tree at place and the previous
//		installation there beside it, marked "previous"; returns where
//		it now lies. See swap_trees below for the file systems that
//		cannot swap.
//	syncTree dir / syncDirectory dir
//		Writes the data of dir's whole file system to the disk (syncfs,
//		while the window stays drawn) / makes dir's own entries durable
//		(fsync).
//	emptyTree dir
//		Deletes everything in dir but its mark, while the window stays
//		drawn.
//	undeletableReason dir
//		Why dir could not be deleted with its tree, or "".
//	spaceFor dir directories source ...
//		A list {need free}: the bytes that the sources and the given
//		number of directories take on dir's file system, and the bytes
//		free there for this user.
//
// Errors are Tcl errors with a POSIX error code, as Tcl's file commands
// raise them. swapTrees raises {SETUP BESIDE ...} instead when the
// previous installation is no longer whole at place: the complete tree
// stays beside it, for the next run to put in place.
#include "tree_commands.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "tclbind/Tcl.h"
#include "tree_walk.h"
#include "window_worker.h"

namespace {

// The mark's name inside a tree, and the name it is written under first.
constexpr char mark_name[] = ".setup-tree";
constexpr char mark_draft[] = ".setup-tree-new";

// The longest last component a file system takes.
constexpr std::size_t name_max = 255;

// renameat2 as a system call (x86-64): glibc's wrapper came with 2.28,
// newer than the glibc the shipped binary asks for.
constexpr long renameat2_number = 316;

// renameat2 with flags, rename(2) without: a kernel without renameat2
// still renames.
int system_renameat2(const char* from, const char* to, unsigned flags) {
    if (flags == 0) {
        return rename(from, to);
    }
    return static_cast<int>(syscall(renameat2_number, AT_FDCWD, from, AT_FDCWD, to, flags));
}

// The native form (system encoding, "~" expanded) of the file name name,
// or "" when it has none.
std::string native(const char* name) {
    Tcl_Obj* path = Tcl_NewStringObj(name, -1);
    Tcl_IncrRefCount(path);
    const char* converted = static_cast<const char*>(Tcl_FSGetNativePath(path));
    std::string result = converted != nullptr ? converted : "";
    Tcl_DecrRefCount(path);
    return result;
}

// The system encoding's form of text, a part of a name.
std::string external(const char* text) {
    Tcl_DString converted;
    Tcl_UtfToExternalDString(nullptr, text, -1, &converted);
    std::string result(Tcl_DStringValue(&converted), Tcl_DStringLength(&converted));
    Tcl_DStringFree(&converted);
    return result;
}

// The script's form of the native name.
Tcl_Obj* script_name(const std::string& name) {
    Tcl_DString text;
    Tcl_ExternalToUtfDString(nullptr, name.data(), static_cast<int>(name.size()), &text);
    Tcl_Obj* result = Tcl_NewStringObj(Tcl_DStringValue(&text), Tcl_DStringLength(&text));
    Tcl_DStringFree(&text);
    return result;
}

// The last component of a native path / the directory holding it.
std::string tail_of(const std::string& path) {
    std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}
std::string parent_of(const std::string& path) {
    std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Leaves Tcl's POSIX error for errno error on what, and returns TCL_ERROR.
int posix_error(Tcl_Interp* interp, const char* what, int error) {
    errno = error;
    Tcl_SetObjResult(interp, Tcl_ObjPrintf("error on \"%s\": %s", what,
                                           Tcl_PosixError(interp)));
    return TCL_ERROR;
}

// As posix_error, with the error code {SETUP BESIDE <POSIX code>}: the
// previous installation is not whole at its place.
int beside_error(Tcl_Interp* interp, const char* what, int error) {
    posix_error(interp, what, error);
    errno = error;
    Tcl_SetObjErrorCode(interp, Tcl_ObjPrintf("SETUP BESIDE POSIX %s {%s}", Tcl_ErrnoId(),
                                              Tcl_ErrnoMsg(error)));
    return TCL_ERROR;
}

// Checks the number of words; leaves the usage message when it is wrong.
bool words(Tcl_Interp* interp, int argc, int wanted, const char* usage) {
    if (argc == wanted) {
        return true;
    }
    Tcl_SetObjResult(interp, Tcl_ObjPrintf("wrong # args: should be \"%s\"", usage));
    return false;
}

// Makes the entries of the directory dir durable. Returns 0 or errno.
int sync_directory_entries(const std::string& dir) {
    int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return errno;
    }
    int error = fsync(fd) == 0 ? 0 : errno;
    close(fd);
    return error;
}

//
// Locks
//

// A tree this run holds: its identity on this system, the open
// descriptor that carries the lock (or none, where the file system has
// no locks), and the token of its mark ("" while it has none).
struct HeldTree {
    dev_t dev;
    ino_t ino;
    int fd;
    std::string token;
};
std::vector<HeldTree> held;

// The held tree with the identity of about, or nullptr.
HeldTree* held_as(const struct stat& about) {
    for (HeldTree& tree : held) {
        if (tree.dev == about.st_dev && tree.ino == about.st_ino) {
            return &tree;
        }
    }
    return nullptr;
}

// The held tree at the native path, or nullptr.
HeldTree* held_at(const std::string& path) {
    struct stat about;
    return lstat(path.c_str(), &about) == 0 ? held_as(about) : nullptr;
}

// Whether this run holds the tree at the native path.
bool holds(const std::string& path) {
    return held_at(path) != nullptr;
}

std::string mark_token(const std::string& dir);

// Locks the directory dir for this run and learns the token of its mark.
// Returns 0, EWOULDBLOCK when another process holds it, or the errno of
// opening it.
int lock_tree(const std::string& dir) {
    int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return errno;
    }
    struct stat about;
    if (fstat(fd, &about) != 0 || held_as(about) != nullptr) {
        close(fd);
        return 0;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int error = errno;
        if (error == EWOULDBLOCK) {
            close(fd);
            return error;
        }
        // ENOLCK, EOPNOTSUPP, ...: a file system without locks. The run
        // goes on without; the descriptor still says which tree it is.
    }
    held.push_back({about.st_dev, about.st_ino, fd, mark_token(dir)});
    return 0;
}

//
// Marks
//

// The first line of a mark, before the token.
constexpr char mark_head[] = "made by setup: ";
constexpr std::size_t token_size = 32;

// text as hexadecimal digits: a name of any bytes on one line.
std::string hex(const std::string& text) {
    static const char digits[] = "0123456789abcdef";
    std::string result;
    for (unsigned char c : text) {
        result += digits[c >> 4];
        result += digits[c & 15];
    }
    return result;
}

// Turns two hexadecimal digits per byte back into the bytes; false when
// hex is not such a text.
bool unhex(const std::string& hex, std::string* text) {
    if (hex.size() % 2 != 0) {
        return false;
    }
    text->clear();
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        char pair[3] = {hex[i], hex[i + 1], '\0'};
        char* end;
        unsigned long byte = std::strtoul(pair, &end, 16);
        if (*end != '\0' || !std::isxdigit(static_cast<unsigned char>(pair[0]))) {
            return false;
        }
        *text += static_cast<char>(byte);
    }
    return true;
}

// A new random token: 16 bytes from the kernel's generator, in hex; ""
// when it cannot be had.
std::string new_token() {
    unsigned char bytes[token_size / 2];
    int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return "";
    }
    ssize_t got = read(fd, bytes, sizeof bytes);
    close(fd);
    if (got != static_cast<ssize_t>(sizeof bytes)) {
        return "";
    }
    return hex(std::string(reinterpret_cast<char*>(bytes), sizeof bytes));
}

// The mark's text: its token, the tree's role, its name in its directory
// and the installation path's last component.
std::string mark_text(const std::string& token, const std::string& role,
                      const std::string& name, const std::string& place) {
    return mark_head + token + "\n" + role + "\n" + hex(name) + "\n" + hex(place) + "\n";
}

// A mark as read from its file.
struct Mark {
    bool counts = false;  // it is setup's mark of the directory read
    std::string token;
    std::string role;
    std::string name;     // native
    std::string place;    // native
};

// The roles a mark may give.
bool is_role(const std::string& role) {
    return role == "building" || role == "complete" || role == "previous" ||
           role == "deleting";
}

// Reads the file name in the directory dir as a mark: a regular file of
// this user's holding a mark's text. Returns false when it is none.
bool read_mark_file(const std::string& dir, const char* name, Mark* mark) {
    // Without blocking: a FIFO put there is not waited on.
    int fd = open((dir + "/" + name).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    struct stat about;
    char text[2048];
    ssize_t got = -1;
    if (fstat(fd, &about) == 0 && S_ISREG(about.st_mode) && about.st_uid == geteuid()) {
        got = read(fd, text, sizeof text);
    }
    close(fd);
    if (got <= 0) {
        return false;
    }
    std::string content(text, got);
    // Token, role, name, place: four lines.
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < content.size();) {
        std::size_t end = content.find('\n', start);
        if (end == std::string::npos) {
            return false;
        }
        lines.push_back(content.substr(start, end - start));
        start = end + 1;
    }
    if (lines.size() != 4 || lines[0].rfind(mark_head, 0) != 0 ||
        !unhex(lines[2], &mark->name) || !unhex(lines[3], &mark->place)) {
        return false;
    }
    mark->token = lines[0].substr(sizeof mark_head - 1);
    mark->role = lines[1];
    std::string digits;
    return mark->token.size() == token_size && unhex(mark->token, &digits) &&
           is_role(mark->role) && content == mark_text(mark->token, mark->role, mark->name,
                                                       mark->place);
}

// The token of the mark in the directory dir, whatever name it records,
// or "".
std::string mark_token(const std::string& dir) {
    Mark mark;
    return read_mark_file(dir, mark_name, &mark) ? mark.token : "";
}

// The mark of the native path; it counts when path is a directory of this
// user's (not a link) that stands under the name its mark records.
Mark read_mark(const std::string& path) {
    Mark mark;
    struct stat about;
    if (lstat(path.c_str(), &about) != 0 || !S_ISDIR(about.st_mode) ||
        about.st_uid != geteuid() || !read_mark_file(path, mark_name, &mark)) {
        return Mark();
    }
    mark.counts = mark.name == tail_of(path);
    return mark;
}

// Writes all of text to fd. Returns 0 or errno.
int write_all(int fd, const std::string& text) {
    for (std::size_t put = 0; put < text.size();) {
        ssize_t n = write(fd, text.data() + put, text.size() - put);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        put += n;
    }
    return 0;
}

// Writes the mark of the directory dir, which this run holds, durably,
// replacing one there in one step; the tree keeps its token. Returns 0 or
// errno.
int write_mark(const std::string& dir, const std::string& role, const std::string& name,
               const std::string& place) {
    HeldTree* tree = held_at(dir);
    if (tree == nullptr) {
        return EPERM;
    }
    std::string token = tree->token.empty() ? new_token() : tree->token;
    if (token.empty()) {
        return EIO;
    }
    std::string draft = dir + "/" + mark_draft;
    if (unlink(draft.c_str()) != 0 && errno != ENOENT) {
        return errno;
    }
    int fd = open(draft.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        return errno;
    }
    int error = write_all(fd, mark_text(token, role, tail_of(name), tail_of(place)));
    if (error == 0 && fsync(fd) != 0) {
        error = errno;
    }
    if (close(fd) != 0 && error == 0) {
        error = errno;
    }
    if (error == 0 && rename(draft.c_str(), (dir + "/" + mark_name).c_str()) != 0) {
        error = errno;
    }
    if (error == 0) {
        tree->token = token;
        error = sync_directory_entries(dir);
    }
    if (error != 0) {
        unlink(draft.c_str());
    }
    return error;
}

// Removes durably the mark of the directory dir, and a draft of one left
// by a write that was stopped, when they carry the token of the tree this
// run holds there; anything else of those names stays. Returns 0 or errno.
int remove_mark(const std::string& dir) {
    HeldTree* tree = held_at(dir);
    if (tree == nullptr || tree->token.empty()) {
        return 0;
    }
    std::string draft = dir + "/" + mark_draft;
    std::string draft_head = mark_head + tree->token + "\n";
    int fd = open(draft.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
        char text[token_size + sizeof mark_head + 1];
        ssize_t got = read(fd, text, sizeof text);
        close(fd);
        if (got > 0 && std::string(text, got) == draft_head) {
            unlink(draft.c_str());
        }
    }
    if (mark_token(dir) != tree->token) {
        return 0;
    }
    if (unlink((dir + "/" + mark_name).c_str()) != 0) {
        return errno == ENOENT ? 0 : errno;
    }
    return sync_directory_entries(dir);
}

//
// Names
//

// Whether nothing at all has the native path, not even a dangling link.
bool is_free(const std::string& path) {
    struct stat about;
    return lstat(path.c_str(), &about) != 0 && errno == ENOENT;
}

// name shortened by whole UTF-8 characters to at most size bytes.
std::string shortened(std::string name, std::size_t size) {
    while (name.size() > size) {
        // A character's continuation bytes go with the byte that starts it.
        unsigned char last;
        do {
            last = static_cast<unsigned char>(name.back());
            name.pop_back();
        } while (!name.empty() && (last & 0xC0) == 0x80);
    }
    return name;
}

// The ending of the n-th name beside a path: suffix, suffix2, ...
std::string ending_of(const std::string& suffix, int n) {
    return suffix + (n == 1 ? "" : std::to_string(n));
}

// The suffixes of the names that setup gives beside a path.
const char* const sibling_suffixes[] = {".new", ".old"};

// Whether entry is a name that freeSibling could give beside a path
// whose last component is base.
bool is_sibling_name(const std::string& entry, const std::string& base) {
    for (const char* suffix : sibling_suffixes) {
        std::size_t at = entry.rfind(suffix);
        if (at == std::string::npos) {
            continue;
        }
        std::string number = entry.substr(at + std::strlen(suffix));
        bool counted = number.empty() ||
                       (number.size() < 10 && number[0] >= '2' && number[0] <= '9' &&
                        number.find_first_not_of("0123456789") == std::string::npos);
        if (counted && entry.size() <= name_max && entry != base &&
            entry.compare(0, at, shortened(base, name_max - (entry.size() - at))) == 0) {
            return true;
        }
    }
    return false;
}

// The first free native name beside the native place (see freeSibling),
// tried from the number n on (1: none). Empty when place has no
// component that could be shortened enough.
std::string free_sibling(const std::string& place, const std::string& suffix, int n = 1) {
    std::string dir = parent_of(place);
    std::string base = tail_of(place);
    for (;; ++n) {
        std::string ending = ending_of(suffix, n);
        if (ending.size() >= name_max) {
            return "";
        }
        std::string name = shortened(base, name_max - ending.size()) + ending;
        if (name == base) {
            continue;  // a path whose name ends like this: never itself
        }
        std::string candidate = (dir == "/" ? "" : dir) + "/" + name;
        if (is_free(candidate)) {
            return candidate;
        }
    }
}

// The script's form of the native path path, as the result.
int path_result(Tcl_Interp* interp, const std::string& path) {
    Tcl_SetObjResult(interp, script_name(path));
    return TCL_OK;
}

//
// Putting a tree in place
//

constexpr unsigned rename_noreplace = 1;
constexpr unsigned rename_exchange = 2;

// Whether error says that the file system cannot do this kind of
// rename (not that it failed): it then takes a fallback.
bool cannot_rename_so(int error) {
    return error == EINVAL || error == ENOSYS;
}

// Whether the native tree is this run's and marked with one of roles.
// Returns 0 or EPERM.
int own_tree(const std::string& tree, std::initializer_list<const char*> roles) {
    Mark mark = read_mark(tree);
    if (!mark.counts || !holds(tree)) {
        return EPERM;
    }
    for (const char* role : roles) {
        if (mark.role == role) {
            return 0;
        }
    }
    return EPERM;
}


// Renames the native from to the native to, which must not exist; a look
// and a plain rename where the file system cannot do it in one. Returns 0
// or errno.
int move_tree(const std::string& from, const std::string& to) {
    if (rename_call(from.c_str(), to.c_str(), rename_noreplace) == 0) {
        return 0;
    }
    if (!cannot_rename_so(errno)) {
        return errno;
    }
    // Only what is made at to between the look and the rename (an empty
    // directory) would be replaced.
    if (!is_free(to)) {
        return EEXIST;
    }
    return rename_call(from.c_str(), to.c_str(), 0) == 0 ? 0 : errno;
}

// How swap_trees ended.
struct Swap {
    int error = 0;             // 0, or errno
    bool place_whole = true;   // on an error: the previous installation
                               // is whole at place, unmarked
    std::string previous;      // without an error: where it now lies
};

// Puts the complete tree at place and the previous installation there
// beside it, marked "previous" under the name it then has:
// - in one step (RENAME_EXCHANGE) where the file system can;
// - where it cannot (EINVAL, ENOSYS), by two renames: place aside (the
//   first free "<name>.old"), then tree to place. Between the two, place
//   is missing; the next run then renames the complete tree into place.
//   When the second fails, the previous installation goes back.
// - EXDEV (a directory in an overlay's lower layer, which no rename
//   moves) is an error: the caller deletes the previous installation in
//   place and then moves the tree in.
// The native paths are tree and place.
Swap swap_trees(const std::string& tree, const std::string& place) {
    Swap swap;
    if ((swap.error = own_tree(tree, {"complete"})) != 0 || (swap.error = lock_tree(place)) != 0) {
        return swap;
    }
    if ((swap.error = write_mark(place, "previous", tree, place)) != 0) {
        remove_mark(place);
        return swap;
    }
    if (rename_call(tree.c_str(), place.c_str(), rename_exchange) == 0) {
        swap.previous = tree;
        return swap;
    }
    swap.error = errno;
    if (!cannot_rename_so(swap.error)) {
        remove_mark(place);
        return swap;
    }
    std::string aside = free_sibling(place, ".old");
    if (aside.empty() || (swap.error = write_mark(place, "previous", aside, place)) != 0) {
        swap.error = aside.empty() ? ENAMETOOLONG : swap.error;
        remove_mark(place);
        return swap;
    }
    if (rename_call(place.c_str(), aside.c_str(), 0) != 0) {
        swap.error = errno;
        remove_mark(place);
        return swap;
    }
    if (rename_call(tree.c_str(), place.c_str(), 0) != 0) {
        swap.error = errno;
        if (rename_call(aside.c_str(), place.c_str(), 0) == 0) {
            remove_mark(place);
        } else {
            swap.place_whole = false;  // the next run brings it back
        }
        return swap;
    }
    swap.previous = aside;
    return swap;
}

//
// The commands
//

// freeSibling place suffix: see the head of this file.
int free_sibling_command(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
    if (!words(interp, argc, 3, "freeSibling place suffix")) {
        return TCL_ERROR;
    }
    std::string name = free_sibling(native(argv[1]), external(argv[2]));
    return name.empty() ? posix_error(interp, argv[1], ENAMETOOLONG) : path_result(interp, name);
}

// makeMarkedTree place: see the head of this file.
int make_marked_tree(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
    if (!words(interp, argc, 2, "makeMarkedTree place")) {
        return TCL_ERROR;
    }
    std::string place = native(argv[1]);
    for (int n = 1;; ++n) {
        std::string name = free_sibling(place, ".new", n);
        if (name.empty()) {
            return posix_error(interp, argv[1], ENAMETOOLONG);
        }
        // mkdir never follows a link: a name taken meanwhile answers EEXIST.
        if (mkdir(name.c_str(), 0777) != 0) {
            if (errno == EEXIST) {
                continue;
            }
            return posix_error(interp, argv[1], errno);
        }
        // Locked before it is marked: no other run may take it for a
        // leftover.
        int error = lock_tree(name);
        if (error == 0) {
            error = write_mark(name, "building", name, place);
        }
        if (error != 0) {
            remove_mark(name);
            rmdir(name.c_str());
            return posix_error(interp, argv[1], error);
        }
        return path_result(interp, name);
    }
}

// markTree dir role name place: see the head of this file.
int mark_tree(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
    if (!words(interp, argc, 5, "markTree dir role name place")) {
        return TCL_ERROR;
    }
    std::string dir = native(argv[1]);
    int error = lock_tree(dir);
    if (error == 0) {
        error = write_mark(dir, argv[2], native(argv[3]), native(argv[4]));
    }
    return error == 0 ? TCL_OK : posix_error(interp, argv[1], error);
}

// unmarkTree dir: see the head of this file.
int unmark_tree(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
    if (!words(interp, argc, 2, "unmarkTree dir")) {
        return TCL_ERROR;
    }
    int error = remove_mark(native(argv[1]));
    return error == 0 ? TCL_OK : posix_error(interp, argv[1], error);
}

// treeMark path: see the head of this file.
int tree_mark(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
    if (!words(interp, argc, 2, "treeMark path")) {
        return TCL_ERROR;
    }
    Mark mark = read_mark(native(argv[1]));
    if (mark.counts) {
        Tcl_Obj* result = Tcl_NewListObj(0, nullptr);
        Tcl_ListObjAppendElement(interp, result, Tcl_NewStringObj(mark.role.c_str(), -1));
        Tcl_ListObjAppendElement(interp, result, script_name(mark.place));
        Tcl_SetObjResult(interp, result);
    }
    return TCL_OK;
}

// treesBeside place: see the head of this file.
int trees_beside(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
    if (!words(interp, argc, 2, "treesBeside place")) {
        return TCL_ERROR;
    }
    std::string place = native(argv[1]);
    std::string parent = parent_of(place);
    std::string base = tail_of(place);
    std::vector<std::string> names;
    if (DIR* dir = opendir(parent.c_str())) {
        while (dirent* entry = readdir(dir)) {
            if (is_sibling_name(entry->d_name, base)) {
                names.push_back(entry->d_name);
            }
        }
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    Tcl_Obj* result = Tcl_NewListObj(0, nullptr);
    for (const std::string& name : names) {
        std::string tree = (parent == "/" ? "" : parent) + "/" + name;
        Mark mark = read_mark(tree);
        if (mark.counts && mark.place == base) {
            Tcl_ListObjAppendElement(interp, result, script_name(tree));
            Tcl_ListObjAppendElement(interp, result, Tcl_NewStringObj(mark.role.c_str(), -1));
        }
    }
    Tcl_SetObjResult(interp, result);
    return TCL_OK;
}

// lockTree dir: see the head of this file.
int lock_tree_command(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
    if (!words(interp, argc, 2, "lockTree dir")) {
        return TCL_ERROR;
    }
    int error = lock_tree(native(argv[1]));
    if (error != 0 && error != EWOULDBLOCK) {
        return posix_error(interp, argv[1], error);
    }
    Tcl_SetObjResult(interp, Tcl_NewBooleanObj(error == 0));
    return TCL_OK;
}

// heldTree path: see the head of this file.
int held_tree(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
    if (!words(interp, argc, 2, "heldTree path")) {
        return TCL_ERROR;
    }
    Tcl_SetObjResult(interp, Tcl_NewBooleanObj(holds(native(argv[1]))));
    return TCL_OK;
}

// unlockTrees: see the head of this file.
int unlock_trees(ClientData, Tcl_Interp* interp, int argc, const char**) {
    if (!words(interp, argc, 1, "unlockTrees")) {
        return TCL_ERROR;
    }
    for (const HeldTree& tree : held) {
        close(tree.fd);
    }
    held.clear();
    return TCL_OK;
}

// renameTree mode from to: see the head of this file.
int rename_tree(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
    if (!words(interp, argc, 4, "renameTree exchange|noreplace|plain from to")) {
        return TCL_ERROR;
    }
    unsigned flags;
    if (std::strcmp(argv[1], "exchange") == 0) {
        flags = rename_exchange;
    } else if (std::strcmp(argv[1], "noreplace") == 0) {
        flags = rename_noreplace;
    } else if (std::strcmp(argv[1], "plain") == 0) {
        flags = 0;
    } else {
        Tcl_SetObjResult(interp, Tcl_ObjPrintf("bad mode \"%s\"", argv[1]));
        return TCL_ERROR;
    }
    std::string from = native(argv[2]);
    std::string to = native(argv[3]);
    if (rename_call(from.c_str(), to.c_str(), flags) != 0) {
        return posix_error(interp, argv[2], errno);
    }
    return TCL_OK;
}

// moveTree tree place: see the head of this file.
int move_tree_command(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
    if (!words(interp, argc, 3, "moveTree tree place")) {
        return TCL_ERROR;
    }
    // A whole installation: a new one, or the one it was to replace.
    std::string tree = native(argv[1]);
    int error = own_tree(tree, {"complete", "previous"});
    if (error == 0) {
        error = move_tree(tree, native(argv[2]));
    }
    return error == 0 ? TCL_OK : posix_error(interp, argv[1], error);
}

// swapTrees tree place: see the head of this file.
int swap_trees_command(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
    if (!words(interp, argc, 3, "swapTrees tree place")) {
        return TCL_ERROR;
    }
    Swap swap = swap_trees(native(argv[1]), native(argv[2]));
    if (swap.error != 0) {
        return swap.place_whole ? posix_error(interp, argv[1], swap.error)
                                : beside_error(interp, argv[1], swap.error);
    }
    return path_result(interp, swap.previous);
}

// A descriptor and what to do with it in the worker thread.
struct FdJob {
    int fd;
    int (*call)(int);
};

// Runs the job's call on its descriptor; returns 0 or errno.
int run_fd_job(void* data) {
    auto* job = static_cast<FdJob*>(data);
    return job->call(job->fd) == 0 ? 0 : errno;
}

// Opens the directory named by the command's one word and runs sync (syncfs
// or fsync) on it, in a thread of its own when watched; usage is the
// command's usage text.
int sync_command(Tcl_Interp* interp, int argc, const char* argv[],
                 const char* usage, int (*sync)(int), bool watched) {
    if (!words(interp, argc, 2, usage)) {
        return TCL_ERROR;
    }
    int fd = open(native(argv[1]).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return posix_error(interp, argv[1], errno);
    }
    FdJob job = {fd, sync};
    int error = watched ? run_beside_window(interp, run_fd_job, &job) : run_fd_job(&job);
    close(fd);
    return error == 0 ? TCL_OK : posix_error(interp, argv[1], error);
}

// syncTree dir: see the head of this file.
int sync_tree(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
    return sync_command(interp, argc, argv, "syncTree dir", syncfs, true);
}

// syncDirectory dir: see the head of this file.
int sync_directory(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
    return sync_command(interp, argc, argv, "syncDirectory dir", fsync, false);
}

// emptyTree's work for the worker thread.
struct EmptyJob {
    std::string dir;
    std::string where;  // the entry that failed
};

int run_empty_job(void* data) {
    auto* job = static_cast<EmptyJob*>(data);
    return empty_tree(job->dir, mark_name, &job->where);
}

// emptyTree dir: see the head of this file.
int empty_tree_command(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
    if (!words(interp, argc, 2, "emptyTree dir")) {
        return TCL_ERROR;
    }
    EmptyJob job;
    job.dir = native(argv[1]);
    int error = run_beside_window(interp, run_empty_job, &job);
    if (error != 0) {
        Tcl_DString where;
        Tcl_ExternalToUtfDString(nullptr, job.where.c_str(), -1, &where);
        posix_error(interp, Tcl_DStringValue(&where), error);
        Tcl_DStringFree(&where);
        return TCL_ERROR;
    }
    return TCL_OK;
}

// undeletableReason dir: see the head of this file.
int undeletable_reason_command(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
    if (!words(interp, argc, 2, "undeletableReason dir")) {
        return TCL_ERROR;
    }
    Tcl_SetObjResult(interp, script_name(undeletable_reason(native(argv[1]))));
    return TCL_OK;
}

// spaceFor dir directories source ...: see the head of this file.
int space_for(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
    int directories;
    if (argc < 3 || Tcl_GetInt(interp, argv[2], &directories) != TCL_OK) {
        Tcl_SetObjResult(interp, Tcl_NewStringObj(
            "wrong # args: should be \"spaceFor dir directories ?source ...?\"", -1));
        return TCL_ERROR;
    }
    struct statvfs room;
    if (statvfs(native(argv[1]).c_str(), &room) != 0) {
        return posix_error(interp, argv[1], errno);
    }
    off_t block = room.f_frsize > 0 ? static_cast<off_t>(room.f_frsize) : 4096;
    unsigned long long need = static_cast<unsigned long long>(directories) * block;
    // The sources are the distribution's names, mostly relative: taken as
    // they stand, not normalised (which reads every link of every
    // component, some ten system calls a source).
    for (int i = 3; i < argc; ++i) {
        if (int error = tree_bytes(external(argv[i]), block, &need)) {
            return posix_error(interp, argv[i], error);
        }
    }
    Tcl_Obj* result = Tcl_NewListObj(0, nullptr);
    Tcl_ListObjAppendElement(interp, result, Tcl_NewWideIntObj(static_cast<Tcl_WideInt>(need)));
    Tcl_ListObjAppendElement(interp, result, Tcl_NewWideIntObj(
        static_cast<Tcl_WideInt>(room.f_bavail) * static_cast<Tcl_WideInt>(room.f_frsize)));
    Tcl_SetObjResult(interp, result);
    return TCL_OK;
}

// One command of this file, and what it answers for a path that is not on
// the disk (the program's built-in tree, which has no native form): a
// question answers as for a path where nothing is, a change fails as on a
// read-only file system. Only the disk's paths reach the system calls.
struct TreeCommand {
    const char* name;       // the command's name
    Tcl_CmdProc* proc;      // what it does
    const char* elsewhere;  // its result for a path not on the disk, or
                            // nullptr: it fails with EROFS
    int places = -1;        // how many of its first words name places
                            // that it may change (-1: all of them)
};

const TreeCommand tree_commands[] = {
    {"freeSibling", free_sibling_command, nullptr},
    {"makeMarkedTree", make_marked_tree, nullptr},
    {"markTree", mark_tree, nullptr},
    {"unmarkTree", unmark_tree, nullptr},
    {"treeMark", tree_mark, ""},
    {"treesBeside", trees_beside, ""},
    {"lockTree", lock_tree_command, nullptr},
    {"heldTree", held_tree, "0"},
    {"unlockTrees", unlock_trees, nullptr},
    {"renameTree", rename_tree, nullptr},
    {"moveTree", move_tree_command, nullptr},
    {"swapTrees", swap_trees_command, nullptr},
    {"syncTree", sync_tree, nullptr},
    {"syncDirectory", sync_directory, nullptr},
    {"emptyTree", empty_tree_command, nullptr},
    {"undeletableReason", undeletable_reason_command, "read-only file system"},
    // Only the first word: the sources are only looked at.
    {"spaceFor", space_for, nullptr, 1},
};

// Whether the word, taken as a path, is one of the disk's. Words that are
// no paths (a role, a number) are relative names, which are.
bool on_disk(const char* word) {
    Tcl_Obj* path = Tcl_NewStringObj(word, -1);
    Tcl_IncrRefCount(path);
    const Tcl_Filesystem* system = Tcl_FSGetFileSystemForPath(path);
    Tcl_DecrRefCount(path);
    return system == nullptr || std::strcmp(system->typeName, "native") == 0;
}

// Runs the TreeCommand data when every word is on the disk; see above.
int disk_only(ClientData data, Tcl_Interp* interp, int argc, const char* argv[]) {
    const auto* command = static_cast<const TreeCommand*>(data);
    int last = command->places < 0 ? argc - 1 : std::min(argc - 1, command->places);
    for (int i = 1; i <= last; ++i) {
        if (!on_disk(argv[i])) {
            if (command->elsewhere == nullptr) {
                return posix_error(interp, argv[i], EROFS);
            }
            Tcl_SetObjResult(interp, Tcl_NewStringObj(command->elsewhere, -1));
            return TCL_OK;
        }
    }
    return command->proc(nullptr, interp, argc, argv);
}

}  // namespace

int (*rename_call)(const char* from, const char* to, unsigned flags) = system_renameat2;

void register_tree_commands(Tcl& tcl) {
    for (const TreeCommand& command : tree_commands) {
        tcl.create_command(command.name, disk_only,
                           const_cast<TreeCommand*>(&command), nullptr);
    }
}
