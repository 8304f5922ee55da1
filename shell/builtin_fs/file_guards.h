// file_guards.h: the file commands that Tcl would carry out on the disk
// for a path of the built-in tree refuse it instead.
#pragma once

#include <tcl.h>

// Makes two commands of interp treat the built-in tree (builtin_tree.h)
// as a read-only file system, with its errors:
// - "file rename" refuses to move anything out of the tree. Without the
//   guard, Tcl would copy the file out first and only then fail to delete
//   it.
// - "file tempfile" refuses a template whose directory is in the tree.
//   Without the guard, Tcl would create the file in the system's
//   temporary directory instead (it makes temporary files only on the
//   native file system).
void guard_file_commands(Tcl_Interp* interp);
