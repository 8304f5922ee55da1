// session_user.cc: whose desktop session setup serves when it runs as
// root.
//
// A user who installs into a shared directory runs setup through sudo,
// from their own session: root's process with the user's display, and
// HOME the user's with sudo -E. A program of that session, such as the
// web browser that shows the guide, must then run as that user, with the
// user's home and groups: run as root it writes root's files into the
// user's home, and today's browsers refuse to run so at all.
#include "session_user.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "command_words.h"
#include "tclbind/Tcl.h"

namespace {

// A user id or group id given as a variable's decimal digits; false when
// the variable is unset or holds anything else.
bool id_variable(const char* name, unsigned long& id) {
    const char* text = std::getenv(name);
    if (text == nullptr || *text < '0' || *text > '9') {
        return false;
    }
    char* end = nullptr;
    errno = 0;
    id = std::strtoul(text, &end, 10);
    return errno == 0 && *end == '\0' && id == static_cast<uid_t>(id);
}

// The user database's entry of uid, its texts in storage; false when
// there is none.
bool account(uid_t uid, passwd& entry, std::vector<char>& storage) {
    long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
    storage.resize(suggested > 0 ? static_cast<std::size_t>(suggested) : 4096);
    for (;;) {
        passwd* found = nullptr;
        int error = getpwuid_r(uid, &entry, storage.data(), storage.size(), &found);
        if (error != ERANGE) {
            return error == 0 && found != nullptr;
        }
        storage.resize(storage.size() * 2);
    }
}

// sessionUser: see session_user.h.
int session_user(ClientData, Tcl_Interp* interp, int argc, const char*[]) {
    if (!words(interp, argc, 1, "sessionUser")) {
        return TCL_ERROR;
    }
    if (geteuid() != 0) {
        return TCL_OK;
    }
    const char* home = std::getenv("HOME");
    struct stat home_status;
    bool home_known = home != nullptr && *home != '\0' &&
                      stat(home, &home_status) == 0 && S_ISDIR(home_status.st_mode);
    unsigned long uid = 0;
    unsigned long gid = 0;
    bool sudo = id_variable("SUDO_UID", uid) && uid != 0;
    if (!sudo) {
        if (!home_known || home_status.st_uid == 0) {
            return TCL_OK;  // root for itself
        }
        uid = home_status.st_uid;
    }
    passwd entry;
    std::vector<char> storage;
    if (!account(static_cast<uid_t>(uid), entry, storage)) {
        Tcl_SetObjResult(interp, Tcl_ObjPrintf("no user with the id %lu", uid));
        return TCL_ERROR;
    }
    if (!sudo || !id_variable("SUDO_GID", gid)) {
        gid = entry.pw_gid;
    }
    std::string session_home = home_known && home_status.st_uid == uid
                                   ? std::string(home)
                                   : std::string(entry.pw_dir);
    Tcl_Obj* fields[] = {Tcl_NewWideIntObj(static_cast<Tcl_WideInt>(uid)),
                         Tcl_NewWideIntObj(static_cast<Tcl_WideInt>(gid)),
                         script_name(entry.pw_name), script_name(session_home)};
    Tcl_SetObjResult(interp, Tcl_NewListObj(4, fields));
    return TCL_OK;
}

}  // namespace

void register_session_user(Tcl& tcl) {
    tcl.create_command("sessionUser", session_user, nullptr, nullptr);
}
