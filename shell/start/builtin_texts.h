// builtin_texts.h: the script texts compiled into the program.
//
// Each is a NUL-terminated copy of one script file, byte for byte, made by
// gen/embed.cmake at build time. Tcl's and Tk's library scripts are read
// from the installed Tcl/Tk; the others come from scripts/.
#pragma once

#include <cstddef>

extern const char tcl_init[];   // Tcl's init.tcl
extern const char version[];    // "set version 1.8b8\n"
extern const char setupproc[];  // the installer

// Tk's library texts and our tkerror synonym, in the order of evaluation
// inside the no-op source bracket; the list ends with a null pointer.
extern const char* const library_texts[];

// Every built-in text with the file it was made from, for checking.
struct BuiltinText {
    const char* name;    // the array's name, e.g. "tcl_ttk_button"
    const char* source;  // the file it was made from, at build time: a
                         // path in the source tree for the project's own,
                         // absolute for Tcl's and Tk's
    const char* text;    // the text itself
    std::size_t size;    // its length without the terminating NUL
};
extern const BuiltinText builtin_texts[];
extern const std::size_t builtin_text_count;
