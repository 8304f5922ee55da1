// startup.h: the short texts of the start-up sequence.
#pragma once

// Tcl_CreateInterp leaves tcl_library unset, and init.tcl reads it. No
// library lives on disk: it names a directory of the built-in tree
// (builtin_tree.h), which holds only the encoding tables.
constexpr char library_settings[] =
    "set tcl_library /built-in/tcl8.6";

// init.tcl puts real directories on auto_path (the compiled-in package
// path, and ./lib when the executable's path is unknown) and installs a
// package search that reads them. Every library is built in, so
// auto-loading and package requests stay off the disk.
constexpr char library_paths[] =
    "set auto_path [list $tcl_library]; package unknown {}";

// Tk_Init runs tkInit when one is defined. Ours names Tk's library and
// "reads" tk.tcl through the no-op bracket; the text comes built in.
constexpr char tk_init_procedure[] =
    "proc tkInit {} {\n"
    "    global tk_library\n"
    "    rename tkInit {}\n"
    "    set tk_library /built-in/tk8.6\n"
    "    uplevel #0 [list source [file join $tk_library tk.tcl]]\n"
    "}";

// The no-op source bracket: while the library texts are evaluated, their
// own requests to read each other from disk do nothing.
constexpr char open_bracket[] =
    "rename source __source__; proc source {args} {}";
constexpr char close_bracket[] =
    "rename source {}; rename __source__ source";

constexpr char iconify_main_window[] = "wm iconify .";
constexpr char deiconify_main_window[] = "wm deiconify .";
