// statics.cc: the binding layer's objects of static storage.
//
// They live in one unit so that their order of construction is fixed:
// the interpreter handle first, since later objects consult it.
#include "Tcl.h"

Tcl Tcl::instance_;
