/* remote_browser LOG MODE ARG...: a stand-in for a web browser that takes
 * requests through X properties of its window.
 *
 * Every call but -serve appends its arguments to LOG, one per line, and a
 * line "--" after them.
 *   remote_browser LOG MODE -serve
 *	The running browser: owns a top-level window titled "remote browser"
 *	that carries _MOZILLA_VERSION, until it is killed (at most 5 minutes);
 *	with MODE "framed" the window lies inside a window manager's frame,
 *	with MODE "deep" one level further down, in a container of the frame.
 *	Prints "ready" and the id of its outermost window (0x...) once the
 *	windows are on the display.
 *   remote_browser LOG MODE -raise -remote REQUEST
 *	The remote control: finds a top-level window carrying _MOZILLA_VERSION
 *	(none: a message on standard error, status 1), hands it REQUEST in
 *	_MOZILLA_COMMAND and ends as MODE says: "ok" with status 0, "status"
 *	with status 1, "stderr" with a message on standard error and status 0,
 *	"slow" with status 0 after 5 seconds, "hang" never (it waits for a
 *	child "sleep 300", as a browser's remote control that hangs waits
 *	for what it started; both pids go to LOG.pids).
 *   remote_browser LOG MODE PATH
 *	The direct launch: status 0. */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

/* Appends the arguments and "--" to log, in one write. */
static void record(const char *log, int argc, char **argv) {
    size_t size = 4;
    for (int i = 0; i < argc; i++) {
        size += strlen(argv[i]) + 1;
    }
    char *text = malloc(size);
    if (text == NULL) {
        exit(3);
    }
    text[0] = '\0';
    for (int i = 0; i < argc; i++) {
        strcat(text, argv[i]);
        strcat(text, "\n");
    }
    strcat(text, "--\n");
    int fd = open(log, O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd < 0 || write(fd, text, strlen(text)) < 0) {
        perror(log);
        exit(3);
    }
    close(fd);
    free(text);
}

/* The running browser's window, kept until the process is killed. With
 * mode "framed" it lies inside a frame, as a window manager puts it, and
 * carries WM_STATE as a managed window does; with mode "deep" the frame
 * holds it in a container of its own, as some window managers do. The
 * stand-in frames are override-redirect: a window manager running on the
 * display leaves them alone, as it leaves its own frames. */
static int serve(Display *display, const char *mode) {
    Window parent = DefaultRootWindow(display);
    Window top = None;  /* the outermost window: the first one made */
    int levels = strcmp(mode, "framed") == 0 ? 1 : strcmp(mode, "deep") == 0 ? 2 : 0;
    for (int level = 0; level < levels; level++) {
        XSetWindowAttributes attributes = {0};
        attributes.override_redirect = True;
        parent = XCreateWindow(display, parent, 0, 0, 210, 110, 0, CopyFromParent,
                               InputOutput, CopyFromParent, CWOverrideRedirect,
                               &attributes);
        XMapWindow(display, parent);
        if (top == None) {
            top = parent;
        }
    }
    Window window = XCreateSimpleWindow(display, parent, 5, 5, 200, 100, 0,
                                        0, 0);
    if (top == None) {
        top = window;
    }
    XStoreName(display, window, "remote browser");
    Atom version = XInternAtom(display, "_MOZILLA_VERSION", False);
    XChangeProperty(display, window, version, XA_STRING, 8, PropModeReplace,
                    (const unsigned char *)"5.0", 3);
    if (parent != DefaultRootWindow(display)) {
        Atom wm_state = XInternAtom(display, "WM_STATE", False);
        long state[2] = {1, None};  /* NormalState, no icon */
        XChangeProperty(display, window, wm_state, wm_state, 32,
                        PropModeReplace, (const unsigned char *)state, 2);
    }
    XMapWindow(display, window);
    XSync(display, False);
    printf("ready 0x%lx\n", (unsigned long)top);
    fflush(stdout);
    sleep(300);
    return 0;
}

/* The window at or below window, at most depth levels down, that
 * carries the property version, or None. */
static Window find_below(Display *display, Window window, Atom version, int depth) {
    Atom type = None;
    int format;
    unsigned long items, after;
    unsigned char *data = NULL;
    if (XGetWindowProperty(display, window, version, 0, 0, False, AnyPropertyType,
                           &type, &format, &items, &after, &data) == Success &&
        data != NULL) {
        XFree(data);
    }
    if (type != None) {
        return window;
    }
    Window root, parent, *children = NULL, found = None;
    unsigned int count = 0;
    if (depth > 0 && XQueryTree(display, window, &root, &parent, &children, &count)) {
        for (unsigned int i = 0; i < count && found == None; i++) {
            found = find_below(display, children[i], version, depth - 1);
        }
    }
    if (children != NULL) {
        XFree(children);
    }
    return found;
}

/* The browser's window carrying _MOZILLA_VERSION, or None: a top-level
 * window, or a client inside a window manager's frame (up to three
 * levels down, as the installer looks). */
static Window find_browser(Display *display) {
    Atom version = XInternAtom(display, "_MOZILLA_VERSION", True);
    if (version == None) {
        return None;
    }
    return find_below(display, DefaultRootWindow(display), version, 4);
}

/* The remote control: hands the request over and ends as mode says. */
static int remote(Display *display, const char *mode, const char *request,
                  const char *pid_log) {
    Window browser = find_browser(display);
    if (browser == None) {
        fprintf(stderr, "remote_browser: not running on this display\n");
        return 1;
    }
    Atom command = XInternAtom(display, "_MOZILLA_COMMAND", False);
    XChangeProperty(display, browser, command, XA_STRING, 8, PropModeReplace,
                    (const unsigned char *)request, (int)strlen(request));
    XSync(display, False);
    if (strcmp(mode, "status") == 0) {
        return 1;
    }
    if (strcmp(mode, "stderr") == 0) {
        fprintf(stderr, "remote_browser: request refused\n");
    } else if (strcmp(mode, "slow") == 0) {
        sleep(5);
    } else if (strcmp(mode, "hang") == 0) {
        pid_t child = fork();
        if (child == 0) {
            execl("/bin/sleep", "sleep", "300", (char *)NULL);
            _exit(127);
        }
        FILE *pids = fopen(pid_log, "w");
        if (pids != NULL) {
            fprintf(pids, "%d %d\n", (int)getpid(), (int)child);
            fclose(pids);
        }
        waitpid(child, NULL, 0);
    }
    return 0;
}

int main(int argc, char **argv) {
    if (argc < 4) {
        fprintf(stderr, "usage: remote_browser LOG MODE ARG...\n");
        return 2;
    }
    const char *log = argv[1];
    const char *mode = argv[2];
    int serving = strcmp(argv[3], "-serve") == 0;
    int remote_form = argc == 6 && strcmp(argv[3], "-raise") == 0 &&
                      strcmp(argv[4], "-remote") == 0;
    if (!serving) {
        record(log, argc - 3, argv + 3);
    }
    if (!serving && !remote_form) {
        return 0;
    }
    Display *display = XOpenDisplay(NULL);
    if (display == NULL) {
        fprintf(stderr, "remote_browser: cannot open display\n");
        return 1;
    }
    char pid_log[4096];
    snprintf(pid_log, sizeof pid_log, "%s.pids", log);
    int status = serving ? serve(display, mode)
                         : remote(display, mode, argv[5], pid_log);
    XCloseDisplay(display);
    return status;
}
