// list_parts.cc: a long list of the setup script taken a part at a time.
//
//	listPart list start count
//
// Returns a list of two: where the next part starts ("" when list has no
// more elements), and the next count elements of list from start, as
// lindex gives them. start is 0 for the first part, then what the last
// call returned. The first call checks the whole list, so a list that is
// not well formed fails there with Tcl's own error, as llength would.
//
// A list in Tcl's own form holds a record for every element, some 120
// bytes each, for as long as the value lives; an installation list of a
// million files is a list of that value's. This command reads the
// elements out of the value's text, where the parts taken stay only as
// long as the script keeps them: the text is all that remains.
#include "list_parts.h"

#include <tclInt.h>

#include <string>

namespace {

// The elements of a list's text, one after the other, as Tcl's list
// parser finds them.
class Elements {
public:
    Elements(const char* text, int length) : at_(text), end_(text + length) {}

    // Finds the next element: true with its text in *element and *size
    // (and *literal when it needs no collapsing of backslashes), false at
    // the end; TCL_ERROR in *status, with Tcl's message in interp, when
    // the text is no list.
    bool next(Tcl_Interp* interp, const char** element, int* size, int* literal,
              int* status) {
        const char* after = nullptr;
        *status = TclFindElement(interp, at_, static_cast<int>(end_ - at_), element,
                                 &after, size, literal);
        if (*status != TCL_OK || *element >= end_) {
            return false;
        }
        at_ = after;
        return true;
    }
    const char* at() const { return at_; }

private:
    const char* at_;   // where the rest begins
    const char* end_;  // the end of the text
};

int list_part(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    if (objc != 4) {
        Tcl_WrongNumArgs(interp, 1, objv, "list start count");
        return TCL_ERROR;
    }
    int length = 0;
    const char* text = Tcl_GetStringFromObj(objv[1], &length);
    int start = 0;
    int count = 0;
    if (Tcl_GetIntFromObj(interp, objv[2], &start) != TCL_OK ||
        Tcl_GetIntFromObj(interp, objv[3], &count) != TCL_OK) {
        return TCL_ERROR;
    }
    if (start < 0 || start > length) {
        Tcl_SetObjResult(interp, Tcl_ObjPrintf("bad start \"%d\": not in the list", start));
        return TCL_ERROR;
    }
    const char* element = nullptr;
    int size = 0;
    int literal = 0;
    int status = TCL_OK;
    if (start == 0) {
        Elements check(text, length);
        while (check.next(interp, &element, &size, &literal, &status)) {
        }
        if (status != TCL_OK) {
            return status;
        }
    }
    Elements rest(text + start, length - start);
    Tcl_Obj* part = Tcl_NewListObj(0, nullptr);
    std::string collapsed;
    for (int taken = 0; taken < count &&
                        rest.next(interp, &element, &size, &literal, &status);
         ++taken) {
        Tcl_Obj* value = nullptr;
        if (literal) {
            value = Tcl_NewStringObj(element, size);
        } else {
            collapsed.resize(static_cast<std::size_t>(size) + 1);
            value = Tcl_NewStringObj(collapsed.data(),
                                     TclCopyAndCollapse(size, element, &collapsed[0]));
        }
        Tcl_ListObjAppendElement(nullptr, part, value);
    }
    if (status != TCL_OK) {
        Tcl_DecrRefCount(part);
        return status;
    }
    // Whether an element follows, without taking it.
    Elements ahead = rest;
    Tcl_Obj* next = ahead.next(interp, &element, &size, &literal, &status)
                        ? Tcl_NewIntObj(static_cast<int>(rest.at() - text))
                        : Tcl_NewObj();
    Tcl_Obj* result[2] = {next, part};
    Tcl_SetObjResult(interp, Tcl_NewListObj(2, result));
    return TCL_OK;
}

}  // namespace

void register_list_parts(Tcl& tcl) {
    Tcl_CreateObjCommand(tcl.interp(), "listPart", list_part, nullptr, nullptr);
}
