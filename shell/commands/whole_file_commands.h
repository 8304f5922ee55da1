// whole_file_commands.h: the setup script's commands that write the
// user's own files whole (see whole_file_commands.cc).
#pragma once

class Tcl;

// Registers writeWhole, copyWhole and removeStaleDrafts in the handle's
// interpreter.
void register_whole_file_commands(Tcl& tcl);
