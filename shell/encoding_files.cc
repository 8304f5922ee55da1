// encoding_files.cc: a read-only file system that serves Tcl's encoding
// tables from memory.
//
// Tcl 8.6 reads an encoding table as the file <dir>/<name>.enc of a
// directory of its encoding search path, through its virtual file system
// layer. This file system claims exactly one directory, encoding_directory,
// and the paths below it; it holds one file per built-in table, inflated
// when it is opened. Every other path stays with the native file system.
#include "encoding_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <tcl.h>
#include <unistd.h>
#include <utime.h>
#define ZLIB_CONST  // the input of inflate is read-only
#include <zlib.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "builtin_encodings.h"

// Tcl's own initialisation of its subsystems, which Tcl_FindExecutable
// runs before it looks for the system encoding. Private to Tcl, but it is
// linked in statically; the file system and the search path must be in
// place between the two.
extern "C" void TclInitSubsystems(void);

namespace {

constexpr std::size_t directory_length = sizeof encoding_directory - 1;
constexpr char extension[] = ".enc";
constexpr std::size_t extension_length = sizeof extension - 1;

// What a path names in this file system.
struct Entry {
    enum Kind { not_ours, missing, directory, file } kind;
    const BuiltinEncoding* encoding;  // the table, for a file
};

// lookup: the table of the encoding named by the first length bytes of
// name, or null.
const BuiltinEncoding* lookup(const char* name, std::size_t length) {
    for (std::size_t i = 0; i < builtin_encoding_count; ++i) {
        const char* candidate = builtin_encodings[i].name;
        if (std::strncmp(candidate, name, length) == 0 && candidate[length] == '\0') {
            return &builtin_encodings[i];
        }
    }
    return nullptr;
}

// find: what a path names. Only its text is looked at: the paths Tcl
// builds from the search path are absolute and plain, and no relative path
// can lead here, because the directory cannot become the current one
// (refuse_chdir). Below the directory, whatever is not <name>.enc of a
// table is claimed as missing.
Entry find(Tcl_Obj* path) {
    int length = 0;
    const char* text = Tcl_GetStringFromObj(path, &length);
    if (static_cast<std::size_t>(length) < directory_length ||
        std::memcmp(text, encoding_directory, directory_length) != 0) {
        return {Entry::not_ours, nullptr};
    }
    const char* rest = text + directory_length;
    std::size_t rest_length = length - directory_length;
    if (rest_length == 0 || (rest_length == 1 && rest[0] == '/')) {
        return {Entry::directory, nullptr};
    }
    if (rest[0] != '/') {
        return {Entry::not_ours, nullptr};  // a sibling, such as ".../encodings"
    }
    const char* name = rest + 1;
    std::size_t name_length = rest_length - 1;
    if (name_length <= extension_length ||
        std::memcmp(name + name_length - extension_length, extension, extension_length) != 0) {
        return {Entry::missing, nullptr};
    }
    const BuiltinEncoding* encoding = lookup(name, name_length - extension_length);
    return {encoding != nullptr ? Entry::file : Entry::missing, encoding};
}

// file_size: the length of a table's file, from the gzip trailer (its
// last four bytes, little-endian), without inflating it.
std::size_t file_size(const BuiltinEncoding& encoding) {
    const auto* end = reinterpret_cast<const unsigned char*>(encoding.data) + *encoding.size;
    return std::uint32_t{end[-4]} | std::uint32_t{end[-3]} << 8 |
           std::uint32_t{end[-2]} << 16 | std::uint32_t{end[-1]} << 24;
}

// inflate_file: a table's file, inflated into storage from Tcl's allocator
// that the caller releases with Tcl_Free; null when the data is damaged.
char* inflate_file(const BuiltinEncoding& encoding, std::size_t size) {
    char* bytes = Tcl_Alloc(static_cast<unsigned int>(size + 1));
    z_stream stream{};
    stream.next_in = reinterpret_cast<const Bytef*>(encoding.data);
    stream.avail_in = static_cast<uInt>(*encoding.size);
    stream.next_out = reinterpret_cast<Bytef*>(bytes);
    stream.avail_out = static_cast<uInt>(size + 1);  // room to see excess
    int status = inflateInit2(&stream, 16 + MAX_WBITS);  // gzip format
    if (status == Z_OK) {
        status = inflate(&stream, Z_FINISH);
        inflateEnd(&stream);
    }
    if (status != Z_STREAM_END || stream.total_out != size) {
        Tcl_Free(bytes);
        return nullptr;
    }
    return bytes;
}

//
// The channel of an open file: it reads from the inflated bytes.
//

// An open file: its bytes and how far they have been read.
struct OpenFile {
    char* bytes;         // the inflated file, from Tcl's allocator
    std::size_t size;    // its length
    std::size_t offset;  // where the next read starts
};

// close_file: releases the bytes and the record.
int close_file(ClientData data, Tcl_Interp*) {
    auto* open_file = static_cast<OpenFile*>(data);
    Tcl_Free(open_file->bytes);
    Tcl_Free(reinterpret_cast<char*>(open_file));
    return 0;
}

// input_file: copies up to wanted bytes into buffer; 0 at the end.
int input_file(ClientData data, char* buffer, int wanted, int*) {
    auto* open_file = static_cast<OpenFile*>(data);
    std::size_t count = open_file->size - open_file->offset;
    if (count > static_cast<std::size_t>(wanted)) {
        count = wanted;
    }
    std::memcpy(buffer, open_file->bytes + open_file->offset, count);
    open_file->offset += count;
    return static_cast<int>(count);
}

// watch_file: nothing to watch; memory is always readable.
void watch_file(ClientData, int) {}

// get_handle: there is no operating system handle.
int get_handle(ClientData, int, ClientData*) {
    return TCL_ERROR;
}

const Tcl_ChannelType file_channel_type = {
    "builtin-encoding",     // typeName
    TCL_CHANNEL_VERSION_5,  // version
    close_file,             // closeProc
    input_file,             // inputProc
    nullptr,                // outputProc: read-only
    nullptr,                // seekProc
    nullptr,                // setOptionProc
    nullptr,                // getOptionProc
    watch_file,             // watchProc
    get_handle,             // getHandleProc
    nullptr,                // close2Proc
    nullptr,                // blockModeProc
    nullptr,                // flushProc
    nullptr,                // handlerProc
    nullptr,                // wideSeekProc
    nullptr,                // threadActionProc
    nullptr,                // truncateProc
};

//
// The file system's procedures.
//

// path_in_filesystem: claims the directory and every path below it.
int path_in_filesystem(Tcl_Obj* path, ClientData*) {
    return find(path).kind == Entry::not_ours ? -1 : TCL_OK;
}

// stat_path: a read-only directory, or a read-only file of the table's
// length; ENOENT for anything else.
int stat_path(Tcl_Obj* path, Tcl_StatBuf* buffer) {
    Entry entry = find(path);
    if (entry.kind != Entry::directory && entry.kind != Entry::file) {
        errno = ENOENT;
        return -1;
    }
    std::memset(buffer, 0, sizeof *buffer);
    if (entry.kind == Entry::directory) {
        buffer->st_mode = S_IFDIR | 0555;
        buffer->st_nlink = 2;
    } else {
        buffer->st_mode = S_IFREG | 0444;
        buffer->st_nlink = 1;
        buffer->st_size = file_size(*entry.encoding);
    }
    return 0;
}

// access_path: everything here can be read, nothing written, and only the
// directory "executed".
int access_path(Tcl_Obj* path, int mode) {
    Entry entry = find(path);
    if (entry.kind != Entry::directory && entry.kind != Entry::file) {
        errno = ENOENT;
        return -1;
    }
    if ((mode & W_OK) != 0) {
        errno = EROFS;
        return -1;
    }
    if ((mode & X_OK) != 0 && entry.kind == Entry::file) {
        errno = EACCES;
        return -1;
    }
    return 0;
}

// open_file: a readable channel over the inflated table; a mode that
// writes is refused. On failure the interpreter, if any, gets Tcl's usual
// message.
Tcl_Channel open_file(Tcl_Interp* interp, Tcl_Obj* path, int mode, int) {
    Entry entry = find(path);
    Tcl_Channel channel = nullptr;
    if (entry.kind == Entry::directory) {
        errno = EISDIR;
    } else if (entry.kind != Entry::file) {
        errno = ENOENT;
    } else if ((mode & O_ACCMODE) != O_RDONLY) {
        errno = EROFS;
    } else {
        std::size_t size = file_size(*entry.encoding);
        char* bytes = inflate_file(*entry.encoding, size);
        if (bytes == nullptr) {
            errno = EIO;
        } else {
            auto* open_file = reinterpret_cast<OpenFile*>(Tcl_Alloc(sizeof(OpenFile)));
            *open_file = OpenFile{bytes, size, 0};
            static unsigned long opened = 0;
            char name[48];
            std::snprintf(name, sizeof name, "encoding-file%lu", ++opened);
            channel = Tcl_CreateChannel(&file_channel_type, name, open_file, TCL_READABLE);
        }
    }
    if (channel == nullptr && interp != nullptr) {
        Tcl_SetObjResult(interp, Tcl_ObjPrintf("couldn't open \"%s\": %s",
                                               Tcl_GetString(path), Tcl_PosixError(interp)));
    }
    return channel;
}

// matches_types: whether a directory or a read-only file passes a glob's
// type and permission filter.
bool matches_types(bool is_directory, const Tcl_GlobTypeData* types) {
    if (types == nullptr) {
        return true;
    }
    int wanted = is_directory ? TCL_GLOB_TYPE_DIR : TCL_GLOB_TYPE_FILE;
    if (types->type != 0 && (types->type & wanted) == 0) {
        return false;
    }
    if ((types->perm & (TCL_GLOB_PERM_W | TCL_GLOB_PERM_HIDDEN)) != 0 ||
        ((types->perm & TCL_GLOB_PERM_X) != 0 && !is_directory)) {
        return false;
    }
    return types->macType == nullptr && types->macCreator == nullptr;
}

// match_in_directory: the glob of Tcl's file system layer. Without a
// pattern, the path itself if it exists and passes the filter; with one,
// the files of the directory whose names match it. This file system has
// no mount points to report.
int match_in_directory(Tcl_Interp*, Tcl_Obj* result, Tcl_Obj* path, const char* pattern,
                       Tcl_GlobTypeData* types) {
    if (types != nullptr && (types->type & TCL_GLOB_TYPE_MOUNT) != 0) {
        return TCL_OK;
    }
    Entry entry = find(path);
    if (pattern == nullptr) {
        if ((entry.kind == Entry::directory || entry.kind == Entry::file) &&
            matches_types(entry.kind == Entry::directory, types)) {
            Tcl_ListObjAppendElement(nullptr, result, path);
        }
        return TCL_OK;
    }
    if (entry.kind != Entry::directory || !matches_types(false, types)) {
        return TCL_OK;
    }
    for (std::size_t i = 0; i < builtin_encoding_count; ++i) {
        Tcl_Obj* file_name = Tcl_ObjPrintf("%s%s", builtin_encodings[i].name, extension);
        Tcl_IncrRefCount(file_name);
        if (Tcl_StringMatch(Tcl_GetString(file_name), pattern)) {
            Tcl_ListObjAppendElement(nullptr, result, Tcl_FSJoinToPath(path, 1, &file_name));
        }
        Tcl_DecrRefCount(file_name);
    }
    return TCL_OK;
}

// refuse_chdir: the directory never becomes Tcl's current one (Tcl
// would otherwise allow it for any readable directory).
int refuse_chdir(Tcl_Obj*) {
    errno = EACCES;
    return -1;
}

// refuse_change, refuse_utime: changes are refused as on a read-only file
// system (without them Tcl would report "no such file or directory", or
// even delete nothing without a word).
int refuse_change(Tcl_Obj*) {
    errno = EROFS;
    return -1;
}
int refuse_utime(Tcl_Obj*, struct utimbuf*) {
    errno = EROFS;
    return -1;
}

const Tcl_Filesystem encoding_filesystem = {
    "builtin-encoding",      // typeName
    sizeof(Tcl_Filesystem),  // structureLength
    TCL_FILESYSTEM_VERSION_1,
    path_in_filesystem,  // pathInFilesystemProc
    nullptr,             // dupInternalRepProc: no internal representation
    nullptr,             // freeInternalRepProc
    nullptr,             // internalToNormalizedProc
    nullptr,             // createInternalRepProc
    nullptr,             // normalizePathProc: the paths are plain
    nullptr,             // filesystemPathTypeProc
    nullptr,             // filesystemSeparatorProc: "/"
    stat_path,           // statProc
    access_path,         // accessProc
    open_file,           // openFileChannelProc
    match_in_directory,  // matchInDirectoryProc
    refuse_utime,        // utimeProc
    nullptr,             // linkProc: refused by Tcl
    nullptr,             // listVolumesProc
    nullptr,             // fileAttrStringsProc
    nullptr,             // fileAttrsGetProc
    nullptr,             // fileAttrsSetProc: refused by Tcl
    refuse_change,       // createDirectoryProc
    nullptr,             // removeDirectoryProc: refused by Tcl
    refuse_change,       // deleteFileProc
    nullptr,             // copyFileProc: Tcl copies through channels instead
    nullptr,             // renameFileProc: Tcl copies, then deletes (refused)
    nullptr,             // copyDirectoryProc: refused by Tcl
    stat_path,           // lstatProc: there are no links
    nullptr,             // loadFileProc
    nullptr,             // getCwdProc
    refuse_chdir,        // chdirProc
};

}  // namespace

void serve_encoding_files() {
    TclInitSubsystems();
    Tcl_FSRegister(nullptr, &encoding_filesystem);
    Tcl_Obj* directory = Tcl_NewStringObj(encoding_directory, -1);
    Tcl_SetEncodingSearchPath(Tcl_NewListObj(1, &directory));
}
