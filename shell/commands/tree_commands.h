// tree_commands.h: commands of the setup script that make, recognise,
// lock and put in place the trees that setup builds beside an
// installation path.
#pragma once

class Tcl;

// Registers the tree commands (see tree_commands.cc) in the handle's
// interpreter.
void register_tree_commands(Tcl& tcl);
