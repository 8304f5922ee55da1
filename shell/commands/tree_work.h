// tree_work.h: the long file-system work on a whole tree, done in a
// thread of its own while the window stays drawn (run_beside_window):
// syncing a file system and emptying a tree.
#pragma once

#include <tcl.h>

#include <string>

// Writes the data of the whole file system that holds the native
// directory dir to the disk (syncfs): once for all the files of an
// installation, cheaper than one fsync a file. The script meanwhile,
// when given, runs once as the data is being written. Returns 0 or
// errno.
int sync_file_system(Tcl_Interp* interp, const std::string& dir,
                     const char* meanwhile = nullptr);

// Deletes everything in the native directory dir but its mark (and the
// mark's draft, which may be the mark; see tree_marks.h). Returns 0, or
// errno with *where set to the entry that failed.
int empty_marked_tree(Tcl_Interp* interp, const std::string& dir, std::string* where);
