// tree_commands.h: commands of the setup script that make, recognise and
// put in place the trees that setup builds beside an installation path.
#pragma once

class Tcl;

// Registers makeMarkedTree, markTree, isMarkedTree, renameTree, syncTree
// and syncDirectory (see tree_commands.cc) in the handle's interpreter.
void register_tree_commands(Tcl& tcl);
