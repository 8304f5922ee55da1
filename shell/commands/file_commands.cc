// file_commands.cc: file commands of the setup script done in the program.
//
// shell/commands/ holds every command that the setup script calls and the
// program implements: these file commands, the trees beside an installation
// path (tree_commands), and the window services (toplevel_property,
// window_service).
//
//	copyRegularFiles ?-progress command? directory ?source ...?
//
// Copies the sources, in order, into directory under their own last name
// component, as "file copy -force" does one after the other, as long as
// they are regular files (not followed through links). It stops at the
// first source that fails or that is something else, and returns a list:
// the number of sources copied, then "done" (all were), "failed" (the next
// one could not be copied; the third element says why) or "other" (the
// next one is not a regular file, or a name the command leaves to Tcl's
// file commands, such as one starting with "~"). The copying happens in
// the program itself: no child process, none left behind. While one file
// takes long, command is called about every 50 ms with three more words:
// the file's index among the sources, the bytes copied and its size.
//
//	maskModes path
//
// Takes the umask off the permission bits of path and of everything below
// it (links excepted), and the set-user-ID, set-group-ID and sticky bits:
// what "file copy" made is then as cp without -p makes it.
//
//	firstInside identity ?path ...?
//
// The first path that is, or lies below, the directory whose identity
// (a list "device inode", as "file stat" gives them) is identity, or ""
// when none does. What lies above a path is found by the kernel through
// "..", so links and bind mounts count as they lead. Paths in the same
// directory cost one listing and one walk up for all, and a look of their
// own only for those that may be directories.
#include "file_commands.h"

#include <dirent.h>
#include <sys/stat.h>

#include <time.h>

#include <cerrno>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "command_words.h"
#include "durable_file.h"
#include "file_copy.h"

