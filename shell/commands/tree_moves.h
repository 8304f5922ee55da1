// tree_moves.h: putting a tree in place. A new installation, complete
// beside its path, takes the path's place in one rename where the file
// system can (renameat2 with RENAME_EXCHANGE or RENAME_NOREPLACE), with
// fallbacks where it cannot.
#pragma once

#include <string>

// The renameat2 system call (AT_FDCWD on both sides) with which trees are
// swapped and moved; a test may put a call of its own here to play a
// file system that answers EINVAL, ENOSYS or EXDEV.
extern int (*rename_call)(const char* from, const char* to, unsigned flags);

constexpr unsigned rename_noreplace = 1;
constexpr unsigned rename_exchange = 2;

// Whether a directory renamed on the file system of the native directory
// dir, this run's new tree, keeps what it holds: one renamed there, with
// a file in it, is looked into and removed again. FUSE's fusefat (0.1a)
// loses the entries of a directory it renames, which would leave an
// empty installation at the path and lose the previous one beside it.
// Returns 0, ENOTRECOVERABLE when the entries were lost, or errno.
int renames_keep_entries(const std::string& dir);

// Renames the native from to the native to, which must not exist; a look
// and a plain rename where the file system cannot do it in one. Returns 0
// or errno.
int move_tree(const std::string& from, const std::string& to);

// How swap_trees ended.
struct Swap {
    int error = 0;             // 0, or errno
    bool place_whole = true;   // on an error: the previous installation
                               // is whole at place, unmarked
    std::string previous;      // without an error: where it now lies
};

// Puts the complete tree at place and the previous installation there
// beside it, marked "previous" under the name it then has:
// - in one step (RENAME_EXCHANGE) where the file system can;
// - where it cannot (EINVAL, ENOSYS), by two renames: place aside (the
//   first free "<name>.old"), then tree to place. Between the two, place
//   is missing; the next run then renames the complete tree into place.
//   When the second fails, the previous installation goes back.
// - EXDEV (a directory in an overlay's lower layer, which no rename
//   moves) is an error: the caller deletes the previous installation in
//   place and then moves the tree in.
// The native paths are tree and place.
Swap swap_trees(const std::string& tree, const std::string& place);
