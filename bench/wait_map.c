/* wait_map: prints "ready" once it watches the screen, then, at the first
 * top-level window that is mapped, prints the time of day in microseconds
 * and exits. Start-up benchmarks measure from starting a program to that
 * moment. */
#include <X11/Xlib.h>
#include <stdio.h>
#include <sys/time.h>

int main(void) {
    Display* display = XOpenDisplay(NULL);
    if (display == NULL) {
        fprintf(stderr, "wait_map: cannot open display\n");
        return 1;
    }
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XSync(display, False);
    printf("ready\n");
    fflush(stdout);
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == MapNotify) {
            struct timeval now;
            gettimeofday(&now, NULL);
            printf("%lld\n", (long long)now.tv_sec * 1000000 + now.tv_usec);
            return 0;
        }
    }
}
