// command_words.cc: names, errors and word counts of the commands done in
// the program (see command_words.h).
#include "command_words.h"

#include <cerrno>

// The path object owns the converted string, so it is copied into result before the reference is
// dropped.
std::string native(const char* name) {
    Tcl_Obj* path = Tcl_NewStringObj(name, -1);
    Tcl_IncrRefCount(path);
    const char* converted = static_cast<const char*>(Tcl_FSGetNativePath(path));
    // A std::string cannot be built from a null pointer, so a failed conversion becomes "".
    std::string result = converted != nullptr ? converted : "";
    Tcl_DecrRefCount(path);
    return result;
}

// Unlike native, this leaves a leading "~" as it is.
std::string external(const char* text) {
    Tcl_DString converted;
    Tcl_UtfToExternalDString(nullptr, text, -1, &converted);
    std::string result(Tcl_DStringValue(&converted), Tcl_DStringLength(&converted));
    Tcl_DStringFree(&converted);
    return result;
}

// The new object has no references yet: the caller must take one or hand it on, as path_result
// does.
Tcl_Obj* script_name(const std::string& name) {
    Tcl_DString text;
    Tcl_ExternalToUtfDString(nullptr, name.data(), static_cast<int>(name.size()), &text);
    Tcl_Obj* result = Tcl_NewStringObj(Tcl_DStringValue(&text), Tcl_DStringLength(&text));
    Tcl_DStringFree(&text);
    return result;
}

// "/a/b" gives "b", a name without a slash gives itself, and "/a/b/" gives "".
std::string tail_of(const std::string& path) {
    std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string parent_of(const std::string& path) {
    std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    // The root keeps its slash: "/a" gives "/", while "/a/b" gives "/a".
    return slash == 0 ? "/" : path.substr(0, slash);
}

int posix_error(Tcl_Interp* interp, const char* what, int error) {
    // Tcl_PosixError reads errno, so it must be set first; it also sets the script's errorCode.
    errno = error;
    Tcl_SetObjResult(interp, Tcl_ObjPrintf("error on \"%s\": %s", what,
                                           Tcl_PosixError(interp)));
    return TCL_ERROR;
}

bool words(Tcl_Interp* interp, int argc, int wanted, const char* usage) {
    if (argc == wanted) {
        return true;
    }
    Tcl_SetObjResult(interp, Tcl_ObjPrintf("wrong # args: should be \"%s\"", usage));
    return false;
}

int path_result(Tcl_Interp* interp, const std::string& path) {
    Tcl_SetObjResult(interp, script_name(path));
    return TCL_OK;
}
