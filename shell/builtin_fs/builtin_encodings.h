// builtin_encodings.h: Tcl's encoding tables compiled into the program.
//
// Each is one encoding file (<name>.enc) of the installed Tcl, compressed
// on its own in the gzip format by gen/encodings.cmake at build time.
#pragma once

#include <cstddef>

struct BuiltinEncoding {
    const char* name;    // the encoding's name: its file name without .enc
    const char* source;  // the file it was made from, at build time
    const char* data;          // the file's bytes, gzip-compressed
    const std::size_t* size;   // the length of data; through a pointer, so
                               // that the table needs no code at start-up
                               // and no page of the data is touched before
                               // a table is opened
};

// Every table, sorted by name.
extern const BuiltinEncoding builtin_encodings[];
extern const std::size_t builtin_encoding_count;
