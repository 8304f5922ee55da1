// system_encoding.h: Tcl's system encoding, chosen from the locale
// without leaving the built-in tree.
#pragma once

// Runs Tcl_FindExecutable, which sets Tcl's system encoding from the
// locale. Tcl tries names taken from the locale (the codeset, the first
// set one of LC_ALL, LC_CTYPE and LANG, the part of it after the first
// ".") and looks each up as the file <name>.enc of the encoding
// directory, joined as a path: a name with a "/" leads out of the
// directory, one with a leading "~" into a home directory, and so to a
// file on disk. When the locale holds such a name, Tcl chooses in the C
// locale instead (those three variables unset for the time), so the
// system encoding is Tcl's default; the variables and the C library's
// LC_CTYPE are put back afterwards. Call it once, after
// serve_encoding_files (encoding_files.h).
void set_system_encoding();
