// toplevel_property.h: the command topLevelCarries of the setup script.
#pragma once

class Tcl;

// Registers the Tcl command "topLevelCarries property": 1 when a top-level
// window of the main window's display carries the X property of that
// name, else 0. Needs Tk's main window.
void register_toplevel_carries(Tcl& tcl);
