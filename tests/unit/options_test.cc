// Tests of the handle's option database operations against a real Tk.
#include <gtest/gtest.h>

#include <string>

#include "tclbind/Tcl.h"

namespace {

class OptionsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        Tcl_FindExecutable(nullptr);
        Tcl_Interp* interp = Tcl_CreateInterp();
        // Tk's library scripts are not needed here: an empty tkInit keeps
        // Tk_Init from looking for them.
        Tcl_Eval(interp, "proc tkInit {} {}");
        // Named "setup", the main window has the class Setup, so that the
        // handle's patterns "Setup.<name>" apply to it.
        Tcl_SetVar(interp, "argv0", "setup", TCL_GLOBAL_ONLY);
        ASSERT_EQ(Tk_Init(interp), TCL_OK) << Tcl_GetStringResult(interp);
        Tcl::init(interp, "setup");
        Tcl::instance().main_window(Tk_MainWindow(interp));
    }
    static Tcl& tcl() { return Tcl::instance(); }
    std::string option_get(const char* name) {
        std::string script = std::string("option get . ") + name + " {}";
        Tcl_Eval(tcl().interp(), script.c_str());
        return Tcl_GetStringResult(tcl().interp());
    }
};

TEST_F(OptionsTest, PrioritiesPlaceEntriesAroundTheUsersResources) {
    struct Case {
        const char* name;
        int other_priority;  // of a competing "*<name> red" entry
        bool as_default;     // add_default rather than add_option
        const char* expected;
    } cases[] = {
        {"a1", 60, false, "blue"},  // add_option beats userDefault
        {"a2", 62, false, "red"},   // ... but not what lies above 61
        {"d1", 60, true, "red"},    // add_default gives way to userDefault
        {"d2", 40, true, "blue"},   // ... and beats startupFile
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string add = std::string("option add *") + c.name + " red " +
                          std::to_string(c.other_priority);
        Tcl_Eval(tcl().interp(), add.c_str());
        if (c.as_default) {
            tcl().add_default(c.name, "blue");
        } else {
            tcl().add_option(c.name, "blue");
        }
        EXPECT_EQ(option_get(c.name), c.expected);
    }
}

TEST_F(OptionsTest, AttrReadsTheMainWindowsOptionOrNull) {
    tcl().add_option("colour", "green");
    tcl().add_option("blank", "");
    ASSERT_NE(tcl().attr("colour"), nullptr);
    EXPECT_STREQ(tcl().attr("colour"), "green");
    EXPECT_EQ(tcl().attr("blank"), nullptr);
    EXPECT_EQ(tcl().attr("missing"), nullptr);
}

TEST_F(OptionsTest, LongOptionNamesDoNotOverflowTheScratchBuffer) {
    // Longer than the scratch buffer: the pattern is built on the heap
    // (the sanitizer build checks that nothing is written past the buffer).
    // Tk itself cuts option names at 100 characters, so only the entry's
    // effect on a short lookup is checked.
    std::string name(3 * Tcl::buffer_size, 'n');
    tcl().add_option(name.c_str(), "long");
    EXPECT_EQ(tcl().attr(name.c_str()), nullptr);
    EXPECT_EQ(tcl().room(), Tcl::buffer_size);
}

}  // namespace
