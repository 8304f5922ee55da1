// copy_command.h: the setup script's command for copying regular files.
#pragma once

#include "tclbind/Tcl.h"

// Registers copyRegularFiles (see copy_command.cc) in the handle's
// interpreter.
void register_copy_command(Tcl& tcl);
