// window_worker.h: long file-system work done in a thread of its own while
// the window stays drawn.
#pragma once

#include <tcl.h>

// Runs work(data) in a thread of its own; meanwhile this thread runs the
// script meanwhile, when given, once, then the script command
// redrawWindows (where it exists) every 10 ms, so that the window is
// drawn and a close request ends setup at once. work must not touch Tcl.
// Without a thread it runs here. Returns work's result as soon as it
// ends.
int run_beside_window(Tcl_Interp* interp, int (*work)(void* data), void* data,
                      const char* meanwhile = nullptr);
