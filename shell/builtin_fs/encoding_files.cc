// encoding_files.cc: the built-in tree as a read-only file system of Tcl.
//
// shell/builtin_fs/ holds that file system: this file, the tree's paths
// (builtin_tree), its channels (encoding_channel), the guards on the file
// commands that would go around it (file_guards) and the choice of the
// system encoding that keeps the locale's names inside it
// (system_encoding).
//
// Tcl 8.6 reads an encoding table as the file <dir>/<name>.enc of a
// directory of its encoding search path, through its virtual file system
// layer. This file system claims builtin_root and every path below it, so
// that no path there ever reaches the disk, and answers every file command
// as a read-only directory would: reads from the tables (builtin_tree.h,
// encoding_channel.h), and for every change the error of a read-only file
// system (a rename out of it is refused before Tcl copies anything, a
// temporary file in it before Tcl takes another directory: file_guards.h).
// Every other path stays with the native file system.
//
// Paths are looked up by their normalised form, which Tcl computes (and
// keeps with the path): ".", "..", double slashes and relative paths lead
// here as they lead on disk.
#include "encoding_files.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <cerrno>
#include <cstring>

#include "encoding_channel.h"

// Tcl's own initialisation of its subsystems, which Tcl_FindExecutable
// runs before it looks for the system encoding. Private to Tcl, but it is
// linked in statically; the file system and the search path must be in
// place between the two.
extern "C" void TclInitSubsystems(void);

namespace {

// A path and what it names in the tree.
struct Found {
    TreeEntry entry;
    const char* text;    // the normalised path, kept by Tcl with the path
    std::size_t length;  // its length in bytes

