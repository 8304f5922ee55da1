// tree_commands.cc: the trees that setup builds beside an installation path.
//
// A new installation is built in a directory beside its path and put in
// place by one rename. Such a tree carries a mark, a file ".setup-tree"
// holding the tree's own identity (device and inode), so that a later run
// knows it for a leftover of setup's own: a copy of it (another inode), a
// link to it or a tree of the user's under a similar name is not.
//
//	makeMarkedTree base
//		Creates the first free one of base, base2, base3, ... (a
//		dangling link takes its name too) with its mark; returns it.
//	markTree dir / unmarkTree dir
//		Writes dir's mark anew / removes it (no mark is no error).
//	isMarkedTree path
//		1 when path is a directory (not a link) of this user holding
//		its own mark as a regular file, else 0.
//	renameTree exchange|noreplace|plain from to
//		Swaps from and to in one step, or renames from to a to that
//		must not exist (the file system may refuse either with
//		EINVAL), or renames as rename(2) does.
//	syncTree dir / syncDirectory dir
//		Writes the data of dir's whole file system to the disk
//		(syncfs) / makes dir's own entries durable (fsync).
//
// Errors are Tcl errors with a POSIX error code, as Tcl's file commands
// raise them.
#include "tree_commands.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "tclbind/Tcl.h"

namespace {

// The mark's name inside a tree.
constexpr char mark_name[] = "/.setup-tree";

// renameat2 as a system call (x86-64): glibc's wrapper came with 2.28,
// newer than the glibc the shipped binary asks for.
constexpr long renameat2_call = 316;
constexpr unsigned rename_noreplace = 1;
constexpr unsigned rename_exchange = 2;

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

// Leaves Tcl's POSIX error for errno error on what, and returns TCL_ERROR.
int posix_error(Tcl_Interp* interp, const char* what, int error) {
    errno = error;
    Tcl_SetObjResult(interp, Tcl_ObjPrintf("error on \"%s\": %s", what,
                                           Tcl_PosixError(interp)));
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

// The mark's text for the directory described by about.
std::string mark_text(const struct stat& about) {
    char text[80];
    std::snprintf(text, sizeof text, "made by setup: %llu %llu\n",
                  static_cast<unsigned long long>(about.st_dev),
                  static_cast<unsigned long long>(about.st_ino));
    return text;
}

// Writes the mark of the directory dir, replacing one there. Returns 0 or
// errno.
int write_mark(const std::string& dir) {
    struct stat about;
    if (lstat(dir.c_str(), &about) != 0) {
        return errno;
    }
    std::string mark = dir + mark_name;
    if (unlink(mark.c_str()) != 0 && errno != ENOENT) {
        return errno;
    }
    int fd = open(mark.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        return errno;
    }
    std::string text = mark_text(about);
    bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    int error = written ? 0 : (errno != 0 ? errno : EIO);
    if (close(fd) != 0 && error == 0) {
        error = errno;
    }
    return error;
}

// Whether the native path is a marked tree (see isMarkedTree above).
bool is_marked(const std::string& path) {
    struct stat about;
    if (lstat(path.c_str(), &about) != 0 || !S_ISDIR(about.st_mode) ||
        about.st_uid != geteuid()) {
        return false;
    }
    std::string mark = path + mark_name;
    int fd = open(mark.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    struct stat about_mark;
    char text[81];
    ssize_t got = -1;
    if (fstat(fd, &about_mark) == 0 && S_ISREG(about_mark.st_mode)) {
        got = read(fd, text, sizeof text - 1);
    }
    close(fd);
    return got >= 0 && mark_text(about) == std::string(text, got);
}

// makeMarkedTree base: see the head of this file.
int make_marked_tree(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
    if (!words(interp, argc, 2, "makeMarkedTree base")) {
        return TCL_ERROR;
    }
    std::string base = native(argv[1]);
    for (int n = 1;; ++n) {
        std::string suffix = n == 1 ? "" : std::to_string(n);
        std::string name = base + suffix;
        // mkdir never follows a link: a dangling one answers EEXIST.
        if (mkdir(name.c_str(), 0777) != 0) {
            if (errno == EEXIST) {
                continue;
            }
            return posix_error(interp, argv[1], errno);
        }
        if (int error = write_mark(name)) {
            unlink((name + mark_name).c_str());
            rmdir(name.c_str());
            return posix_error(interp, argv[1], error);
        }
        Tcl_SetObjResult(interp, Tcl_ObjPrintf("%s%s", argv[1], suffix.c_str()));
        return TCL_OK;
    }
}

// markTree dir: see the head of this file.
int mark_tree(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
    if (!words(interp, argc, 2, "markTree dir")) {
        return TCL_ERROR;
    }
    int error = write_mark(native(argv[1]));
    return error == 0 ? TCL_OK : posix_error(interp, argv[1], error);
}

// unmarkTree dir: see the head of this file.
int unmark_tree(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
    if (!words(interp, argc, 2, "unmarkTree dir")) {
        return TCL_ERROR;
    }
    std::string mark = native(argv[1]) + mark_name;
    if (unlink(mark.c_str()) != 0 && errno != ENOENT) {
        return posix_error(interp, argv[1], errno);
    }
    return TCL_OK;
}

// isMarkedTree path: see the head of this file.
int is_marked_tree(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
    if (!words(interp, argc, 2, "isMarkedTree path")) {
        return TCL_ERROR;
    }
    Tcl_SetObjResult(interp, Tcl_NewBooleanObj(is_marked(native(argv[1]))));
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
    int failed = flags == 0 ? rename(from.c_str(), to.c_str())
                            : syscall(renameat2_call, AT_FDCWD, from.c_str(),
                                      AT_FDCWD, to.c_str(), flags);
    if (failed != 0) {
        return posix_error(interp, argv[2], errno);
    }
    return TCL_OK;
}

// Opens the directory named by the command's one word and runs sync (syncfs
// or fsync) on it; usage is the command's usage text.
int sync_command(Tcl_Interp* interp, int argc, const char* argv[],
                 const char* usage, int (*sync)(int)) {
    if (!words(interp, argc, 2, usage)) {
        return TCL_ERROR;
    }
    int fd = open(native(argv[1]).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 || sync(fd) != 0) {
        int error = errno;
        if (fd >= 0) {
            close(fd);
        }
        return posix_error(interp, argv[1], error);
    }
    close(fd);
    return TCL_OK;
}

// syncTree dir: see the head of this file.
int sync_tree(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
    return sync_command(interp, argc, argv, "syncTree dir", syncfs);
}

// syncDirectory dir: see the head of this file.
int sync_directory(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
    return sync_command(interp, argc, argv, "syncDirectory dir", fsync);
}

}  // namespace

void register_tree_commands(Tcl& tcl) {
    tcl.create_command("makeMarkedTree", make_marked_tree, nullptr, nullptr);
    tcl.create_command("markTree", mark_tree, nullptr, nullptr);
    tcl.create_command("unmarkTree", unmark_tree, nullptr, nullptr);
    tcl.create_command("isMarkedTree", is_marked_tree, nullptr, nullptr);
    tcl.create_command("renameTree", rename_tree, nullptr, nullptr);
    tcl.create_command("syncTree", sync_tree, nullptr, nullptr);
    tcl.create_command("syncDirectory", sync_directory, nullptr, nullptr);
}
