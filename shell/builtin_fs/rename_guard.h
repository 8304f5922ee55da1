// rename_guard.h: "file rename" refuses to move anything out of the
// built-in tree.
#pragma once

#include <tcl.h>

// Makes "file rename" in interp refuse to move anything out of the built-in
// tree (builtin_tree.h), with the error of a rename on a read-only file
// system. Without it, Tcl would copy the file out first and only then fail
// to delete it.
void guard_renames_out_of_tree(Tcl_Interp* interp);
