// tree_marks.h: the mark that makes a directory one of setup's trees.
//
// A file ".setup-tree" in the tree holds its identity (a random token,
// which a remount, a reboot or another NFS client leaves as it is, unlike
// a device number), its role ("building", "complete", "previous": the
// installation replaced, or "deleting": no longer whole), the name the
// tree is meant to have in its directory and the last component of the
// installation path it belongs to. A mark counts only in a directory of
// this user's, in a file of this user's, and when the tree stands under
// the recorded name: a link to it, another user's tree or a tree the user
// has renamed is not setup's. A mark is written whole (as a draft,
// ".setup-tree-new", synced and renamed). This file knows a mark's text
// and reads and writes it; which marks a run may write or remove is the
// business of the trees it holds (held_trees.h).
//
// A tree whose first mark was cut short by a power cut (its draft on the
// disk, the rename not) holds nothing but that draft: a draft with the
// role "building", where no mark is, counts as the tree's mark.
#pragma once

#include <string>

// The mark's name inside a tree, and the name it is written under first.
constexpr char mark_name[] = ".setup-tree";
constexpr char mark_draft[] = ".setup-tree-new";

// A mark as read from a tree.
struct Mark {
    bool counts = false;  // it is setup's mark of the directory read
    std::string token;
    std::string role;
    std::string name;     // native
    std::string place;    // native
};

// The mark of the native path; it counts when path is a directory of this
// user's (not a link) that stands under the name its mark records.
Mark read_mark(const std::string& path);

// The token of the mark in the directory dir, whatever name it records,
// or "".
std::string mark_token(const std::string& dir);

// A new random token for a tree's mark, "" when none can be had.
std::string new_token();

// Writes the mark of the directory dir with token, durably, replacing one
// there in one step. *placed says whether it was renamed into place
// (synced or not). Returns 0 or errno.
int write_mark_file(const std::string& dir, const std::string& token, const std::string& role,
                    const std::string& name, const std::string& place, bool* placed);

// Whether the mark of the directory dir (or the draft that counts as it)
// carries token.
bool marked_with(const std::string& dir, const std::string& token);

// Removes the draft of a mark in dir when it carries token: what a write
// of that mark that was stopped left.
void remove_mark_draft(const std::string& dir, const std::string& token);
