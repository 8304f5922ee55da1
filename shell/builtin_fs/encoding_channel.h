// encoding_channel.h: channels that read the built-in tree's files.
#pragma once

#include <tcl.h>

#include <cstddef>

#include "builtin_encodings.h"

// table_file_size: the length of the file of a table, without inflating
// it.
std::size_t table_file_size(const BuiltinEncoding& encoding);

// open_table_channel: a new readable channel over the inflated file of a
// table; null, with errno EIO, when the built-in data is damaged.
Tcl_Channel open_table_channel(const BuiltinEncoding& encoding);

// open_directory_channel: a new readable channel over a directory, whose
// every read fails with EISDIR, as reading a directory opened on disk does.
Tcl_Channel open_directory_channel();
