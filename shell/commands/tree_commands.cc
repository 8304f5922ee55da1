// tree_commands.cc: the script's commands for the trees that setup builds
// beside an installation path. This file is their table and their words;
// the work is done in held_trees (the trees this run holds: identity,
// lock and mark), tree_marks (a mark's text),
// sibling_names (the names beside the path), tree_moves (swapping and
// moving) and tree_work (syncing and emptying a tree beside the window).
//
// A new installation is built in a directory beside its path and put in
// place by one rename. Such a tree, and a previous installation on its way
// out, carries a mark: a file ".setup-tree" holding the tree's identity (a
// random token, which a remount, a reboot or another NFS client leaves as
// it is, unlike a device number), its role ("building", "complete",
// "previous" or "deleting": a tree on its way out, no longer whole), the
// name it is meant to have in its directory and the last component of the
// installation path it belongs to. A mark counts only in a directory of
// this user's, in a file of this user's, and when the tree stands under
// the recorded name: a link to it, another user's tree or a tree the user
// has renamed is not setup's. Every mark is written and removed durably
// (the file and its directory synced), and only a mark this run has read
// or written on a tree it holds is removed. A run holds a lock (flock) on
// every tree it works on, so that a second run on the same path sees that
// the trees are in use.
//
//	freeSibling place suffix
//		The first name beside place that nothing has, not even a
//		dangling link: place's last component followed by suffix,
//		suffix2, suffix3, ..., the component shortened (by whole
//		characters) where the whole would not fit in 255 bytes; never
//		place itself.
//	treesBeside place
//		The trees beside place whose marks count and name place, as a
//		list of tree and role, sorted. Only names that freeSibling could
//		give are looked at: nothing else beside the path is touched (a
//		dead network mount there would hold the run).
//	makeMarkedTree place
//		Creates a tree beside place (freeSibling place .new), locked
//		and marked "building"; returns it. Where the file system loses
//		what a directory holds when it renames it (renames_keep_entries
//		in tree_moves.h), none is left and the error code is {SETUP
//		RENAME}.
//	markTree dir role name place
//		Locks dir and writes its mark anew, keeping its identity.
//	treeMark path
//		A list {role place}, the role and the installation path's last
//		component of path's mark when it counts, else "".
//	unmarkTree dir
//		Removes dir's mark when it is one this run has read or written
//		on a tree it holds (also after the tree moved); any other mark,
//		or file of that name, stays.
//	dropEmptyTree dir
//		Removes the tree dir, which this run holds and has emptied
//		(emptyTree), with its mark: both in one go, then the directory
//		holding it synced (see drop_empty_tree in held_trees.h).
//	lockTree dir / heldTree path / unlockTrees
//		Locks dir for this run: 1, or 0 when another process holds it
//		(where the file system has no locks, 1) / 1 when this run holds
//		the tree at path / releases every lock.
//	renameTree exchange|noreplace|plain from to
//		Swaps from and to in one step, or renames from to a to that
//		must not exist, or renames as rename(2) does; no fallback.
//	moveTree tree place
//		Puts this run's whole tree (complete or previous) at place,
//		which must not exist; a mark is not touched (no space needed);
//		where the file system cannot rename without replacing, a look
//		and then a plain rename.
//	swapTrees tree place
//		Puts this run's complete tree at place and the previous
//		installation there beside it, marked "previous"; returns where
//		it now lies. See swap_trees below for the file systems that
//		cannot swap.
//	syncTree dir ?meanwhile? / syncDirectory dir
//		Writes the data of dir's whole file system to the disk (syncfs,
//		while the window stays drawn; the script meanwhile runs once
//		as it begins) / makes dir's own entries durable (fsync).
//	emptyTree dir
//		Deletes everything in dir but its mark, while the window stays
//		drawn.
//	startTreeRemoval dir
//		Deletes the tree dir, which this run holds and has marked
//		"deleting", in a thread of its own: everything but its mark,
//		then the mark with the directory, as emptyTree and
//		dropEmptyTree do. The script goes on meanwhile; the tree stays
//		locked (unlockTrees leaves it) until it is gone.
//	treeRemoval dir
//		How the deletion of dir that startTreeRemoval began stands: a
//		list {running n}, {done n} or {failed n reason}, n the entries
//		deleted so far; "" when none is known. Once it has said done or
//		failed, the deletion is forgotten.
//	undeletableReason dir
//		Why dir could not be deleted with its tree, or "".
//	spaceFor dir directories source ...
//		A list {need free}: the bytes that the sources and the given
//		number of directories take on dir's file system, and the bytes
//		free there for this user.
//
// Errors are Tcl errors with a POSIX error code, as Tcl's file commands
// raise them. swapTrees raises {SETUP BESIDE ...} instead when the
// previous installation is no longer whole at place: the complete tree
// stays beside it, for the next run to put in place.
#include "tree_commands.h"

