/* wait_map ?COUNT?: prints "ready" once it watches the screen, then, at
 * each of the next COUNT (default 1) top-level windows that are mapped,
 * the time of day in microseconds, one line each, and exits. Start-up
 * benchmarks measure from starting a program to the first such moment;
 * the install benchmarks from a click to the message box that follows
 * (and to the one after the question, answered at once). */
#include <X11/Xlib.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/time.h>

int main(int argc, char** argv) {
    int count = argc > 1 ? atoi(argv[1]) : 1;
    Display* display = XOpenDisplay(NULL);
    if (display == NULL) {
        fprintf(stderr, "wait_map: cannot open display\n");
        return 1;
    }
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XSync(display, False);
    printf("ready\n");
    fflush(stdout);
    while (count > 0) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == MapNotify) {
            struct timeval now;
            gettimeofday(&now, NULL);
            printf("%lld\n", (long long)now.tv_sec * 1000000 + now.tv_usec);
            fflush(stdout);
            --count;
        }
    }
    return 0;
}
