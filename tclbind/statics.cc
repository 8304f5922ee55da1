// statics.cc: the binding layer's objects of static storage.
//
// They live in one unit so that their order of construction is fixed:
// the interpreter handle first, since the command objects consult it.
#include "Tcl.h"
#include "TclObject.h"

Tcl Tcl::instance_;
DeleteCommand cmd_delete;
CreateCommand cmd_create;
