/* redraw_time X Y WIDTH HEIGHT: how long the windows under a region of the
 * screen take to be drawn again after another window covered them.
 *
 * Takes the region's pixels as they are, covers the region with a window of
 * its own for 300 ms, removes it, then reads the region every 2 ms until it
 * shows the same pixels as before. Prints the milliseconds from the removal
 * to that moment, or -1 after 5 s. The X server itself only fills an
 * uncovered window with its background; what was drawn on it comes back
 * only when its program draws it again. */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

/* Milliseconds on a clock that only goes forward. */
static double now_ms(void) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000.0 + now.tv_nsec / 1e6;
}

/* Whether two images of the same region hold the same pixels. */
static int same_pixels(XImage *a, XImage *b) {
    for (int y = 0; y < a->height; y++) {
        for (int x = 0; x < a->width; x++) {
            if (XGetPixel(a, x, y) != XGetPixel(b, x, y)) {
                return 0;
            }
        }
    }
    return 1;
}

int main(int argc, char **argv) {
    if (argc != 5) {
        fprintf(stderr, "usage: redraw_time X Y WIDTH HEIGHT\n");
        return 2;
    }
    int x = atoi(argv[1]), y = atoi(argv[2]);
    unsigned width = (unsigned)atoi(argv[3]), height = (unsigned)atoi(argv[4]);
    Display *display = XOpenDisplay(NULL);
    if (display == NULL) {
        fprintf(stderr, "redraw_time: cannot open display\n");
        return 1;
    }
    Window root = DefaultRootWindow(display);
    XImage *before = XGetImage(display, root, x, y, width, height, AllPlanes, ZPixmap);

    XSetWindowAttributes attributes;
    attributes.override_redirect = True;
    attributes.background_pixel = 0xff0000;
    Window cover = XCreateWindow(display, root, x, y, width, height, 0,
                                 CopyFromParent, InputOutput, CopyFromParent,
                                 CWOverrideRedirect | CWBackPixel, &attributes);
    XMapRaised(display, cover);
    XSync(display, False);
    usleep(300000);
    XDestroyWindow(display, cover);
    XSync(display, False);

    double start = now_ms();
    double elapsed = -1;
    while (now_ms() - start < 5000) {
        XImage *now = XGetImage(display, root, x, y, width, height, AllPlanes, ZPixmap);
        int same = same_pixels(before, now);
        XDestroyImage(now);
        if (same) {
            elapsed = now_ms() - start;
            break;
        }
        usleep(2000);
    }
    printf("%.0f\n", elapsed);
    XDestroyImage(before);
    XCloseDisplay(display);
    return 0;
}
