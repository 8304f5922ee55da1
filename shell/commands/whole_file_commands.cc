// whole_file_commands.cc: the setup script's commands that write the
// user's own files, in the home directory, whole or not at all: each is
// written beside its target, synced and renamed into place, the
// directory synced (see durable_file.h). A target that is a symbolic link
// stays one: the file it names is replaced, keeping its owner, group and
// permission bits; where they cannot be kept, it is written in place. A
// new file in a directory of another user's (a run as root with a user's
// HOME) is that user's.
//
//	writeWhole path text
//		Writes text (in the system encoding, as a channel would) to the
//		file path. A new file gets the permission bits 0666 less the
//		umask. When the file cannot be begun (as when an open fails),
//		the error code is {SETUP OPEN POSIX ...} and the message Tcl's
//		"couldn't open"; a later failure is a POSIX error, and the file
//		is as it was (unless written in place).
//	copyWhole source target
//		Copies the regular file source to the file target, with the
//		source's times and, for a new file, its permission bits less the
//		umask.
//	makeHomeDirectory path
//		Makes the directory path, whose parent exists, with the
//		permission bits 0777 less the umask, owned as a new file there
//		is (see own_as_directory).
//	removeStaleDrafts path
//		Removes the drafts beside path that stopped runs left (only
//		names setup gives, and only where their writer is gone).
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
    if (int error = begin_home_file(native(argv[1]), 0666, &draft)) {
        return open_error(interp, argv[1], error);
    }
    int error = write_all(draft.fd, external(argv[2]));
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
    int error = begin_home_file(native(argv[2]), new_file_bits(about.st_mode), &draft);
    if (error == 0) {
        error = copy_data(in, draft.fd, true);
    }
    const struct timespec times[2] = {about.st_atim, about.st_mtim};
    if (error == 0 && futimens(draft.fd, times) != 0 && !status_not_stored(errno)) {
        error = errno;
    }
    close(in);
    return complete(interp, argv[2], &draft, error);
}

// makeHomeDirectory path: see the head of this file.
int make_home_directory(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
    if (!words(interp, argc, 2, "makeHomeDirectory path")) {
        return TCL_ERROR;
    }
    std::string path = native(argv[1]);
    if (path.empty() || mkdir(path.c_str(), 0777) != 0) {
        return posix_error(interp, argv[1], path.empty() ? ENOENT : errno);
    }
    int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    int error = fd < 0 ? errno : own_as_directory(fd, parent_of(path));
    if (fd >= 0) {
        close(fd);
    }
    return error == 0 ? TCL_OK : posix_error(interp, argv[1], error);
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
    tcl.create_command("makeHomeDirectory", make_home_directory, nullptr, nullptr);
    tcl.create_command("removeStaleDrafts", remove_stale_drafts_command, nullptr, nullptr);
}
