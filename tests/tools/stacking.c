/* stacking WINDOW-ID...: prints the given windows, one a line, in the
 * order in which the X server stacks the top-level windows that hold them
 * (the root's children: Tk's wrappers on a bare server, a window manager's
 * frames under one), the top one first. A window whose top-level window
 * is not viewable, or that no longer exists, is left out: a dialog may go
 * while its id is on the way here. */
#include <X11/Xlib.h>
#include <stdio.h>
#include <stdlib.h>

/* top_level: the child of the root that is or holds window; None when the
 * window does not exist. */
static Window top_level(Display* display, Window window) {
    for (;;) {
        Window root, parent, *children = NULL;
        unsigned int count = 0;
        if (!XQueryTree(display, window, &root, &parent, &children, &count)) {
            return None;
        }
        if (children != NULL) {
            XFree(children);
        }
        if (parent == root) {
            return window;
        }
        window = parent;
    }
}

/* A window that has gone makes the request about it fail (its call returns
 * 0) instead of ending the program. */
static int ignore_error(Display* display, XErrorEvent* error) {
    (void)display;
    (void)error;
    return 0;
}

int main(int argc, char** argv) {
    XSetErrorHandler(ignore_error);
    Display* display = XOpenDisplay(NULL);
    if (display == NULL) {
        fprintf(stderr, "stacking: cannot open display\n");
        return 1;
    }
    int given = argc - 1;
    Window* tops = calloc(given > 0 ? given : 1, sizeof *tops);
    for (int i = 0; i < given; i++) {
        tops[i] = top_level(display, (Window)strtoul(argv[i + 1], NULL, 0));
    }
    Window root, parent, *children = NULL;
    unsigned int count = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
        fprintf(stderr, "stacking: cannot read the window tree\n");
        return 1;
    }
    /* XQueryTree lists the children from the bottom of the stack up. */
    for (unsigned int c = count; c-- > 0;) {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(display, children[c], &attributes) ||
            attributes.map_state != IsViewable) {
            continue;
        }
        for (int i = 0; i < given; i++) {
            if (tops[i] == children[c]) {
                printf("%s\n", argv[i + 1]);
            }
        }
    }
    if (children != NULL) {
        XFree(children);
    }
    free(tops);
    XCloseDisplay(display);
    return 0;
}
