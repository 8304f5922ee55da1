// file_commands.h: file commands of the setup script done in the program.
#pragma once

#include "tclbind/Tcl.h"

// Registers copyRegularFiles and firstInside (see file_commands.cc) in
// the handle's interpreter.
void register_file_commands(Tcl& tcl);
