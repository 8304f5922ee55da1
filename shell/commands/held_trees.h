// held_trees.h: the trees this run holds, each with its identity, its
// lock and its mark. A run locks (flock) every tree it works on and the
// installation it may replace, so that a second run on the same path sees
// them in use; the kernel drops the locks however the process ends. Where
// a file system has no locks the run goes on without them. A run writes
// and removes only the marks of trees it holds, and removes only a mark it
// has read or written there (the token it knows).
#pragma once

#include <sys/types.h>

#include <initializer_list>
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

// The held tree at the native path, or nullptr. The pointer stays valid
// until the tree is let go of.
HeldTree* held_at(const std::string& path);

// Whether the tree at the native path is held by this run and its mark
// counts with one of roles. Returns 0 or EPERM.
int own_tree(const std::string& path, std::initializer_list<const char*> roles);

// Locks the directory dir for this run and learns the token of its mark;
// *tree (when given) is then the held tree. Returns 0 (also when this run
// holds it already), EWOULDBLOCK when another process holds it, or the
// errno of opening it.
int lock_tree(const std::string& dir, HeldTree** tree = nullptr);

// Lets go of every tree this run holds.
void unlock_trees();

// Takes the held tree at path out of this run's list, lock and all: the
// caller then owns its descriptor, and unlock_trees leaves it alone.
// Returns false when this run does not hold it.
bool take_tree(const std::string& path, HeldTree* tree);

// Writes the mark of the held tree at dir durably, replacing one there in
// one step; the tree keeps its token (a new one for its first mark).
// Returns 0 or errno.
int write_mark(HeldTree& tree, const std::string& dir, const std::string& role,
               const std::string& name, const std::string& place);

// Removes durably the mark of the held tree at dir, and a draft of one
// left by a write that was stopped, when they carry its token; anything
// else of those names stays. Returns 0 or errno.
int remove_mark(const HeldTree& tree, const std::string& dir);

// Removes the tree at dir, which has emptied but for its mark and is the
// tree given (its identity and token; it need not be in this run's list:
// a thread of its own may do this): the mark and the directory go
// together, with nothing synced between them, then the directory holding
// dir is synced, so that the disk never keeps an empty, unmarked tree
// that no run would know as setup's. When the directory cannot be removed
// (something was put in it), its mark is written again. Returns 0 or
// errno (EPERM: dir is not that tree, or not marked with its token).
int drop_empty_tree(const HeldTree& tree, const std::string& dir);