#include <dirent.h>
#include <sys/statvfs.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "command_words.h"
#include "durable_file.h"
#include "held_trees.h"
#include "sibling_names.h"
#include "tclbind/Tcl.h"
#include "tree_marks.h"
#include "tree_moves.h"
#include "tree_removal.h"
#include "tree_walk.h"
#include "tree_work.h"

namespace {

// As posix_error, with the error code {SETUP BESIDE <POSIX code>}: the
// previous installation is not whole at its place.
int beside_error(Tcl_Interp* interp, const char* what, int error) {
    posix_error(interp, what, error);
    errno = error;
    Tcl_SetObjErrorCode(interp, Tcl_ObjPrintf("SETUP BESIDE POSIX %s {%s}", Tcl_ErrnoId(),
                                              Tcl_ErrnoMsg(error)));
    return TCL_ERROR;
}

// freeSibling place suffix: see the head of this file.
int free_sibling_command(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
    if (!words(interp, argc, 3, "freeSibling place suffix")) {
        return TCL_ERROR;
    }
    std::string name = free_sibling(native(argv[1]), external(argv[2]));
    return name.empty() ? posix_error(interp, argv[1], ENAMETOOLONG) : path_result(interp, name);
}

// makeMarkedTree place: see the head of this file.
int make_marked_tree(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
    if (!words(interp, argc, 2, "makeMarkedTree place")) {
        return TCL_ERROR;
    }
    std::string place = native(argv[1]);
    for (int n = 1;; ++n) {
        std::string name = free_sibling(place, ".new", n);
        if (name.empty()) {
            return posix_error(interp, argv[1], ENAMETOOLONG);
        }
        // mkdir never follows a link: a name taken meanwhile answers EEXIST.
        if (mkdir(name.c_str(), 0777) != 0) {
            if (errno == EEXIST) {
                continue;
            }
            return posix_error(interp, argv[1], errno);
        }
        // Locked before it is marked: no other run may take it for a
        // leftover.
        HeldTree* tree = nullptr;
        int error = lock_tree(name, &tree);
        if (error == 0) {
            error = write_mark(*tree, name, "building", name, place);
        }
        if (error == 0) {
            error = renames_keep_entries(name);
        }
        if (error != 0) {
            if (tree != nullptr) {
                remove_mark(*tree, name);
            }
            rmdir(name.c_str());
            if (error == ENOTRECOVERABLE) {
                Tcl_SetObjResult(interp, Tcl_NewStringObj(
                    "its file system loses what a directory holds when it renames it", -1));
                Tcl_SetErrorCode(interp, "SETUP", "RENAME", nullptr);
                return TCL_ERROR;
            }
            return posix_error(interp, argv[1], error);
        }
        return path_result(interp, name);
    }
}

// markTree dir role name place: see the head of this file.
int mark_tree(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
    if (!words(interp, argc, 5, "markTree dir role name place")) {
        return TCL_ERROR;
    }
    std::string dir = native(argv[1]);
    HeldTree* tree = nullptr;
    int error = lock_tree(dir, &tree);
    if (error == 0) {
        error = write_mark(*tree, dir, argv[2], native(argv[3]), native(argv[4]));
    }
    return error == 0 ? TCL_OK : posix_error(interp, argv[1], error);
}

// unmarkTree dir: see the head of this file.
int unmark_tree(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
    if (!words(interp, argc, 2, "unmarkTree dir")) {
        return TCL_ERROR;
    }
    std::string dir = native(argv[1]);
    HeldTree* tree = held_at(dir);
    int error = tree == nullptr ? 0 : remove_mark(*tree, dir);
    return error == 0 ? TCL_OK : posix_error(interp, argv[1], error);
}

// dropEmptyTree dir: see the head of this file.
int drop_empty_tree_command(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
    if (!words(interp, argc, 2, "dropEmptyTree dir")) {
        return TCL_ERROR;
    }
    std::string dir = native(argv[1]);
    HeldTree* tree = held_at(dir);
    int error = tree == nullptr ? EPERM : drop_empty_tree(*tree, dir);
    return error == 0 ? TCL_OK : posix_error(interp, argv[1], error);
}

// treeMark path: see the head of this file.
int tree_mark(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
    if (!words(interp, argc, 2, "treeMark path")) {
        return TCL_ERROR;
    }
    Mark mark = read_mark(native(argv[1]));
    if (mark.counts) {
        Tcl_Obj* result = Tcl_NewListObj(0, nullptr);
        Tcl_ListObjAppendElement(interp, result, Tcl_NewStringObj(mark.role.c_str(), -1));
        Tcl_ListObjAppendElement(interp, result, script_name(mark.place));
        Tcl_SetObjResult(interp, result);
    }
    return TCL_OK;
}

// treesBeside place: see the head of this file.
int trees_beside(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
    if (!words(interp, argc, 2, "treesBeside place")) {
        return TCL_ERROR;
    }
    std::string place = native(argv[1]);
    std::string parent = parent_of(place);
    std::string base = tail_of(place);
    std::vector<std::string> names;
    if (DIR* dir = opendir(parent.c_str())) {
        while (dirent* entry = readdir(dir)) {
            if (is_sibling_name(entry->d_name, base)) {
                names.push_back(entry->d_name);
            }
        }
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    Tcl_Obj* result = Tcl_NewListObj(0, nullptr);
    for (const std::string& name : names) {
        std::string tree = (parent == "/" ? "" : parent) + "/" + name;
        Mark mark = read_mark(tree);
        if (mark.counts && mark.place == base) {
            Tcl_ListObjAppendElement(interp, result, script_name(tree));
            Tcl_ListObjAppendElement(interp, result, Tcl_NewStringObj(mark.role.c_str(), -1));
        }
    }
    Tcl_SetObjResult(interp, result);
    return TCL_OK;
}

// lockTree dir: see the head of this file.
int lock_tree_command(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
    if (!words(interp, argc, 2, "lockTree dir")) {
        return TCL_ERROR;
    }
    int error = lock_tree(native(argv[1]));
    if (error != 0 && error != EWOULDBLOCK) {
        return posix_error(interp, argv[1], error);
    }
    Tcl_SetObjResult(interp, Tcl_NewBooleanObj(error == 0));
    return TCL_OK;
}

// heldTree path: see the head of this file.
int held_tree(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
    if (!words(interp, argc, 2, "heldTree path")) {
        return TCL_ERROR;
    }
    Tcl_SetObjResult(interp, Tcl_NewBooleanObj(held_at(native(argv[1])) != nullptr));
    return TCL_OK;
}

// unlockTrees: see the head of this file.
int unlock_trees_command(ClientData, Tcl_Interp* interp, int argc, const char**) {
    if (!words(interp, argc, 1, "unlockTrees")) {
        return TCL_ERROR;
    }
    unlock_trees();
    return TCL_OK;
}

// renameTree mode from to: see the head of this file.
int rename_tree(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
    if (!words(interp, argc, 4, "renameTree exchange|noreplace|plain from to")) {
        return TCL_ERROR;
    }
    unsigned flags;
    if (std::strcmp(argv[1], "exchange") == 0) {
        flags = rename_exchange;
    } else if (std::strcmp(argv[1], "noreplace") == 0) {
        flags = rename_noreplace;
    } else if (std::strcmp(argv[1], "plain") == 0) {
        flags = 0;
    } else {
        Tcl_SetObjResult(interp, Tcl_ObjPrintf("bad mode \"%s\"", argv[1]));
        return TCL_ERROR;
    }
    std::string from = native(argv[2]);
    std::string to = native(argv[3]);
    if (rename_call(from.c_str(), to.c_str(), flags) != 0) {
        return posix_error(interp, argv[2], errno);
    }
    return TCL_OK;
}

// moveTree tree place: see the head of this file.
int move_tree_command(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
    if (!words(interp, argc, 3, "moveTree tree place")) {
        return TCL_ERROR;
    }
    // A whole installation: a new one, or the one it was to replace.
    std::string tree = native(argv[1]);
    int error = own_tree(tree, {"complete", "previous"});
    if (error == 0) {
        error = move_tree(tree, native(argv[2]));
    }
    return error == 0 ? TCL_OK : posix_error(interp, argv[1], error);
}

// swapTrees tree place: see the head of this file.
int swap_trees_command(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
    if (!words(interp, argc, 3, "swapTrees tree place")) {
        return TCL_ERROR;
    }
    Swap swap = swap_trees(native(argv[1]), native(argv[2]));
    if (swap.error != 0) {
        return swap.place_whole ? posix_error(interp, argv[1], swap.error)
                                : beside_error(interp, argv[1], swap.error);
    }
    return path_result(interp, swap.previous);
}

// syncTree dir: see the head of this file.
int sync_tree(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
    if (argc != 2 && argc != 3) {
        Tcl_SetObjResult(interp, Tcl_NewStringObj(
            "wrong # args: should be \"syncTree dir ?meanwhile?\"", -1));
        return TCL_ERROR;
    }
    int error = sync_file_system(interp, native(argv[1]), argc == 3 ? argv[2] : nullptr);
    return error == 0 ? TCL_OK : posix_error(interp, argv[1], error);
}

// syncDirectory dir: see the head of this file.
int sync_directory(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
    if (!words(interp, argc, 2, "syncDirectory dir")) {
        return TCL_ERROR;
    }
    int error = sync_directory_entries(native(argv[1]));
    return error == 0 ? TCL_OK : posix_error(interp, argv[1], error);
}

// emptyTree dir: see the head of this file.
int empty_tree_command(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
    if (!words(interp, argc, 2, "emptyTree dir")) {
        return TCL_ERROR;
    }
    std::string where;
    int error = empty_marked_tree(interp, native(argv[1]), &where);
    if (error != 0) {
        Tcl_DString shown;
        Tcl_ExternalToUtfDString(nullptr, where.c_str(), -1, &shown);
        posix_error(interp, Tcl_DStringValue(&shown), error);
        Tcl_DStringFree(&shown);
        return TCL_ERROR;
    }
    return TCL_OK;
}

// startTreeRemoval dir: see the head of this file.
int start_tree_removal(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
    if (!words(interp, argc, 2, "startTreeRemoval dir")) {
        return TCL_ERROR;
    }
    int error = start_removal(native(argv[1]));
    return error == 0 ? TCL_OK : posix_error(interp, argv[1], error);
}

// treeRemoval dir: see the head of this file.
int tree_removal(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
    if (!words(interp, argc, 2, "treeRemoval dir")) {
        return TCL_ERROR;
    }
    RemovalState state;
    if (!removal_state(native(argv[1]), &state)) {
        return TCL_OK;
    }
    const char* word = !state.over ? "running" : state.error == 0 ? "done" : "failed";
    Tcl_Obj* result = Tcl_NewListObj(0, nullptr);
    Tcl_ListObjAppendElement(interp, result, Tcl_NewStringObj(word, -1));
    Tcl_ListObjAppendElement(interp, result,
                             Tcl_NewWideIntObj(static_cast<Tcl_WideInt>(state.removed)));
    if (state.over && state.error != 0) {
        Tcl_Obj* reason = script_name(state.where);
        Tcl_AppendStringsToObj(reason, ": ", std::strerror(state.error), nullptr);
        Tcl_ListObjAppendElement(interp, result, reason);
    }
    Tcl_SetObjResult(interp, result);
    return TCL_OK;
}

// undeletableReason dir: see the head of this file.
int undeletable_reason_command(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
    if (!words(interp, argc, 2, "undeletableReason dir")) {
        return TCL_ERROR;
    }
    Tcl_SetObjResult(interp, script_name(undeletable_reason(native(argv[1]))));
    return TCL_OK;
}

// spaceFor dir directories source ...: see the head of this file.
int space_for(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
    int directories;
    if (argc < 3 || Tcl_GetInt(interp, argv[2], &directories) != TCL_OK) {
        Tcl_SetObjResult(interp, Tcl_NewStringObj(
            "wrong # args: should be \"spaceFor dir directories ?source ...?\"", -1));
        return TCL_ERROR;
    }
    struct statvfs room;
    if (statvfs(native(argv[1]).c_str(), &room) != 0) {
        return posix_error(interp, argv[1], errno);
    }
    off_t block = room.f_frsize > 0 ? static_cast<off_t>(room.f_frsize) : 4096;
    unsigned long long need = static_cast<unsigned long long>(directories) * block;
    // The sources are the distribution's names, mostly relative: taken as
    // they stand, not normalised (which reads every link of every
    // component, some ten system calls a source).
    for (int i = 3; i < argc; ++i) {
        if (int error = tree_bytes(external(argv[i]), block, &need)) {
            return posix_error(interp, argv[i], error);
        }
    }
    Tcl_Obj* result = Tcl_NewListObj(0, nullptr);
    Tcl_ListObjAppendElement(interp, result, Tcl_NewWideIntObj(static_cast<Tcl_WideInt>(need)));
    Tcl_ListObjAppendElement(interp, result, Tcl_NewWideIntObj(
        static_cast<Tcl_WideInt>(room.f_bavail) * static_cast<Tcl_WideInt>(room.f_frsize)));
    Tcl_SetObjResult(interp, result);
    return TCL_OK;
}

// One command of this file, and what it answers for a path that is not on
// the disk (the program's built-in tree, which has no native form): a
// question answers as for a path where nothing is, a change fails as on a
// read-only file system. Only the disk's paths reach the system calls.
struct TreeCommand {
    const char* name;       // the command's name
    Tcl_CmdProc* proc;      // what it does
    const char* elsewhere;  // its result for a path not on the disk, or
                            // nullptr: it fails with EROFS
    int places = -1;        // how many of its first words name places
                            // that it may change (-1: all of them)
};

const TreeCommand tree_commands[] = {
    {"freeSibling", free_sibling_command, nullptr},
    {"makeMarkedTree", make_marked_tree, nullptr},
    {"markTree", mark_tree, nullptr},
    {"unmarkTree", unmark_tree, nullptr},
    {"dropEmptyTree", drop_empty_tree_command, nullptr},
    {"treeMark", tree_mark, ""},
    {"treesBeside", trees_beside, ""},
    {"lockTree", lock_tree_command, nullptr},
    {"heldTree", held_tree, "0"},
    {"unlockTrees", unlock_trees_command, nullptr},
    {"renameTree", rename_tree, nullptr},
    {"moveTree", move_tree_command, nullptr},
    {"swapTrees", swap_trees_command, nullptr},
    // Only the first word: the second is a script.
    {"syncTree", sync_tree, nullptr, 1},
    {"syncDirectory", sync_directory, nullptr},
    {"emptyTree", empty_tree_command, nullptr},
    {"startTreeRemoval", start_tree_removal, nullptr},
    {"treeRemoval", tree_removal, ""},
    {"undeletableReason", undeletable_reason_command, "read-only file system"},
    // Only the first word: the sources are only looked at.
    {"spaceFor", space_for, nullptr, 1},
};

// Whether the word, taken as a path, is one of the disk's. Words that are
// no paths (a role, a number) are relative names, which are.
bool on_disk(const char* word) {
    Tcl_Obj* path = Tcl_NewStringObj(word, -1);
    Tcl_IncrRefCount(path);
    const Tcl_Filesystem* system = Tcl_FSGetFileSystemForPath(path);
    Tcl_DecrRefCount(path);
    return system == nullptr || std::strcmp(system->typeName, "native") == 0;
}

// Runs the TreeCommand data when every word is on the disk; see above.
int disk_only(ClientData data, Tcl_Interp* interp, int argc, const char* argv[]) {
    const auto* command = static_cast<const TreeCommand*>(data);
    int last = command->places < 0 ? argc - 1 : std::min(argc - 1, command->places);
    for (int i = 1; i <= last; ++i) {
        if (!on_disk(argv[i])) {
            if (command->elsewhere == nullptr) {
                return posix_error(interp, argv[i], EROFS);
            }
            Tcl_SetObjResult(interp, Tcl_NewStringObj(command->elsewhere, -1));
            return TCL_OK;
        }
    }
    return command->proc(nullptr, interp, argc, argv);
}

}  // namespace

void register_tree_commands(Tcl& tcl) {
    for (const TreeCommand& command : tree_commands) {
        tcl.create_command(command.name, disk_only,
                           const_cast<TreeCommand*>(&command), nullptr);
    }
}
