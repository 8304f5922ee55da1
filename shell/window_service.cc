// window_service.cc: keeps the windows drawn while the installation run
// holds the event loop.
//
//	redrawWindows
//
// Handles the window events that have come in and only concern drawing
// (exposure, size and place, mapping, visibility), then redraws what they
// ask for (Tk's idle tasks). Every other event, above all the user's
// input, the window manager's requests and Tk's send, stays queued
// until the event loop runs freely again, as if it had not yet come.
#include "window_service.h"

#include <tk.h>

#include "tclbind/Tcl.h"

namespace {

// Tk_RestrictEvents's filter: events that only redraw pass, all others
// wait in the queue.
Tk_RestrictAction drawing_only(ClientData, XEvent* event) {
    switch (event->type) {
        case Expose:
        case GraphicsExpose:
        case NoExpose:
        case ConfigureNotify:
        case MapNotify:
        case UnmapNotify:
        case VisibilityNotify:
        case ReparentNotify:
        case GravityNotify:
            return TK_PROCESS_EVENT;
        default:
            return TK_DEFER_EVENT;
    }
}

// redrawWindows: see the head of this file. No result; the errors of the
// redrawing are update's.
int redraw_windows(ClientData, Tcl_Interp* interp, int, const char**) {
    ClientData previous_data;
    Tk_RestrictProc* previous = Tk_RestrictEvents(drawing_only, nullptr, &previous_data);
    while (Tcl_DoOneEvent(TCL_WINDOW_EVENTS | TCL_DONT_WAIT)) {
    }
    Tk_RestrictEvents(previous, previous_data, &previous_data);
    // update idletasks also waits until the X server has taken the
    // drawing: without that it could stay in Xlib's buffer for as long
    // as the run holds the event loop.
    return Tcl_EvalEx(interp, "update idletasks", -1, TCL_EVAL_GLOBAL);
}

}  // namespace

void register_window_service(Tcl& tcl) {
    tcl.create_command("redrawWindows", redraw_windows, nullptr, nullptr);
}
