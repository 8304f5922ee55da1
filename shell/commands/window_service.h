// window_service.h: the command redrawWindows of the setup script.
#pragma once

class Tcl;

// Registers the Tcl command "redrawWindows" (see window_service.cc).
void register_window_service(Tcl& tcl);
