// durable_file.h: how a file that setup writes reaches the disk.
//
// A file is never written in place. It is written beside its target under
// a name of its own (a draft), its data synced, then renamed over the
// target and the directory synced: a reader, and the disk after a power
// cut, finds the old file or the new one, never a short one. Three kinds
// of file go this way:
// - the user's own files in the home directory (durable; a symbolic link
//   at the target stays a link and the file it names is replaced; the
//   replaced file's permission bits are kept): drafts named by
//   own_draft_name, which a later run removes when a stopped run left one
//   (remove_stale_drafts);
// - the marks of the trees setup builds (durable; one fixed draft name,
//   known to the marks' reader);
// - the large files of an installation being built (not synced one by
//   one: the whole tree is synced with one syncfs before it is put in
//   place).
// Directories are made durable with sync_directory_entries, whole file
// systems with syncfs (see tree_work.h).
#pragma once

#include <sys/stat.h>

#include <string>

// A file being written beside its target.
struct Draft {
    int fd = -1;             // open for writing; locked (flock) while written
    std::string path;        // its own name, beside target
    std::string target;      // the file it replaces or becomes
    bool replaces = false;   // whether a file stood at target when it began
    struct stat replaced{};  // that file's status (lstat), when one did
    bool placed = false;     // renamed over target by finish_draft
};

// The file that a write to path reaches when links are followed: where
// path's last component is a symbolic link (to a link, ...), the file it
// finally names, else path. Returns 0 or errno (ELOOP for a circle).
int followed_target(const std::string& path, std::string* target);

// The draft name setup gives in the home beside target:
// ".<name>.setup-XXXXXX", with target's last component (one leading dot
// dropped, shortened to fit 255 bytes) as name and six random letters or
// digits in place of the Xs.
std::string own_draft_name(const std::string& target);

// Begins a draft of target in target's directory under name: a name
// ending in "XXXXXX" is a template for a new unique name; any other name
// is made anew, a file of that name replaced. mode gives the new file's
// permission bits, less the umask. Returns 0 or errno.
int begin_draft(const std::string& target, const std::string& name, mode_t mode,
                Draft* draft);

// Completes the draft: with durable, its data is synced first; it is
// closed and renamed over its target; with durable, the directory is
// synced. On a failure before the rename the draft is removed and the
// target is as it was; placed says whether the rename was made. Returns 0
// or errno.
int finish_draft(Draft* draft, bool durable);

// Gives the draft up: closed and removed; the target is as it was.
void drop_draft(Draft* draft);

// Removes the drafts of setup's own beside target (links followed, see
// followed_target) that stopped runs left: names that own_draft_name
// gives, regular files of this user's that no other run is writing (the
// writer holds its lock). Nothing else is touched. Returns 0 or errno.
int remove_stale_drafts(const std::string& target);

// Writes all of text to fd. Returns 0 or errno.
int write_all(int fd, const std::string& text);

// Makes the entries of the directory dir durable (fsync). Returns 0 or
// errno.
int sync_directory_entries(const std::string& dir);
