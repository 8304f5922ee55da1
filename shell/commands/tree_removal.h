// tree_removal.h: deleting a tree behind the run. The previous
// installation, once the new one has taken its place and is on the disk,
// is deleted in a thread of its own while the run goes on and the window
// answers; the run keeps the tree's lock until it is gone, so that a
// second run sees it in use. A run that ends meanwhile (a kill, a power
// cut) leaves a tree marked as being deleted, which the next run deletes.
#pragma once

#include <string>

// How a removal stands.
struct RemovalState {
    bool over = false;          // it has ended
    int error = 0;              // once over: 0 or errno
    std::string where;          // after an error: the entry that failed
    unsigned long removed = 0;  // entries deleted so far
};

// Starts deleting the tree at the native path dir, which this run holds:
// everything in it but its mark, then the mark with the directory (see
// drop_empty_tree in held_trees.h). The tree leaves this run's list of
// held trees, so that unlock_trees leaves its lock, which goes once its
// deletion has ended. Without a thread it is deleted here. Returns 0, or
// EPERM when this run does not hold dir.
int start_removal(const std::string& dir);

// How the removal of dir stands; false when none is known. Once it has
// been reported over, it is forgotten.
bool removal_state(const std::string& dir, RemovalState* state);

// The number of removals whose thread still runs.
int removals_running();
