// whole_file_commands.cc: the setup script's commands that write the
// user's own files, in the home directory, whole or not at all: each is
// written beside its target, synced and renamed into place, the
// directory synced (see durable_file.h). A target that is a symbolic link
// stays one: the file it names is replaced, keeping its permission bits.
//
//	writeWhole path text
//		Writes text (in the system encoding, as a channel would) to the
//		file path. A new file gets the permission bits 0666 less the
//		umask. When the file cannot be begun (as when an open fails),
//		the error code is {SETUP OPEN POSIX ...} and the message Tcl's
//		"couldn't open"; a later failure is a POSIX error, and the file
//		is as it was.
//	copyWhole source target
//		Copies the regular file source to the file target, with the
//		source's times and, for a new file, its permission bits.
//	removeStaleDrafts path
//		Removes the drafts beside path that a stopped run left (only
//		names setup gives, and none that another run is writing).
#include "whole_file_commands.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "command_words.h"
#include "durable_file.h"
#include "file_copy.h"
#include "tclbind/Tcl.h"

namespace {

// Leaves the error for a failure to begin writing path, as Tcl's open
// words it, with the error code {SETUP OPEN POSIX ...}; returns TCL_ERROR.
int open_error(Tcl_Interp* interp, const char* path, int error) {
    errno = error;
    const char* reason = Tcl_PosixError(interp);
    Tcl_SetObjResult(interp, Tcl_ObjPrintf("couldn't open \"%s\": %s", path, reason));
    Tcl_SetObjErrorCode(interp, Tcl_ObjPrintf("SETUP OPEN POSIX %s {%s}", Tcl_ErrnoId(), reason));
    return TCL_ERROR;
}

// Begins a draft of the file that a write to the native path reaches.
// Returns 0 or errno.
int begin_home_draft(const std::string& path, mode_t mode, Draft* draft) {
    if (path.empty()) {
        return ENOENT;
    }
    std::string target;
    int error = followed_target(path, &target);
    return error != 0 ? error : begin_draft(target, own_draft_name(target), mode, draft);
}

// The permission bits a replaced regular file had, kept by its new
// version; where none was, fresh ones, fresh. Returns 0 or errno.
int keep_mode(const Draft& draft, mode_t fresh) {
    mode_t mode = draft.replaces && S_ISREG(draft.replaced.st_mode)
                      ? draft.replaced.st_mode & 07777
                      : fresh;
    return fchmod(draft.fd, mode) == 0 ? 0 : errno;
}

// Puts the draft in place, durably, when error is 0 (nothing failed
// while it was written), else gives it up; leaves the command's result
// for path.
int complete(Tcl_Interp* interp, const char* path, Draft* draft, int error) {
    if (error != 0) {
        drop_draft(draft);
    } else {
        error = finish_draft(draft, true);
    }
    return error == 0 ? TCL_OK : posix_error(interp, path, error);
}

// writeWhole path text: see the head of this file.
int write_whole(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
    if (!words(interp, argc, 3, "writeWhole path text")) {
        return TCL_ERROR;
    }
    Draft draft;
    if (int error = begin_home_draft(native(argv[1]), 0666, &draft)) {
        return open_error(interp, argv[1], error);
    }
    struct stat made;
    int error = fstat(draft.fd, &made) == 0 ? 0 : errno;
    if (error == 0) {
        error = keep_mode(draft, made.st_mode & 07777);
    }
    if (error == 0) {
        error = write_all(draft.fd, external(argv[2]));
    }
    return complete(interp, argv[1], &draft, error);
}

// copyWhole source target: see the head of this file.
int copy_whole(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
    if (!words(interp, argc, 3, "copyWhole source target")) {
        return TCL_ERROR;
    }
    int in = open(native(argv[1]).c_str(), O_RDONLY | O_CLOEXEC);
    struct stat about;
    if (in < 0 || fstat(in, &about) != 0 || !S_ISREG(about.st_mode)) {
        int error = in < 0 ? errno : EINVAL;
        if (in >= 0) {
            close(in);
        }
        return posix_error(interp, argv[1], error);
    }
    Draft draft;
    int error = begin_home_draft(native(argv[2]), 0600, &draft);
    if (error == 0) {
        error = copy_data(in, draft.fd, true);
    }
    if (error == 0) {
        error = keep_mode(draft, about.st_mode & 07777);
    }
    const struct timespec times[2] = {about.st_atim, about.st_mtim};
    if (error == 0 && futimens(draft.fd, times) != 0) {
        error = errno;
    }
    close(in);
    return complete(interp, argv[2], &draft, error);
}

// removeStaleDrafts path: see the head of this file.
int remove_stale_drafts_command(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
    if (!words(interp, argc, 2, "removeStaleDrafts path")) {
        return TCL_ERROR;
    }
    std::string path = native(argv[1]);
    int error = path.empty() ? ENOENT : remove_stale_drafts(path);
    return error == 0 ? TCL_OK : posix_error(interp, argv[1], error);
}

}  // namespace

void register_whole_file_commands(Tcl& tcl) {
    tcl.create_command("writeWhole", write_whole, nullptr, nullptr);
    tcl.create_command("copyWhole", copy_whole, nullptr, nullptr);
    tcl.create_command("removeStaleDrafts", remove_stale_drafts_command, nullptr, nullptr);
}
