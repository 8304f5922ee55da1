// tree_locks.h: the trees this run holds. A run locks (flock) every tree
// it works on and the installation it may replace, so that a second run
// on the same path sees them in use; the kernel drops the locks however
// the process ends. Where a file system has no locks the run goes on
// without them.
#pragma once

#include <sys/types.h>

#include <string>

// A tree this run holds: its identity on this system, the open
// descriptor that carries the lock (or none, where the file system has
// no locks), and the token of its mark ("" while it has none).
struct HeldTree {
    dev_t dev;
    ino_t ino;
    int fd;
    std::string token;
};

// The held tree at the native path, or nullptr.
HeldTree* held_at(const std::string& path);

// Whether this run holds the tree at the native path.
bool holds(const std::string& path);

// Locks the directory dir for this run and learns the token of its mark.
// Returns 0 (also when this run holds it already), EWOULDBLOCK when
// another process holds it, or the errno of opening it.
int lock_tree(const std::string& dir);

// Lets go of every tree this run holds.
void unlock_trees();
