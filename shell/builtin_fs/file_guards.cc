// file_guards.cc: "file rename" and "file tempfile" refuse what Tcl would
// do on the disk for a path of the built-in tree.
//
// Tcl renames across file systems by copying, then deleting the original:
// out of a read-only tree the copy would be made before the deletion
// fails. It makes a temporary file only on the native file system, and
// takes the system's temporary directory for a directory of another. Each
// guard wraps Tcl's own command and refuses such a call before anything
// happens.
#include "file_guards.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "encoding_files.h"

namespace {

// Tcl's own command, which a guard calls.
struct OriginalCommand {
    Tcl_ObjCmdProc* proc;
    ClientData data;
    Tcl_CmdDeleteProc* delete_proc;
    ClientData delete_data;
};

// rename_target: the path that source would get from "file rename ...
// target": target/<tail of source> when target is a directory or there
// are several sources, else target itself. A new object.
Tcl_Obj* rename_target(Tcl_Obj* source, Tcl_Obj* target, bool several) {
    Tcl_StatBuf buffer;
    if (!several && (Tcl_FSStat(target, &buffer) != 0 || !S_ISDIR(buffer.st_mode))) {
        return Tcl_DuplicateObj(target);
    }
    Tcl_Obj* parts = Tcl_FSSplitPath(source, nullptr);
    Tcl_IncrRefCount(parts);
    int count = 0;
    Tcl_ListObjLength(nullptr, parts, &count);
    Tcl_Obj* tail = nullptr;
    Tcl_ListObjIndex(nullptr, parts, count - 1, &tail);
    Tcl_Obj* joined = Tcl_FSJoinToPath(target, 1, &tail);
    Tcl_DecrRefCount(parts);
    return joined;
}

// guarded_rename: "file rename ?-force? ?--? source ... target". Refuses
// it, changing nothing, when a source exists in the tree; else runs Tcl's
// own, which also reports bad options and arguments.
int guarded_rename(ClientData data, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    int first = 1;
    while (first < objc && Tcl_GetString(objv[first])[0] == '-') {
        if (std::strcmp(Tcl_GetString(objv[first++]), "--") == 0) {
            break;
        }
    }
    for (int i = first; i < objc - 1; ++i) {
        if (builtin_tree_holds(objv[i])) {
            Tcl_Obj* target = rename_target(objv[i], objv[objc - 1], objc - first > 2);
            Tcl_IncrRefCount(target);
            errno = EROFS;
            Tcl_SetObjResult(interp, Tcl_ObjPrintf("error renaming \"%s\" to \"%s\": %s",
                                                   Tcl_GetString(objv[i]), Tcl_GetString(target),
                                                   Tcl_PosixError(interp)));
            Tcl_DecrRefCount(target);
            return TCL_ERROR;
        }
    }
    const auto* original = static_cast<const OriginalCommand*>(data);
    return original->proc(original->data, interp, objc, objv);
}

// tempfile_directory: the directory in which "file tempfile var template"
// would create its file, as Tcl takes it from the template (its dirname,
// when it holds a "/"); null when Tcl takes the system's temporary
// directory. A new object.
Tcl_Obj* tempfile_directory(Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    if (objc != 3 || std::strchr(Tcl_GetString(objv[2]), '/') == nullptr) {
        return nullptr;
    }
    Tcl_Obj* words[] = {Tcl_NewStringObj("::tcl::file::dirname", -1), objv[2]};
    Tcl_IncrRefCount(words[0]);
    int code = Tcl_EvalObjv(interp, 2, words, TCL_EVAL_GLOBAL);
    Tcl_DecrRefCount(words[0]);
    if (code != TCL_OK) {
        return nullptr;
    }
    Tcl_Obj* directory = Tcl_GetObjResult(interp);
    Tcl_IncrRefCount(directory);
    Tcl_ResetResult(interp);
    return directory;
}

// guarded_tempfile: "file tempfile ?var? ?template?". Refuses it, creating
// nothing and setting no variable, when the template's directory is in
// the tree; else runs Tcl's own, which also reports bad arguments.
int guarded_tempfile(ClientData data, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    Tcl_Obj* directory = tempfile_directory(interp, objc, objv);
    if (directory != nullptr) {
        int reason = builtin_tree_create_errno(directory);
        Tcl_DecrRefCount(directory);
        if (reason != 0) {
            errno = reason;
            Tcl_SetObjResult(interp, Tcl_ObjPrintf("can't create temporary file: %s",
                                                   Tcl_PosixError(interp)));
            return TCL_ERROR;
        }
    }
    const auto* original = static_cast<const OriginalCommand*>(data);
    return original->proc(original->data, interp, objc, objv);
}

// forget_original: runs when a guarded command goes: Tcl's own clean-up,
// then the record's release.
void forget_original(ClientData data) {
    auto* original = static_cast<OriginalCommand*>(data);
    if (original->delete_proc != nullptr) {
        original->delete_proc(original->delete_data);
    }
    Tcl_Free(reinterpret_cast<char*>(original));
}

// guard: puts guard_proc in the place of the command name, which then
// calls with the record of the original. A command that is missing or has
// no object procedure (not this Tcl's) is left alone.
void guard(Tcl_Interp* interp, const char* name, Tcl_ObjCmdProc* guard_proc) {
    Tcl_CmdInfo info;
    if (Tcl_GetCommandInfo(interp, name, &info) == 0 || info.objProc == nullptr) {
        return;
    }
    auto* original = reinterpret_cast<OriginalCommand*>(Tcl_Alloc(sizeof(OriginalCommand)));
    *original = OriginalCommand{info.objProc, info.objClientData, info.deleteProc,
                              info.deleteData};
    info.objProc = guard_proc;
    info.objClientData = original;
    info.deleteProc = forget_original;
    info.deleteData = original;
    Tcl_SetCommandInfo(interp, name, &info);
}

}  // namespace

void guard_file_commands(Tcl_Interp* interp) {
    guard(interp, "::tcl::file::rename", guarded_rename);
    guard(interp, "::tcl::file::tempfile", guarded_tempfile);
}
