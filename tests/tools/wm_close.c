/* wm_close WINDOW-ID: asks a toplevel to close as a user's close button
 * does. The id is the one `wm frame` reports: Tk's wrapper on a bare
 * server, the manager's frame under a window manager.
 *
 * Under a window manager (the root carries _NET_SUPPORTING_WM_CHECK) the
 * request goes to the manager: _NET_CLOSE_WINDOW sent to the root for the
 * client window, the one at or below the frame that carries WM_STATE. On
 * a bare server nothing would pass it on, so the toplevel is sent
 * WM_DELETE_WINDOW itself, as a manager would. */
#include <X11/Xlib.h>
#include <stdio.h>
#include <stdlib.h>

/* has_property: 1 when window carries the property named by atom. */
static int has_property(Display* display, Window window, Atom atom) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = NULL;
    if (XGetWindowProperty(display, window, atom, 0, 1, False, AnyPropertyType, &type,
                           &format, &count, &after, &data) != Success) {
        return 0;
    }
    if (data != NULL) {
        XFree(data);
    }
    return type != None;
}

/* client_below: the first window, window itself or a descendant (depth
 * first), that carries WM_STATE; None when there is none. */
static Window client_below(Display* display, Window window, Atom wm_state) {
    if (has_property(display, window, wm_state)) {
        return window;
    }
    Window root, parent, *children = NULL;
    unsigned int count = 0;
    Window found = None;
    if (XQueryTree(display, window, &root, &parent, &children, &count)) {
        for (unsigned int i = 0; i < count && found == None; i++) {
            found = client_below(display, children[i], wm_state);
        }
        if (children != NULL) {
            XFree(children);
        }
    }
    return found;
}

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: wm_close WINDOW-ID\n");
        return 2;
    }
    Display* display = XOpenDisplay(NULL);
    if (display == NULL) {
        fprintf(stderr, "wm_close: cannot open display\n");
        return 1;
    }
    Window window = (Window)strtoul(argv[1], NULL, 0);
    Window root = DefaultRootWindow(display);
    XEvent event = {0};
    event.xclient.type = ClientMessage;
    event.xclient.format = 32;
    int status = 0;
    if (has_property(display, root, XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False))) {
        Window client = client_below(display, window, XInternAtom(display, "WM_STATE", False));
        if (client == None) {
            fprintf(stderr, "wm_close: no client window below 0x%lx\n", window);
            status = 1;
        } else {
            event.xclient.window = client;
            event.xclient.message_type = XInternAtom(display, "_NET_CLOSE_WINDOW", False);
            event.xclient.data.l[0] = CurrentTime;
            event.xclient.data.l[1] = 2; /* source: a user's direct action */
            XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask,
                       &event);
        }
    } else {
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
        event.xclient.data.l[0] = (long)XInternAtom(display, "WM_DELETE_WINDOW", False);
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(display, window, False, NoEventMask, &event);
    }
    XCloseDisplay(display);
    return status;
}
