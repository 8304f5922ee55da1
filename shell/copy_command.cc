// copy_command.cc: the Tcl command copyRegularFiles.
//
//	copyRegularFiles directory ?source ...?
//
// Copies the sources, in order, into directory under their own last name
// component, as "file copy -force" does one after the other, as long as
// they are regular files (not followed through links). It stops at the
// first source that fails or that is something else, and returns a list:
// the number of sources copied, then "done" (all were), "failed" (the next
// one could not be copied; the third element says why) or "other" (the
// next one is not a regular file, or a name the command leaves to Tcl's
// file commands, such as one starting with "~"). The copying happens in
// the program itself: no child process, none left behind.
#include "copy_command.h"

#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "file_copy.h"

namespace {

// The native form of the file name name (tilde expanded, in the system
// encoding) into *native, which the caller frees. Returns false, with an
// error message in *reason, when it has none.
bool native_name(Tcl_Interp* interp, const char* name, Tcl_DString* native,
                 std::string* reason) {
    Tcl_DString translated;
    if (Tcl_TranslateFileName(interp, name, &translated) == nullptr) {
        *reason = Tcl_GetStringResult(interp);
        Tcl_ResetResult(interp);
        return false;
    }
    // The translated name is still UTF-8; the file system wants the system
    // encoding, as Tcl's own file commands give it.
    Tcl_UtfToExternalDString(nullptr, Tcl_DStringValue(&translated),
                             Tcl_DStringLength(&translated), native);
    Tcl_DStringFree(&translated);
    return true;
}

// The last name component of the native path path ("" for none).
std::string tail(const std::string& path) {
    std::size_t end = path.find_last_not_of('/');
    if (end == std::string::npos) {
        return std::string();
    }
    std::size_t slash = path.rfind('/', end);
    std::size_t start = slash == std::string::npos ? 0 : slash + 1;
    return path.substr(start, end + 1 - start);
}

// Sets the command's result: count, status and message.
int outcome(Tcl_Interp* interp, int count, const char* status,
            const std::string& message) {
    Tcl_Obj* words[3] = {Tcl_NewIntObj(count), Tcl_NewStringObj(status, -1),
                         Tcl_NewStringObj(message.data(), message.size())};
    Tcl_SetObjResult(interp, Tcl_NewListObj(3, words));
    return TCL_OK;
}

// Copies one source into directory; returns "done", "failed" or "other".
const char* copy_one(Tcl_Interp* interp, const std::string& directory,
                     const char* source, std::string* message) {
    if (source[0] == '~') {
        return "other";
    }
    Tcl_DString native;
    if (!native_name(interp, source, &native, message)) {
        return "failed";
    }
    std::string path(Tcl_DStringValue(&native), Tcl_DStringLength(&native));
    Tcl_DStringFree(&native);
    struct stat about;
    if (lstat(path.c_str(), &about) != 0) {
        *message = std::string("error copying \"") + source +
                   "\": " + Tcl_ErrnoMsg(errno);
        return "failed";
    }
    if (!S_ISREG(about.st_mode)) {
        return "other";
    }
    std::string target = directory + "/" + tail(path);
    return copy_regular_file(path.c_str(), about, target.c_str(), message) == 0
               ? "done"
               : "failed";
}

// The command procedure: see the head of this file.
int copy_regular_files(ClientData, Tcl_Interp* interp, int argc,
                       const char* argv[]) {
    if (argc < 2) {
        Tcl_SetResult(interp,
                      const_cast<char*>("wrong # args: should be "
                                        "\"copyRegularFiles directory ?source ...?\""),
                      TCL_STATIC);
        return TCL_ERROR;
    }
    std::string message;
    Tcl_DString native;
    if (!native_name(interp, argv[1], &native, &message)) {
        return outcome(interp, 0, "failed", message);
    }
    std::string directory(Tcl_DStringValue(&native), Tcl_DStringLength(&native));
    Tcl_DStringFree(&native);
    for (int i = 2; i < argc; ++i) {
        const char* status = copy_one(interp, directory, argv[i], &message);
        if (status[0] != 'd') {
            return outcome(interp, i - 2, status, message);
        }
    }
    return outcome(interp, argc - 2, "done", std::string());
}

}  // namespace

void register_copy_command(Tcl& tcl) {
    tcl.create_command("copyRegularFiles", copy_regular_files, nullptr, nullptr);
}
