// command_words.h: what the commands done in the program share: the
// script's file names in their native form and back, Tcl's errors for
// POSIX ones, and the check of a command's word count.
#pragma once

#include <tcl.h>

#include <string>

// The native form (system encoding, "~" expanded) of the script's file
// name name, or "" when it has none.
std::string native(const char* name);

// The system encoding's form of text, a part of a name.
std::string external(const char* text);

// The script's form of the native name.
Tcl_Obj* script_name(const std::string& name);

// The last component of a native path / the directory holding it.
std::string tail_of(const std::string& path);
std::string parent_of(const std::string& path);

// Leaves Tcl's POSIX error for errno error on what, and returns TCL_ERROR.
int posix_error(Tcl_Interp* interp, const char* what, int error);

// Checks the number of words; leaves the usage message when it is wrong.
bool words(Tcl_Interp* interp, int argc, int wanted, const char* usage);

// The script's form of the native path path, as the result.
int path_result(Tcl_Interp* interp, const std::string& path);