    bool exists() const {
        return entry.kind == TreeEntry::directory || entry.kind == TreeEntry::file;
    }
    // The reason why it cannot be read, for one that does not exist.
    int missing_errno() const { return tree_missing_errno(text, length); }
    // The reason why it cannot be created, changed or removed.
    int change_errno() const { return tree_change_errno(text, length); }
};

// find: what path names; "outside" when it has no normalised form.
Found find(Tcl_Obj* path) {
    Tcl_Obj* normalized = Tcl_FSGetNormalizedPath(nullptr, path);
    if (normalized == nullptr) {
        return {{TreeEntry::outside, 0, nullptr}, "", 0};
    }
    int length = 0;
    const char* text = Tcl_GetStringFromObj(normalized, &length);
    // Tcl keeps a leading "//" (POSIX leaves its meaning open); on Linux
    // it is the root, as "/" is.
    while (length > 1 && text[0] == '/' && text[1] == '/') {
        ++text;
        --length;
    }
    return {tree_entry(text, length), text, static_cast<std::size_t>(length)};
}

//
// Reading.
//

// path_in_filesystem: claims builtin_root and every path below it.
int path_in_filesystem(Tcl_Obj* path, ClientData*) {
    return find(path).entry.kind == TreeEntry::outside ? -1 : TCL_OK;
}

// stat_path: a read-only directory owned by root, or a read-only file of
// the table's length; -1 with errno for a missing path.
int stat_path(Tcl_Obj* path, Tcl_StatBuf* buffer) {
    Found found = find(path);
    if (!found.exists()) {
        errno = found.missing_errno();
        return -1;
    }
    std::memset(buffer, 0, sizeof *buffer);
    if (found.entry.kind == TreeEntry::directory) {
        buffer->st_mode = S_IFDIR | 0555;
        // ".", the entry in its parent, and ".." of a subdirectory.
        buffer->st_nlink = tree_subdirectory(found.entry.depth) != nullptr ? 3 : 2;
    } else {
        buffer->st_mode = S_IFREG | 0444;
        buffer->st_nlink = 1;
        buffer->st_size = table_file_size(*found.entry.encoding);
    }
    return 0;
}

// access_path: everything can be read, nothing written, and only the
// directories "executed"; -1 with errno otherwise.
int access_path(Tcl_Obj* path, int mode) {
    Found found = find(path);
    if (!found.exists()) {
        errno = found.missing_errno();
        return -1;
    }
    if ((mode & W_OK) != 0) {
        errno = EROFS;
        return -1;
    }
    if ((mode & X_OK) != 0 && found.entry.kind == TreeEntry::file) {
        errno = EACCES;
        return -1;
    }
    return 0;
}

// open_errno: why path cannot be opened in mode (open's flags), as the
// kernel decides it on a read-only file system; 0 when it can.
int open_errno(const Found& found, int mode) {
    bool writes = (mode & O_ACCMODE) != O_RDONLY || (mode & O_TRUNC) != 0;
    if (!found.exists()) {
        return (mode & O_CREAT) != 0 ? found.change_errno() : found.missing_errno();
    }
    if ((mode & (O_CREAT | O_EXCL)) == (O_CREAT | O_EXCL)) {
        return EEXIST;
    }
    if (found.entry.kind == TreeEntry::directory) {
        return writes || (mode & O_CREAT) != 0 ? EISDIR : 0;
    }
    return writes ? EROFS : 0;
}

// open_file: a readable channel over a table (or over a directory, which
// cannot be read); null for a mode that writes or a missing path. On
// failure the interpreter, if any, gets Tcl's usual message.
Tcl_Channel open_file(Tcl_Interp* interp, Tcl_Obj* path, int mode, int) {
    Found found = find(path);
    Tcl_Channel channel = nullptr;
    int reason = open_errno(found, mode);
    if (reason != 0) {
        errno = reason;
    } else if (found.entry.kind == TreeEntry::directory) {
        channel = open_directory_channel();
    } else {
        channel = open_table_channel(*found.entry.encoding);
    }
    if (channel == nullptr && interp != nullptr) {
        Tcl_SetObjResult(interp, Tcl_ObjPrintf("couldn't open \"%s\": %s",
                                               Tcl_GetString(path), Tcl_PosixError(interp)));
    }
    return channel;
}

// matches_types: whether a directory or a read-only file, hidden (its
// name starts with ".") or not, passes a glob's type and permission
// filter.
bool matches_types(bool is_directory, bool hidden, const Tcl_GlobTypeData* types) {
    if (types == nullptr) {
        return true;
    }
    int wanted = is_directory ? TCL_GLOB_TYPE_DIR : TCL_GLOB_TYPE_FILE;
    if (types->type != 0 && (types->type & wanted) == 0) {
        return false;
    }
    if (((types->perm & TCL_GLOB_PERM_HIDDEN) != 0 && !hidden) ||
        (types->perm & TCL_GLOB_PERM_W) != 0 ||
        ((types->perm & TCL_GLOB_PERM_X) != 0 && !is_directory)) {
        return false;
    }
    return types->macType == nullptr && types->macCreator == nullptr;
}

// append_if_matching: appends directory/name to result when name matches
// pattern and its kind passes the filter. As in Tcl's native glob, a
// hidden name matches only a pattern that starts with "." or a filter
// that asks for hidden files.
void append_if_matching(Tcl_Obj* result, Tcl_Obj* directory, const char* name,
                        const char* pattern, bool is_directory, const Tcl_GlobTypeData* types) {
    bool hidden = name[0] == '.';
    bool hidden_wanted =
        pattern[0] == '.' || (types != nullptr && (types->perm & TCL_GLOB_PERM_HIDDEN) != 0);
    if ((hidden && !hidden_wanted) || !Tcl_StringMatch(name, pattern) ||
        !matches_types(is_directory, hidden, types)) {
        return;
    }
    Tcl_Obj* name_object = Tcl_NewStringObj(name, -1);
    Tcl_IncrRefCount(name_object);
    Tcl_ListObjAppendElement(nullptr, result, Tcl_FSJoinToPath(directory, 1, &name_object));
    Tcl_DecrRefCount(name_object);
}

// match_in_directory: the glob of Tcl's file system layer. Asked for mount
// points, builtin_root when the directory is "/"; without a pattern, the
// path itself if it exists and passes the filter; with one, the entries
// of the directory whose names match it, "." and ".." among them as
// Tcl's native glob lists them.
int match_in_directory(Tcl_Interp*, Tcl_Obj* result, Tcl_Obj* path, const char* pattern,
                       Tcl_GlobTypeData* types) {
    Found found = find(path);
    if (types != nullptr && (types->type & TCL_GLOB_TYPE_MOUNT) != 0) {
        // Tcl wants the mount point's normalised path.
        if (pattern != nullptr && found.length == 1 && found.text[0] == '/' &&
            Tcl_StringMatch(builtin_root + 1, pattern)) {
            Tcl_ListObjAppendElement(nullptr, result, Tcl_NewStringObj(builtin_root, -1));
        }
        return TCL_OK;
    }
    if (pattern == nullptr) {
        if (found.exists() &&
            matches_types(found.entry.kind == TreeEntry::directory, false, types)) {
            Tcl_ListObjAppendElement(nullptr, result, path);
        }
        return TCL_OK;
    }
    if (found.entry.kind != TreeEntry::directory) {
        return TCL_OK;
    }
    append_if_matching(result, path, ".", pattern, true, types);
    append_if_matching(result, path, "..", pattern, true, types);
    const char* subdirectory = tree_subdirectory(found.entry.depth);
    if (subdirectory != nullptr) {
        append_if_matching(result, path, subdirectory, pattern, true, types);
        return TCL_OK;
    }
    for (std::size_t i = 0; i < builtin_encoding_count; ++i) {
        Tcl_Obj* file_name = Tcl_ObjPrintf("%s.enc", builtin_encodings[i].name);
        Tcl_IncrRefCount(file_name);
        append_if_matching(result, path, Tcl_GetString(file_name), pattern, false, types);
        Tcl_DecrRefCount(file_name);
    }
    return TCL_OK;
}

// The attributes of "file attributes", as Tcl's native file system names
// them, and their names in its messages.
const char* const attribute_options[] = {"-group", "-owner", "-permissions", nullptr};
const char* const attribute_names[] = {"group", "owner", "permissions"};

// attribute_strings: the attributes of every path.
const char* const* attribute_strings(Tcl_Obj*, Tcl_Obj**) {
    return attribute_options;
}

// get_attribute: group, owner (both root, named as the system names them)
// or permissions of an existing path; an error message otherwise. The
// permissions carry the bits of the file type that Tcl's native file
// system shows (040555 for a directory, 00444 for a file).
int get_attribute(Tcl_Interp* interp, int index, Tcl_Obj* path, Tcl_Obj** value) {
    Tcl_StatBuf buffer;
    if (stat_path(path, &buffer) != 0) {
        if (interp != nullptr) {
            Tcl_SetObjResult(interp, Tcl_ObjPrintf("could not read \"%s\": %s",
                                                   Tcl_GetString(path), Tcl_PosixError(interp)));
        }
        return TCL_ERROR;
    }
    const char* name = nullptr;
    if (index == 0) {
        const struct group* group = getgrgid(buffer.st_gid);
        name = group != nullptr ? group->gr_name : nullptr;
    } else if (index == 1) {
        const struct passwd* user = getpwuid(buffer.st_uid);
        name = user != nullptr ? user->pw_name : nullptr;
    }
    if (index == 2) {
        *value = Tcl_ObjPrintf("%0#5o", static_cast<unsigned>(buffer.st_mode & 0x7fff));
    } else if (name != nullptr) {
        *value = Tcl_NewStringObj(name, -1);
    } else {
        *value = Tcl_NewIntObj(0);  // the number when the system has no name for it
    }
    return TCL_OK;
}

// refuse_attribute: the error of setting an attribute on a read-only file
// system.
int refuse_attribute(Tcl_Interp* interp, int index, Tcl_Obj* path, Tcl_Obj*) {
    Found found = find(path);
    errno = found.exists() ? EROFS : found.missing_errno();
    if (interp != nullptr) {
        Tcl_SetObjResult(interp,
                         Tcl_ObjPrintf("could not set %s for file \"%s\": %s",
                                       attribute_names[index], Tcl_GetString(path),
                                       Tcl_PosixError(interp)));
    }
    return TCL_ERROR;
}

//
// Changes, all refused with the errno a read-only file system gives. The
// file system's procedures report failure as Tcl's native one does: a Tcl
// result where Tcl expects one (any other value would reach the script as
// a return code), -1 where it expects a system call's result.
//

// refuse_create_directory: EEXIST for an existing path.
int refuse_create_directory(Tcl_Obj* path) {
    Found found = find(path);
    errno = found.exists() ? EEXIST : found.change_errno();
    return TCL_ERROR;
}

// refuse_remove_directory: names the directory as the one that failed
// (Tcl would otherwise take any error for a missing directory, and
// report success).
int refuse_remove_directory(Tcl_Obj* path, int, Tcl_Obj** failed) {
    errno = find(path).change_errno();
    *failed = path;
    Tcl_IncrRefCount(*failed);
    return TCL_ERROR;
}

// refuse_delete_file, refuse_rename, refuse_copy_file: a file, or a
// rename or copy within the tree (Tcl asks the file system of both paths
// only when it is the same).
int refuse_delete_file(Tcl_Obj* path) {
    errno = find(path).change_errno();
    return TCL_ERROR;
}
int refuse_rename(Tcl_Obj*, Tcl_Obj* target) {
    errno = find(target).change_errno();
    return TCL_ERROR;
}
int refuse_copy_file(Tcl_Obj*, Tcl_Obj* target) {
    errno = find(target).change_errno();
    return TCL_ERROR;
}

// refuse_copy_directory: names the target as the one that failed.
int refuse_copy_directory(Tcl_Obj*, Tcl_Obj* target, Tcl_Obj** failed) {
    errno = find(target).change_errno();
    *failed = target;
    Tcl_IncrRefCount(*failed);
    return TCL_ERROR;
}

// refuse_utime: times cannot be set.
int refuse_utime(Tcl_Obj* path, struct utimbuf*) {
    Found found = find(path);
    errno = found.exists() ? EROFS : found.missing_errno();
    return -1;
}

// refuse_link: reads a link (there is none: EINVAL, as for any file that
// is not one) or refuses to make one; always null.
Tcl_Obj* refuse_link(Tcl_Obj* path, Tcl_Obj* target, int) {
    Found found = find(path);
    if (target == nullptr) {
        errno = found.exists() ? EINVAL : found.missing_errno();
    } else {
        errno = found.exists() ? EEXIST : found.change_errno();
    }
    return nullptr;
}

// refuse_chdir: no directory of the tree becomes Tcl's current one. Tcl
// would allow it for any readable directory, but only as its own idea of
// the current directory: programs it starts would run elsewhere.
int refuse_chdir(Tcl_Obj*) {
    errno = EACCES;
    return -1;
}

const Tcl_Filesystem encoding_filesystem = {
    "builtin-encoding",      // typeName
    sizeof(Tcl_Filesystem),  // structureLength
    TCL_FILESYSTEM_VERSION_1,
    path_in_filesystem,       // pathInFilesystemProc
    nullptr,                  // dupInternalRepProc: no internal representation
    nullptr,                  // freeInternalRepProc
    nullptr,                  // internalToNormalizedProc
    nullptr,                  // createInternalRepProc
    nullptr,                  // normalizePathProc: Tcl's own does it
    nullptr,                  // filesystemPathTypeProc
    nullptr,                  // filesystemSeparatorProc: "/"
    stat_path,                // statProc
    access_path,              // accessProc
    open_file,                // openFileChannelProc
    match_in_directory,       // matchInDirectoryProc
    refuse_utime,             // utimeProc
    refuse_link,              // linkProc
    nullptr,                  // listVolumesProc
    attribute_strings,        // fileAttrStringsProc
    get_attribute,            // fileAttrsGetProc
    refuse_attribute,         // fileAttrsSetProc
    refuse_create_directory,  // createDirectoryProc
    refuse_remove_directory,  // removeDirectoryProc
    refuse_delete_file,       // deleteFileProc
    refuse_copy_file,         // copyFileProc
    refuse_rename,            // renameFileProc
    refuse_copy_directory,    // copyDirectoryProc
    stat_path,                // lstatProc: there are no links
    nullptr,                  // loadFileProc: Tcl copies the file out to load it
    nullptr,                  // getCwdProc
    refuse_chdir,             // chdirProc
};

}  // namespace

void serve_encoding_files() {
    TclInitSubsystems();
    Tcl_FSRegister(nullptr, &encoding_filesystem);
    Tcl_Obj* directory = Tcl_NewStringObj(encoding_directory, -1);
    Tcl_SetEncodingSearchPath(Tcl_NewListObj(1, &directory));
}

bool builtin_tree_holds(Tcl_Obj* path) {
    return find(path).exists();
}

int builtin_tree_create_errno(Tcl_Obj* directory) {
    Found found = find(directory);
    switch (found.entry.kind) {
    case TreeEntry::outside:
        return 0;
    case TreeEntry::directory:
        return EROFS;
    case TreeEntry::file:
        return ENOTDIR;
    case TreeEntry::missing:
        break;
    }
    return found.missing_errno();
}
