// tree_commands.h: commands of the setup script that make, recognise,
// lock and put in place the trees that setup builds beside an
// installation path.
#pragma once

class Tcl;

// Registers the tree commands (see tree_commands.cc) in the handle's
// interpreter.
void register_tree_commands(Tcl& tcl);

// The renameat2 system call (AT_FDCWD on both sides) with which the tree
// commands swap and move; a test may put a call of its own here to play
// a file system that answers EINVAL, ENOSYS or EXDEV.
extern int (*rename_call)(const char* from, const char* to, unsigned flags);
