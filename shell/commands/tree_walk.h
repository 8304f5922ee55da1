// tree_walk.h: walks over a whole directory tree: deleting its content,
// finding what would stop that deletion, and adding up what it holds.
// None of them follows a link or leaves the tree's file system; none
// touches Tcl, so that they may run in a thread of their own.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <string>
#include <vector>

// Deletes everything inside the directory dir except the entries named
// in keep directly in it, as "file delete -force" would: a
// directory of this user that cannot be read or written is first made
// so. Returns 0, or errno with *where set to the entry that failed.
int empty_tree(const std::string& dir, const std::vector<std::string>& keep,
               std::string* where);

// As empty_tree for the open directory fd, shown as path: what is emptied
// is the directory that fd holds, whatever name it has meanwhile. Each
// entry deleted counts one in *removed, when given.
int empty_directory(int fd, const std::string& path, const std::vector<std::string>& keep,
                    std::string* where, std::atomic<unsigned long>* removed = nullptr);

// Why the directory dir could not be deleted with its whole tree by this
// process, "<path>: <reason>", or "" when nothing stands in the way: a
// directory that is neither writable and searchable nor this user's, an
// entry in a sticky directory that neither it nor the directory belongs
// to, an immutable or append-only flag on dir, an entry or dir's parent,
// another file system inside.
std::string undeletable_reason(const std::string& dir);

// The bytes that a copy of path (lstat: a link counts as a link, a
// directory with its tree) takes, each file rounded up to whole blocks
// of block bytes and one block for each directory. Adds to *bytes;
// returns 0 or errno.
int tree_bytes(const std::string& path, off_t block, unsigned long long* bytes);
