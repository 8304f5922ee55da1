/* map_keys KEYSYM...: gives each keysym (a name such as "U015F") a key of
 * its own on the display's keyboard, one that had no symbols, unless some
 * key has it already. The mapping stays after this program ends, so keys
 * typed later (xdotool key KEYSYM) find it, however late the program that
 * receives them reads them: xdotool's own mappings of missing keysyms
 * last only while xdotool runs. */
#include <X11/Xlib.h>
#include <stdio.h>

int main(int argc, char** argv) {
    Display* display = XOpenDisplay(NULL);
    if (display == NULL) {
        fprintf(stderr, "map_keys: cannot open display\n");
        return 1;
    }
    int min_code, max_code, per_code;
    XDisplayKeycodes(display, &min_code, &max_code);
    KeySym* map = XGetKeyboardMapping(display, (KeyCode)min_code,
                                      max_code - min_code + 1, &per_code);
    int code = max_code + 1;  /* the last free key handed out */
    for (int i = 1; i < argc; i++) {
        KeySym symbol = XStringToKeysym(argv[i]);
        if (symbol == NoSymbol) {
            fprintf(stderr, "map_keys: no keysym %s\n", argv[i]);
            return 2;
        }
        if (XKeysymToKeycode(display, symbol) != 0) {
            continue;
        }
        /* The next key down from the top that has no symbols. */
        int free_code = 0;
        while (free_code == 0 && --code >= min_code) {
            free_code = code;
            for (int j = 0; j < per_code; j++) {
                if (map[(code - min_code) * per_code + j] != NoSymbol) {
                    free_code = 0;
                }
            }
        }
        if (free_code == 0) {
            fprintf(stderr, "map_keys: no free key for %s\n", argv[i]);
            return 1;
        }
        KeySym both[2] = {symbol, symbol};  /* unshifted and shifted */
        XChangeKeyboardMapping(display, free_code, 2, both, 1);
    }
    XFree(map);
    XSync(display, False);
    XCloseDisplay(display);
    return 0;
}
