// encoding_files.h: Tcl's encoding tables served to Tcl from memory.
#pragma once

// The one directory of the encoding search path. It lies under the
// tcl_library of the start-up sequence, so that init.tcl, which adds
// $tcl_library/encoding to the search path, finds it there already.
constexpr char encoding_directory[] = "/built-in/tcl8.6/encoding";

// Makes every built-in encoding table readable by Tcl as the file
// <encoding_directory>/<name>.enc of a read-only file system, and makes
// that directory Tcl's whole encoding search path: no encoding table is
// read from disk. Initialises Tcl's subsystems first. Call it once, before
// Tcl_FindExecutable, which looks for the system encoding's table.
void serve_encoding_files();
