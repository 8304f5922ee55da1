// screen_monitors.h: the command screenMonitors of the setup script.
#pragma once

class Tcl;

// Registers the Tcl command "screenMonitors window": the monitors of the
// X screen that holds the Tk window, a list of {x y width height primary}
// (primary 1 or 0), as RandR 1.5 lists them, or the Xinerama heads (the
// first of them primary) where those are more; an empty list when the
// server has neither.
void register_screen_monitors(Tcl& tcl);
