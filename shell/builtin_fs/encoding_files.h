// encoding_files.h: Tcl's encoding tables served to Tcl from memory.
#pragma once

#include <tcl.h>

#include "builtin_tree.h"

// Makes the built-in tree (builtin_tree.h) a read-only file system of Tcl:
// every built-in encoding table is readable as the file
// <encoding_directory>/<name>.enc, every change below builtin_root fails
// as on a read-only file system, and encoding_directory becomes Tcl's
// whole encoding search path: no encoding table is read from disk.
// Initialises Tcl's subsystems first. Call it once, before
// Tcl_FindExecutable, which looks for the system encoding's table.
void serve_encoding_files();


// Whether path, as Tcl would reach it (normalised), names a file or a
// directory of the built-in tree.
bool builtin_tree_holds(Tcl_Obj* path);
