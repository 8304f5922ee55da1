// encoding_channel.cc: channels that read the built-in tree's files.
//
// A table is stored compressed in the gzip format; its channel inflates it
// whole when it is opened and reads from the inflated bytes.
#include "encoding_channel.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#define ZLIB_CONST  // the input of inflate is read-only
#include <zlib.h>

namespace {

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

// An open file: its bytes and how far they have been read. A directory
// has no bytes.
struct OpenFile {
    char* bytes;         // the inflated file, from Tcl's allocator; null for a directory
    std::size_t size;    // its length
    std::size_t offset;  // where the next read starts
};

// close_file: releases the bytes and the record.
int close_file(ClientData data, Tcl_Interp*) {
    auto* open_file = static_cast<OpenFile*>(data);
    if (open_file->bytes != nullptr) {
        Tcl_Free(open_file->bytes);
    }
    Tcl_Free(reinterpret_cast<char*>(open_file));
    return 0;
}

// input_file: copies up to wanted bytes into buffer; 0 at the end, and -1
// with EISDIR in *error for a directory.
int input_file(ClientData data, char* buffer, int wanted, int* error) {
    auto* open_file = static_cast<OpenFile*>(data);
    if (open_file->bytes == nullptr) {
        *error = EISDIR;
        return -1;
    }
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

// new_channel: a readable channel over bytes (null for a directory) of
// size bytes, which it then owns.
Tcl_Channel new_channel(char* bytes, std::size_t size) {
    auto* open_file = reinterpret_cast<OpenFile*>(Tcl_Alloc(sizeof(OpenFile)));
    *open_file = OpenFile{bytes, size, 0};
    static unsigned long opened = 0;
    char name[48];
    std::snprintf(name, sizeof name, "encoding-file%lu", ++opened);
    return Tcl_CreateChannel(&file_channel_type, name, open_file, TCL_READABLE);
}

}  // namespace

std::size_t table_file_size(const BuiltinEncoding& encoding) {
    // The gzip trailer ends with the length, four bytes little-endian.
    const auto* end = reinterpret_cast<const unsigned char*>(encoding.data) + *encoding.size;
    return std::uint32_t{end[-4]} | std::uint32_t{end[-3]} << 8 |
           std::uint32_t{end[-2]} << 16 | std::uint32_t{end[-1]} << 24;
}

Tcl_Channel open_table_channel(const BuiltinEncoding& encoding) {
    std::size_t size = table_file_size(encoding);
    char* bytes = inflate_file(encoding, size);
    if (bytes == nullptr) {
        errno = EIO;
        return nullptr;
    }
    return new_channel(bytes, size);
}

Tcl_Channel open_directory_channel() {
    return new_channel(nullptr, 0);
}
