// list_parts.h: a long list of the setup script taken a part at a time.
#pragma once

#include "tclbind/Tcl.h"

// Registers listPart (see list_parts.cc) in the handle's interpreter.
void register_list_parts(Tcl& tcl);
