// builtin_tree.h: the tree of files built into the program, as paths.
//
// The tree is a read-only directory /built-in that holds tcl8.6, which
// holds encoding, which holds one file <name>.enc per built-in encoding
// table. Everything else below /built-in is missing. The tree answers by
// the text of a normalised path (absolute, without ".", ".." or double
// slashes); it knows nothing of Tcl.
#pragma once

#include <cstddef>

#include "builtin_encodings.h"

// The top of the tree: every path below it belongs to the tree, so that
// nothing can ever be created there on disk.
constexpr char builtin_root[] = "/built-in";

// The one directory of the encoding search path, a directory of the tree.
// It lies under the tcl_library of the start-up sequence, so that
// init.tcl, which adds $tcl_library/encoding to the search path, finds it
// there already.
constexpr char encoding_directory[] = "/built-in/tcl8.6/encoding";

// What a normalised path names.
struct TreeEntry {
    enum Kind { outside, missing, directory, file } kind;
    std::size_t depth;                // a directory's: 0 for the root
    const BuiltinEncoding* encoding;  // a file's table
};

// tree_entry: what the normalised path path (length bytes) names.
TreeEntry tree_entry(const char* path, std::size_t length);

// tree_subdirectory: the name of the one directory in the directory of
// depth depth, or null when it holds the tables instead.
const char* tree_subdirectory(std::size_t depth);

// tree_missing_errno: why a missing path of the tree cannot be reached, as
// the kernel says it: ENOTDIR when a file stands where a directory of the
// path should be, else ENOENT.
int tree_missing_errno(const char* path, std::size_t length);

// tree_change_errno: why the path of the tree (whether it exists or not)
// cannot be created, changed or removed, as the kernel says it on a
// read-only file system: the reason its parent cannot be reached, else
// EROFS.
int tree_change_errno(const char* path, std::size_t length);
