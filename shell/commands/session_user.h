// session_user.h: the command sessionUser of the setup script.
#pragma once

class Tcl;

// Registers the Tcl command "sessionUser": whose desktop session setup
// serves when it runs as root for another user, as {uid gid name home};
// "" when setup runs as another user than root, or as root for root.
// Through sudo that is the user sudo names (SUDO_UID, SUDO_GID), else the
// owner of HOME; the home is HOME where that user owns it (sudo -E), else
// the user's home in the user database. An error when the database has no
// such user.
void register_session_user(Tcl& tcl);
