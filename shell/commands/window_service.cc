// window_service.cc: keeps the windows drawn while the installation run
// holds the event loop.
//
//	redrawWindows
//
// Handles the window events that have come in and only concern drawing
// (exposure, size and place, mapping, visibility), then redraws what they
// ask for (Tk's idle tasks). Every other event, above all the user's
// input and Tk's send, stays queued until the event loop runs freely
// again, as if it had not yet come. The one exception: the window
// manager's request to close a window ends the program at once (status
// 0, as when the main window is closed at any other time). A run stopped
// there leaves the installation path as a kill would: whole, with
// setup's own leftovers beside it for the next run to delete. While a
// previous installation is being deleted behind the run (tree_removal.h),
// the request waits with the rest: the script's own handler sees the
// deletion to its end before the program ends.
#include "window_service.h"

#include <tk.h>

#include "tclbind/Tcl.h"
#include "tree_removal.h"

namespace {

// Whether event is the window manager's request to close a window.
bool close_request(Tk_Window main_window, const XEvent& event) {
    return event.type == ClientMessage &&
           event.xclient.message_type == Tk_InternAtom(main_window, "WM_PROTOCOLS") &&
           static_cast<Atom>(event.xclient.data.l[0]) ==
               Tk_InternAtom(main_window, "WM_DELETE_WINDOW");
}

// Tk_RestrictEvents's filter: events that only redraw pass, all others
// wait in the queue; a close request ends the program. data is the main
// window.
Tk_RestrictAction drawing_only(ClientData data, XEvent* event) {
    if (close_request(static_cast<Tk_Window>(data), *event)) {
        if (removals_running() > 0) {
            return TK_DEFER_EVENT;
        }
        Tcl_Exit(0);
    }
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
    Tk_Window main_window = Tk_MainWindow(interp);
    if (main_window == nullptr) {
        return TCL_ERROR;  // Tk has left its message as the result
    }
    Tk_RestrictProc* previous = Tk_RestrictEvents(drawing_only, main_window, &previous_data);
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