namespace {

// The native form of the file name name (tilde expanded, in the system
// encoding) into *native, which the caller frees. Returns false, with an
// error message in *reason, when it has none.
bool native_name(Tcl_Interp* interp, const char* name, Tcl_DString* native,
                 std::string* reason) {
    if (name[0] != '~') {
        // Only a leading "~" needs translating.
        Tcl_UtfToExternalDString(nullptr, name, -1, native);
        return true;
    }
    Tcl_DString translated;
    if (Tcl_TranslateFileName(interp, name, &translated) == nullptr) {
        *reason = Tcl_GetStringResult(interp);
        Tcl_ResetResult(interp);
        return false;
    }
    // The translated name is still UTF-8; the file system wants the system
    // encoding, as Tcl's own file commands give it.
    Tcl_UtfToExternalDString(nullptr, Tcl_DStringValue(&translated),
                             Tcl_DStringLength(&translated), native);
    Tcl_DStringFree(&translated);
    return true;
}

// The last name component of the native path path ("" for none).
std::string tail(const std::string& path) {
    std::size_t end = path.find_last_not_of('/');
    if (end == std::string::npos) {
        return std::string();
    }
    std::size_t slash = path.rfind('/', end);
    std::size_t start = slash == std::string::npos ? 0 : slash + 1;
    return path.substr(start, end + 1 - start);
}

// Sets the command's result: count, status and message.
int outcome(Tcl_Interp* interp, int count, const char* status,
            const std::string& message) {
    Tcl_Obj* words[3] = {Tcl_NewIntObj(count), Tcl_NewStringObj(status, -1),
                         Tcl_NewStringObj(message.data(), message.size())};
    Tcl_SetObjResult(interp, Tcl_NewListObj(3, words));
    return TCL_OK;
}

// What a progress report of copyRegularFiles needs.
struct ProgressCommand {
    Tcl_Interp* interp;
    Tcl_Obj* command;     // the words given, or nullptr for none
    int index;            // of the file being copied among the sources
    off_t size;           // of that file
    long long last_call;  // when command was called last or the file began, ms
};

// Milliseconds on a clock that only goes forward.
long long now_ms() {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000LL + now.tv_nsec / 1000000;
}

// How often a long copy is reported, in ms: the window is redrawn from
// there, and a redraw should come within a fifth of a second.
constexpr long long report_interval = 50;

// CopyProgress's report: calls the progress command when report_interval
// has passed. Its errors are dropped: they must not stop the copy.
void report_progress(void* data, off_t done) {
    auto* progress = static_cast<ProgressCommand*>(data);
    long long now = now_ms();
    if (progress->command == nullptr || now - progress->last_call < report_interval) {
        return;
    }
    Tcl_Obj* call = Tcl_DuplicateObj(progress->command);
    Tcl_IncrRefCount(call);
    Tcl_ListObjAppendElement(nullptr, call, Tcl_NewIntObj(progress->index));
    Tcl_ListObjAppendElement(nullptr, call, Tcl_NewWideIntObj(done));
    Tcl_ListObjAppendElement(nullptr, call, Tcl_NewWideIntObj(progress->size));
    Tcl_EvalObjEx(progress->interp, call, TCL_EVAL_GLOBAL);
    Tcl_DecrRefCount(call);
    Tcl_ResetResult(progress->interp);
    progress->last_call = now_ms();
}

// Copies one source into directory; returns "done", "failed" or "other".
const char* copy_one(Tcl_Interp* interp, const std::string& directory,
                     const char* source, std::string* message,
                     ProgressCommand* progress) {
    if (source[0] == '~') {
        return "other";
    }
    Tcl_DString native;
    if (!native_name(interp, source, &native, message)) {
        return "failed";
    }
    std::string path(Tcl_DStringValue(&native), Tcl_DStringLength(&native));
    Tcl_DStringFree(&native);
    struct stat about;
    if (lstat(path.c_str(), &about) != 0) {
        *message = std::string("error copying \"") + source +
                   "\": " + Tcl_ErrnoMsg(errno);
        return "failed";
    }
    if (!S_ISREG(about.st_mode)) {
        return "other";
    }
    std::string target = directory + "/" + tail(path);
    progress->size = about.st_size;
    progress->last_call = now_ms();
    const CopyProgress report = {report_progress, progress};
    return copy_regular_file(path.c_str(), about, target.c_str(), message, &report) == 0
               ? "done"
               : "failed";
}

// The command procedure: see the head of this file.
int copy_regular_files(ClientData, Tcl_Interp* interp, int argc,
                       const char* argv[]) {
    ProgressCommand progress = {interp, nullptr, 0, 0, 0};
    int first = 1;  // the directory's word
    if (argc >= 3 && std::string(argv[1]) == "-progress") {
        progress.command = Tcl_NewStringObj(argv[2], -1);
        Tcl_IncrRefCount(progress.command);
        first = 3;
    }
    if (argc <= first) {
        if (progress.command != nullptr) {
            Tcl_DecrRefCount(progress.command);
        }
        Tcl_SetResult(interp,
                      const_cast<char*>("wrong # args: should be \"copyRegularFiles "
                                        "?-progress command? directory ?source ...?\""),
                      TCL_STATIC);
        return TCL_ERROR;
    }
    std::string message;
    Tcl_DString native;
    int copied = 0;
    const char* status = "done";
    if (!native_name(interp, argv[first], &native, &message)) {
        status = "failed";
    } else {
        std::string directory(Tcl_DStringValue(&native), Tcl_DStringLength(&native));
        Tcl_DStringFree(&native);
        for (int i = first + 1; i < argc; ++i, ++copied) {
            progress.index = copied;
            status = copy_one(interp, directory, argv[i], &message, &progress);
            if (status[0] != 'd') {
                break;
            }
        }
    }
    if (progress.command != nullptr) {
        Tcl_DecrRefCount(progress.command);
    }
    return outcome(interp, copied, status, status[0] == 'd' ? std::string() : message);
}

// Gives path, and what lies below it, its permission bits less mask (see
// maskModes at the head of this file), deepest first. Returns 0 or errno.
int mask_modes(const std::string& path, mode_t mask) {
    struct stat about;
    if (lstat(path.c_str(), &about) != 0) {
        return errno;
    }
    if (S_ISLNK(about.st_mode)) {
        return 0;
    }
    if (S_ISDIR(about.st_mode)) {
        DIR* listing = opendir(path.c_str());
        if (listing == nullptr) {
            return errno;
        }
        std::vector<std::string> names;
        while (dirent* entry = readdir(listing)) {
            std::string name = entry->d_name;
            if (name != "." && name != "..") {
                names.push_back(name);
            }
        }
        closedir(listing);
        for (const std::string& name : names) {
            if (int error = mask_modes(path + "/" + name, mask)) {
                return error;
            }
        }
    }
    mode_t bits = new_file_bits(about.st_mode) & ~mask;
    if ((about.st_mode & 07777) == bits || chmod(path.c_str(), bits) == 0) {
        return 0;
    }
    return status_not_stored(errno) ? 0 : errno;
}

// maskModes path: see the head of this file.
int mask_modes_command(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
    if (!words(interp, argc, 2, "maskModes path")) {
        return TCL_ERROR;
    }
    std::string path = native(argv[1]);
    int error = path.empty() ? ENOENT : mask_modes(path, run_umask());
    return error == 0 ? TCL_OK : posix_error(interp, argv[1], error);
}

// The identity of a directory that firstInside looks for.
struct Identity {
    Tcl_WideInt device;
    Tcl_WideInt inode;
    // Whether about is this file (numbers as file stat gives them).
    bool is(const struct stat& about) const {
        return static_cast<Tcl_WideInt>(static_cast<long>(about.st_dev)) == device &&
               static_cast<Tcl_WideInt>(about.st_ino) == inode;
    }
};

// Reads the whole text as a decimal integer into *value; false if it is
// not one.
bool decimal(const char* text, Tcl_WideInt* value) {
    char* end;
    errno = 0;
    *value = std::strtoll(text, &end, 10);
    return end != text && *end == '\0' && errno == 0;
}

// Whether the native directory dir or one above it, up to the root, is
// wanted.
bool chain_holds(std::string dir, const Identity& wanted) {
    struct stat about, above;
    if (stat(dir.c_str(), &about) != 0) {
        return false;
    }
    for (;;) {
        if (wanted.is(about)) {
            return true;
        }
        dir += "/..";
        if (stat(dir.c_str(), &above) != 0 ||
            (above.st_dev == about.st_dev && above.st_ino == about.st_ino)) {
            return false;  // the root is its own parent
        }
        about = above;
    }
}

// A directory of the paths that firstInside looks at: whether it lies
// in the wanted one, and the types of its entries, so that only those
// that may be directories (or links to them) need a look of their own.
struct Directory {
    Directory(const std::string& dir, const Identity& wanted)
        : holds(chain_holds(dir, wanted)) {
        if (DIR* listing = opendir(dir.c_str())) {
            while (dirent* entry = readdir(listing)) {
                types[entry->d_name] = entry->d_type;
            }
            closedir(listing);
        }
    }
    // Whether the entry name may be a directory: not listed as anything
    // else (a mount point is listed as the directory it covers).
    bool may_be_directory(const std::string& name) const {
        auto type = types.find(name);
        return type == types.end() || type->second == DT_DIR ||
               type->second == DT_LNK || type->second == DT_UNKNOWN;
    }

