// command_test.h: what the tests of the script's commands done in the
// program share: the handle's interpreter, scripts evaluated in it with
// their errors as text, and files written and named as scripts take them.
#pragma once

#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "tclbind/Tcl.h"

class CommandTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { Tcl_FindExecutable(nullptr); }
    static Tcl_Interp* interp() { return Tcl::instance().interp(); }

    // Makes dir, a new directory below /tmp, and the interpreter with the
    // commands that register_commands adds.
    void begin(void (*register_commands)(Tcl&)) {
        char name[] = "/tmp/command_test.XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        dir = name;
        Tcl::init("setup");
        register_commands(Tcl::instance());
    }
    // Deletes the interpreter and dir with whatever a test left in it,
    // read-only or immutable.
    void end() {
        Tcl_DeleteInterp(interp());
        Tcl::init(nullptr, "setup");
        std::system(("chattr -R -i " + dir + " 2>/dev/null; chmod -R u+w " + dir +
                     "; rm -rf " + dir).c_str());
    }

    // The result of script, or "ERROR <errorCode>: <message>".
    static std::string eval(const std::string& script) {
        if (Tcl_EvalEx(interp(), script.c_str(), -1, TCL_EVAL_GLOBAL) != TCL_OK) {
            return std::string("ERROR ") +
                   Tcl_GetString(Tcl_GetVar2Ex(interp(), "errorCode", nullptr, TCL_GLOBAL_ONLY)) +
                   ": " + Tcl_GetStringResult(interp());
        }
        return Tcl_GetStringResult(interp());
    }
    // The Tcl form of a path (braced: test paths hold no braces).
    static std::string q(const std::string& path) { return "{" + path + "}"; }
    static void write(const std::string& path, const std::string& text) {
        std::ofstream(path) << text;
    }

    std::string dir;  // the test's own directory
};
