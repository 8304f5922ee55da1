// durable_file.h: how a file that setup writes reaches the disk.
//
// A file is written beside its target under a name of its own (a draft),
// its data synced, then renamed over the target and the directory synced:
// a reader, and the disk after a power cut, finds the old file or the new
// one, never a short one. Three kinds of file go this way:
// - the user's own files in the home directory (begin_home_file): a
//   symbolic link at the target stays a link and the file it names is
//   replaced; the replaced file's owner, group and mode are kept, and
//   where its new version could not keep them (another user's file that
//   this run may not give back, a directory this run cannot write in, a
//   file with other hard links) it is written in place instead, not
//   whole. Their drafts carry the writer's host and process in their
//   name (own_draft_name); a later run removes those whose writer is
//   gone (remove_stale_drafts);
// - the marks of the trees setup builds (durable; one fixed draft name,
//   known to the marks' reader);
// - the large files of an installation being built (not synced one by
//   one: the whole tree is synced with one syncfs before it is put in
//   place).
// A new file's permission bits are its source's, or the default ones,
// less the umask, as cp gives them without -p (new_file_bits). Where a
// file system cannot store a mode, an owner or a time, or cannot sync a
// directory, that is not a failure (status_not_stored,
// directory_sync_unsupported). Directories are made durable with
// sync_directory_entries, whole file systems with syncfs (see
// tree_work.h).
#pragma once

#include <sys/stat.h>

#include <string>

// A file being written beside its target, or in place.
struct Draft {
    int fd = -1;             // open for writing; locked (flock) until renamed
    std::string path;        // its own name, beside target ("" in place)
    std::string target;      // the file it replaces or becomes
    bool replaces = false;   // whether a file stood at target when it began
    struct stat replaced{};  // that file's status (lstat), when one did
    bool in_place = false;   // written into target itself, not beside it
    bool placed = false;     // renamed over target (or written) by finish_draft
    int unsynced = 0;        // errno of a failed directory sync after the rename
};

// Whether error, from setting a file's mode, owner or times, says that
// the file system cannot store it (FAT and exFAT, some FUSE and network
// file systems), not that the change failed.
bool status_not_stored(int error);

// Whether error, from fsync of a directory, says that the file system
// cannot sync a directory (VirtualBox's shared folders and the like:
// their renames are durable as far as they can be made so).
bool directory_sync_unsupported(int error);

// The permission bits to create a copy of a file of mode source with:
// the kernel takes the umask (or a default ACL) off them, as cp without
// -p has it; set-user-ID, set-group-ID and sticky bits are not copied.
mode_t new_file_bits(mode_t source);

// Gives the file open as fd, new in the directory dir, the owner and
// group of dir where that belongs to another user (a run as root with a
// user's HOME); a run that may not give it away keeps it. Returns 0 or
// errno.
int own_as_directory(int fd, const std::string& dir);

// This process's umask.
mode_t run_umask();

// The file that a write to path reaches when links are followed: where
// path's last component is a symbolic link (to a link, ...), the file it
// finally names, else path. Returns 0 or errno (ELOOP for a circle).
int followed_target(const std::string& path, std::string* target);

// The draft name setup gives in the home beside target:
// ".<name>.setup-<host>-<pid>-XXXXXX", with target's last component (one
// leading dot dropped, shortened to fit 255 bytes) as name, this
// machine's name and this process's id, and six random letters or digits
// in place of the Xs.
std::string own_draft_name(const std::string& target);

// Begins a draft of target in target's directory under name: a name
// ending in "XXXXXX" is a template for a new unique name; any other name
// is made anew, a file of that name replaced. The file is created with
// the permission bits mode (less the umask). Returns 0 or errno.
int begin_draft(const std::string& target, const std::string& name, mode_t mode,
                Draft* draft);

// Begins writing the user's file that a write to path reaches (links
// followed): a draft under own_draft_name, with mode (less the umask)
// for a new file, owned by the owner and group of its directory where
// that is another user's (a run as root with a user's HOME); for a file
// replaced, its owner, group and mode. Where those cannot be kept (see
// the head of this file), the file itself is opened to be written in
// place. Returns 0 or errno.
int begin_home_file(const std::string& path, mode_t mode, Draft* draft);

// Completes the draft: with durable, its data is synced first; it is
// renamed over its target (a file written in place is cut to what was
// written) and closed; with durable, the directory is synced. On a
// failure before the rename the draft is removed and the target is as
// it was; once renamed, placed is set and the result is 0, a failed
// directory sync noted in unsynced. Returns 0 or errno.
int finish_draft(Draft* draft, bool durable);

// Gives the draft up: removed and closed; the target is as it was (a
// file written in place keeps what was written into it).
void drop_draft(Draft* draft);

// Removes the drafts of setup's own beside target (links followed, see
// followed_target) that stopped runs left: names that own_draft_name
// gives, regular files of this user's (for root, also of the
// directory's owner) whose writer is gone. Nothing else is touched.
// Returns 0 or errno.
int remove_stale_drafts(const std::string& target);

// Writes all of text to fd. Returns 0 or errno.
int write_all(int fd, const std::string& text);

// Makes the entries of the directory dir durable (fsync); a file system
// that cannot sync a directory counts as done. Returns 0 or errno.
int sync_directory_entries(const std::string& dir);
