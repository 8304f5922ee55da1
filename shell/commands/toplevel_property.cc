// toplevel_property.cc: asks the X server whether a top-level window of
// the display carries a given property.
//
// The setup script uses it to find a web browser that takes requests
// through properties of its window: such a browser marks its top-level
// window with a property that names its protocol version. Under a window
// manager the top-level windows are the manager's frames, and the
// client's window (the one with WM_STATE) lies below its frame.
#include "toplevel_property.h"

#include <X11/Xlib.h>

#include "tclbind/Tcl.h"

namespace {

// Levels below a child of the root searched for the client's window; a
// window manager's frame holds it one or two levels down.
constexpr int frame_depth = 3;

// Windows may vanish while they are looked at: their errors are ignored.
int ignore_error(ClientData, XErrorEvent*) {
    return 0;
}

// True when window has the property (of any type).
bool has_property(Display* display, Window window, Atom property) {
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    int status = XGetWindowProperty(display, window, property, 0, 0, False,
                                    AnyPropertyType, &type, &format, &items,
                                    &after, &data);
    if (data != nullptr) {
        XFree(data);
    }
    return status == Success && type != None;
}

// True when window carries the property, or, when window is a frame
// without WM_STATE, the client's window below it does. wm_state is None
// when no client has ever set WM_STATE on this display.
bool carries(Display* display, Window window, Atom property, Atom wm_state,
             int depth) {
    if (has_property(display, window, property)) {
        return true;
    }
    if (depth == 0 || wm_state == None ||
        has_property(display, window, wm_state)) {
        return false;
    }
    Window root = None;
    Window parent = None;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, window, &root, &parent, &children, &count)) {
        return false;
    }
    bool found = false;
    for (unsigned int i = 0; i < count && !found; ++i) {
        found = carries(display, children[i], property, wm_state, depth - 1);
    }
    if (children != nullptr) {
        XFree(children);
    }
    return found;
}

// topLevelCarries property: "1" or "0". Errors: wrong number of words,
// no main window.
int toplevel_carries(ClientData, Tcl_Interp* interp, int argc,
                     const char* argv[]) {
    Tcl& tcl = Tcl::instance();
    if (argc != 2) {
        tcl.result("wrong # args: should be \"topLevelCarries property\"");
        return TCL_ERROR;
    }
    Tk_Window main_window = Tk_MainWindow(interp);
    if (main_window == nullptr) {
        return TCL_ERROR;  // Tk has left its message as the result
    }
    Display* display = Tk_Display(main_window);
    // Only if it exists: a property that no client ever named has no
    // atom, and then no window carries it.
    Atom property = XInternAtom(display, argv[1], True);
    bool found = false;
    if (property != None) {
        Atom wm_state = XInternAtom(display, "WM_STATE", True);
        Tk_ErrorHandler handler =
            Tk_CreateErrorHandler(display, -1, -1, -1, ignore_error, nullptr);
        Window root = None;
        Window parent = None;
        Window* children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(display, RootWindow(display, Tk_ScreenNumber(main_window)),
                       &root, &parent, &children, &count)) {
            for (unsigned int i = 0; i < count && !found; ++i) {
                found = carries(display, children[i], property, wm_state,
                                frame_depth);
            }
            if (children != nullptr) {
                XFree(children);
            }
        }
        XSync(display, False);  // errors arrive before the handler goes
        Tk_DeleteErrorHandler(handler);
    }
    tcl.result(found ? "1" : "0");
    return TCL_OK;
}

}  // namespace

void register_toplevel_carries(Tcl& tcl) {
    tcl.create_command("topLevelCarries", toplevel_carries, nullptr, nullptr);
}
