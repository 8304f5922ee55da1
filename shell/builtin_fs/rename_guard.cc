// rename_guard.cc: "file rename" refuses to move anything out of the
// built-in tree.
//
// Tcl renames across file systems by copying, then deleting the original:
// out of a read-only tree the copy would be made before the deletion
// fails. The guard wraps Tcl's own command and refuses such a rename
// before anything happens.
#include "rename_guard.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "encoding_files.h"

namespace {

// Tcl's own "file rename", which the guard calls.
struct RenameCommand {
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
    const auto* original = static_cast<const RenameCommand*>(data);
    return original->proc(original->data, interp, objc, objv);
}

// forget_rename: runs when the command goes: Tcl's own clean-up, then
// the record's release.
void forget_rename(ClientData data) {
    auto* original = static_cast<RenameCommand*>(data);
    if (original->delete_proc != nullptr) {
        original->delete_proc(original->delete_data);
    }
    Tcl_Free(reinterpret_cast<char*>(original));
}

}  // namespace

void guard_renames_out_of_tree(Tcl_Interp* interp) {
    const char* name = "::tcl::file::rename";
    Tcl_CmdInfo info;
    if (Tcl_GetCommandInfo(interp, name, &info) == 0 || info.objProc == nullptr) {
        return;  // not this Tcl's "file rename"; nothing to guard
    }
    auto* original = reinterpret_cast<RenameCommand*>(Tcl_Alloc(sizeof(RenameCommand)));
    *original = RenameCommand{info.objProc, info.objClientData, info.deleteProc,
                              info.deleteData};
    info.objProc = guarded_rename;
    info.objClientData = original;
    info.deleteProc = forget_rename;
    info.deleteData = original;
    Tcl_SetCommandInfo(interp, name, &info);
}
