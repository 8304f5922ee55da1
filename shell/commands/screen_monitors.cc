// screen_monitors.cc: asks the X server for the monitors of a screen.
//
// A screen of several monitors side by side is one wide X screen; the
// setup script centres its windows on one monitor, not on the bezel
// between two. The requests go to the server through libX11 itself
// (RandR's GetMonitors, of version 1.5, and Xinerama's QueryScreens),
// so that the program needs no libXrandr or libXinerama on the user's
// machine. A server without either extension, or with an older RandR
// and no active Xinerama, answers no monitors.
#include "screen_monitors.h"

#include <vector>

#include "command_words.h"
#include "tclbind/Tcl.h"

// libX11's interface for extension requests, after the C++ headers: it
// defines min and max as macros, which are not needed here.
#include <X11/Xlibint.h>
#include <X11/extensions/panoramiXproto.h>
#include <X11/extensions/randrproto.h>
#undef min
#undef max

namespace {

// One monitor: its place on the screen, in pixels.
struct Monitor {
    int x;         // left edge
    int y;         // top edge
    int width;
    int height;
    bool primary;  // the one the desktop calls primary
};

// An error of a request of ours (an extension that is named but refuses)
// means no answer; it must not reach Tk's handler, which ends the program.
int ignore_error(ClientData, XErrorEvent*) {
    return 0;
}

// The major opcode of the extension name, or 0 when the server lacks it.
int extension_opcode(Display* display, const char* name) {
    int opcode = 0;
    int first_event = 0;
    int first_error = 0;
    if (!XQueryExtension(display, name, &opcode, &first_event, &first_error)) {
        return 0;
    }
    return opcode;
}

// True when the server's RandR is of version 1.5 or later. Tells the
// server that this client speaks 1.5, as a client must before it asks
// for monitors. Called with the display locked.
bool randr_has_monitors(Display* display, int opcode) {
    auto* request = static_cast<xRRQueryVersionReq*>(
        _XGetRequest(display, opcode, sz_xRRQueryVersionReq));
    if (request == nullptr) {
        return false;
    }
    request->randrReqType = X_RRQueryVersion;
    request->majorVersion = 1;
    request->minorVersion = 5;
    xRRQueryVersionReply reply;
    if (!_XReply(display, reinterpret_cast<xReply*>(&reply), 0, xTrue)) {
        return false;
    }
    return reply.majorVersion > 1 ||
           (reply.majorVersion == 1 && reply.minorVersion >= 5);
}

// Appends the active monitors that RandR lists for the screen of root to
// monitors; false when the server cannot list them. Called with the
// display locked.
bool randr_monitors(Display* display, int opcode, Window root,
                    std::vector<Monitor>& monitors) {
    if (!randr_has_monitors(display, opcode)) {
        return false;
    }
    auto* request = static_cast<xRRGetMonitorsReq*>(
        _XGetRequest(display, opcode, sz_xRRGetMonitorsReq));
    if (request == nullptr) {
        return false;
    }
    request->randrReqType = X_RRGetMonitors;
    request->window = static_cast<CARD32>(root);
    request->get_active = xTrue;
    xRRGetMonitorsReply reply;
    if (!_XReply(display, reinterpret_cast<xReply*>(&reply), 0, xFalse)) {
        return false;
    }
    // Each monitor is followed by the outputs it shows, CARD32 each: read
    // the monitors, pass the outputs over.
    unsigned long words = reply.length;
    for (CARD32 i = 0; i < reply.nmonitors; ++i) {
        if (words < sz_xRRMonitorInfo / 4) {
            break;
        }
        xRRMonitorInfo info;
        _XRead(display, reinterpret_cast<char*>(&info), sz_xRRMonitorInfo);
        words -= sz_xRRMonitorInfo / 4;
        unsigned long outputs = info.noutput;
        if (outputs > words) {
            outputs = words;
        }
        _XEatDataWords(display, outputs);
        words -= outputs;
        monitors.push_back(Monitor{info.x, info.y, info.width, info.height,
                                   info.primary != 0});
    }
    _XEatDataWords(display, words);
    return true;
}

// Appends the heads of an active Xinerama to monitors, the first one as
// the primary; false when Xinerama is not active. Called with the display
// locked.
bool xinerama_heads(Display* display, int opcode,
                    std::vector<Monitor>& monitors) {
    auto* active = static_cast<xXineramaIsActiveReq*>(
        _XGetRequest(display, opcode, sz_xXineramaIsActiveReq));
    if (active == nullptr) {
        return false;
    }
    active->panoramiXReqType = X_XineramaIsActive;
    xXineramaIsActiveReply state;
    if (!_XReply(display, reinterpret_cast<xReply*>(&state), 0, xTrue) ||
        state.state == 0) {
        return false;
    }
    auto* request = static_cast<xXineramaQueryScreensReq*>(
        _XGetRequest(display, opcode, sz_xXineramaQueryScreensReq));
    if (request == nullptr) {
        return false;
    }
    request->panoramiXReqType = X_XineramaQueryScreens;
    xXineramaQueryScreensReply reply;
    if (!_XReply(display, reinterpret_cast<xReply*>(&reply), 0, xFalse)) {
        return false;
    }
    unsigned long words = reply.length;
    for (CARD32 i = 0; i < reply.number && words >= sz_XineramaScreenInfo / 4;
         ++i) {
        xXineramaScreenInfo head;
        _XRead(display, reinterpret_cast<char*>(&head), sz_XineramaScreenInfo);
        words -= sz_XineramaScreenInfo / 4;
        monitors.push_back(Monitor{head.x_org, head.y_org, head.width,
                                   head.height, i == 0});
    }
    _XEatDataWords(display, words);
    return true;
}

// The monitors of the screen of root: RandR's, or Xinerama's heads where
// they are more; none where the server has neither.
std::vector<Monitor> monitors_of(Display* display, Window root) {
    std::vector<Monitor> monitors;
    int randr = extension_opcode(display, "RANDR");
    int xinerama = extension_opcode(display, PANORAMIX_PROTOCOL_NAME);
    Tk_ErrorHandler handler =
        Tk_CreateErrorHandler(display, -1, -1, -1, ignore_error, nullptr);
    LockDisplay(display);
    if (randr != 0) {
        randr_monitors(display, randr, root, monitors);
    }
    // Where screens of several graphics cards are joined by Xinerama,
    // RandR sees the first of them alone.
    if (monitors.size() < 2 && xinerama != 0) {
        std::vector<Monitor> heads;
        if (xinerama_heads(display, xinerama, heads) &&
            heads.size() > monitors.size()) {
            monitors = heads;
        }
    }
    UnlockDisplay(display);
    XSync(display, False);  // errors arrive before the handler goes
    Tk_DeleteErrorHandler(handler);
    return monitors;
}

// screenMonitors window: the monitors as a list of {x y width height
// primary}. Errors: wrong number of words, no such window.
int screen_monitors(ClientData, Tcl_Interp* interp, int argc,
                    const char* argv[]) {
    if (!words(interp, argc, 2, "screenMonitors window")) {
        return TCL_ERROR;
    }
    Tk_Window main_window = Tk_MainWindow(interp);
    if (main_window == nullptr) {
        return TCL_ERROR;  // Tk has left its message as the result
    }
    Tk_Window window = Tk_NameToWindow(interp, argv[1], main_window);
    if (window == nullptr) {
        return TCL_ERROR;  // Tk's message: bad window path name
    }
    Display* display = Tk_Display(window);
    Tcl_Obj* list = Tcl_NewListObj(0, nullptr);
    for (const Monitor& monitor :
         monitors_of(display, RootWindow(display, Tk_ScreenNumber(window)))) {
        Tcl_Obj* fields[] = {Tcl_NewIntObj(monitor.x), Tcl_NewIntObj(monitor.y),
                             Tcl_NewIntObj(monitor.width),
                             Tcl_NewIntObj(monitor.height),
                             Tcl_NewIntObj(monitor.primary ? 1 : 0)};
        Tcl_ListObjAppendElement(interp, list, Tcl_NewListObj(5, fields));
    }
    Tcl_SetObjResult(interp, list);
    return TCL_OK;
}

}  // namespace

void register_screen_monitors(Tcl& tcl) {
    tcl.create_command("screenMonitors", screen_monitors, nullptr, nullptr);
}
