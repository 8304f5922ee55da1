// encoding_files.h: Tcl's encoding tables served to Tcl from memory.
#pragma once

#include <tcl.h>

#include "builtin_tree.h"

// Makes the built-in tree (builtin_tree.h) a read-only file system of Tcl:
// every built-in encoding table is readable as the file
// <encoding_directory>/<name>.enc, every change below builtin_root that
// reaches Tcl's file system layer fails as on a read-only file system
// (the two file commands that go around it are guarded: file_guards.h),
// and encoding_directory becomes Tcl's whole encoding search path. An
// encoding name with a "/" or a leading "~" still leads Tcl out of that
// directory: names taken from the locale are kept from it by
// set_system_encoding (system_encoding.h). Initialises Tcl's subsystems
// first. Call it once, before set_system_encoding.
void serve_encoding_files();

// Whether path, as Tcl would reach it (normalised), names a file or a
// directory of the built-in tree.
bool builtin_tree_holds(Tcl_Obj* path);

// Why no file can be created in directory, as Tcl would reach it, when it
// is a path of the built-in tree (whether it exists or not): EROFS for
// one of its directories, else why it cannot be reached; 0 for a path
// outside the tree.
int builtin_tree_create_errno(Tcl_Obj* directory);