    bool holds;                                  // it or one above is wanted
    std::map<std::string, unsigned char> types;  // d_type by entry name
};

// The command procedure of firstInside: see the head of this file.
int first_inside(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
    int count;
    const char** numbers;
    Identity wanted;
    if (argc < 2 || Tcl_SplitList(interp, argv[1], &count, &numbers) != TCL_OK) {
        return TCL_ERROR;
    }
    bool valid = count == 2 && decimal(numbers[0], &wanted.device) &&
                 decimal(numbers[1], &wanted.inode);
    Tcl_Free(reinterpret_cast<char*>(numbers));
    if (!valid) {
        return TCL_OK;  // no such directory: nothing lies in it
    }
    std::map<std::string, Directory> directories;  // by native path
    for (int i = 2; i < argc; ++i) {
        Tcl_DString native;
        std::string ignored;
        if (!native_name(interp, argv[i], &native, &ignored)) {
            continue;
        }
        std::string path(Tcl_DStringValue(&native), Tcl_DStringLength(&native));
        Tcl_DStringFree(&native);
        std::size_t slash = path.rfind('/');
        std::string dir = slash == std::string::npos ? std::string(".")
                          : slash == 0                ? std::string("/")
                                                      : path.substr(0, slash);
        auto known = directories.find(dir);
        if (known == directories.end()) {
            known = directories.emplace(dir, Directory(dir, wanted)).first;
        }
        const Directory& parent = known->second;
        std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
        struct stat about;
        if (parent.holds ||
            (parent.may_be_directory(name) && stat(path.c_str(), &about) == 0 &&
             wanted.is(about))) {
            Tcl_SetObjResult(interp, Tcl_NewStringObj(argv[i], -1));
            return TCL_OK;
        }
    }
    return TCL_OK;
}

}  // namespace

void register_file_commands(Tcl& tcl) {
    tcl.create_command("copyRegularFiles", copy_regular_files, nullptr, nullptr);
    tcl.create_command("maskModes", mask_modes_command, nullptr, nullptr);
    tcl.create_command("firstInside", first_inside, nullptr, nullptr);
}
