// Tests of the interpreter handle: the scratch stack, the error report,
// the fatal exit and the option database operations.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tclbind/Tcl.h"

namespace {

// Offset of the scratch cursor seen by the command "where", in order.
std::string seen;

int where_command(ClientData, Tcl_Interp*, int, const char**) {
    Tcl& tcl = Tcl::instance();
    // buffer() minus the buffer's start: room() tells how far the cursor is.
    seen += std::to_string(Tcl::buffer_size - tcl.room()) + " ";
    return TCL_OK;
}

// "nest <text>": evaluates <text> from the host, as a command procedure would.
int nest_command(ClientData, Tcl_Interp*, int, const char** argv) {
    Tcl::instance().evalc(argv[1]);
    return TCL_OK;
}

class HandleTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { Tcl_FindExecutable(nullptr); }
    void SetUp() override {
        Tcl::init("setup");
        tcl().create_command("where", where_command, nullptr, nullptr);
        tcl().create_command("nest", nest_command, nullptr, nullptr);
        seen.clear();
    }
    void TearDown() override {
        Tcl_DeleteInterp(tcl().interp());
        Tcl::init(nullptr, "setup");  // detached: static objects leave it alone
    }
    static Tcl& tcl() { return Tcl::instance(); }
    std::string get(const char* variable) {
        const char* value = Tcl_GetVar(tcl().interp(), variable, TCL_GLOBAL_ONLY);
        return value != nullptr ? value : "<unset>";
    }
    // A text of exactly <length> characters that runs "where".
    static std::string padded_where(std::size_t length) {
        std::string text = "where;#";
        text.resize(length, 'x');
        return text;
    }
    void record_reports() {
        tcl().evalc("proc tkerror {args} {lappend ::reports $args}");
    }
};

TEST_F(HandleTest, TextsUpTo8190CharactersAreCopiedToTheScratchStack) {
    tcl().evalc(padded_where(8190).c_str());
    // The copy and its NUL lie on the stack: the cursor is behind them.
    EXPECT_EQ(seen, "8191 ");
    EXPECT_EQ(tcl().room(), Tcl::buffer_size);
}

TEST_F(HandleTest, LongerTextsAreCopiedToTheHeap) {
    tcl().evalc(padded_where(8191).c_str());
    EXPECT_EQ(seen, "0 ");
    EXPECT_EQ(tcl().room(), Tcl::buffer_size);
}

TEST_F(HandleTest, NestedEvaluationStacksBehindTheOuterCopy) {
    const std::string outer = "where; nest where; where";
    tcl().evalc(outer.c_str());
    // Inner "where" (6 bytes with NUL) sits right behind the outer copy.
    const std::size_t o = outer.size() + 1;
    EXPECT_EQ(seen, std::to_string(o) + " " + std::to_string(o + 6) + " " +
                        std::to_string(o) + " ");
    EXPECT_EQ(tcl().room(), Tcl::buffer_size);
}

TEST_F(HandleTest, TextsAreEvaluatedAtGlobalLevel) {
    tcl().evalc("proc p {} {set local 1; nest {set g [info level]}}; p");
    EXPECT_EQ(get("g"), "0");
}

TEST_F(HandleTest, ErrorReportPassesTheWholeTextAsOneLiteralArgument) {
    record_reports();
    const char* text =
        "error \"boom\" ;# \"quotes\" {brace [set ::evaluated 1] $dollar \\n \\\\back";
    tcl().evalc(text);
    Tcl_Obj* expected = Tcl_NewListObj(0, nullptr);
    Tcl_Obj* call = Tcl_NewListObj(0, nullptr);
    Tcl_ListObjAppendElement(nullptr, call,
                             Tcl_NewStringObj((std::string("setup: ") + text).c_str(), -1));
    Tcl_ListObjAppendElement(nullptr, expected, call);
    Tcl_IncrRefCount(expected);
    EXPECT_EQ(get("reports"), Tcl_GetString(expected));
    Tcl_DecrRefCount(expected);
    EXPECT_EQ(get("evaluated"), "<unset>");
}

TEST_F(HandleTest, EveryCodeButOkIsReported) {
    record_reports();
    for (const char* text : {"error x", "break", "continue", "return -code 5"}) {
        SCOPED_TRACE(text);
        tcl().evalc("unset -nocomplain reports");
        tcl().evalc(text);
        EXPECT_EQ(get("reports"), std::string("{{setup: ") + text + "}}");
    }
    tcl().evalc("unset -nocomplain reports");
    tcl().evalc("return ok");
    EXPECT_EQ(get("reports"), "<unset>");
}

TEST_F(HandleTest, ReportWithoutTkerrorIsSilentAndTheCallerGoesOn) {
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    tcl().evalc("set before 1; error x; set never 1");
    tcl().evalc("set after 1");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(get("before"), "1");
    EXPECT_EQ(get("never"), "<unset>");
    EXPECT_EQ(get("after"), "1");
}

TEST_F(HandleTest, EvalOfTheBufferAcceptsTextsEndingBelow1024Bytes) {
    std::string text = "set g ok;#";
    text.resize(1022, 'x');
    std::memcpy(tcl().buffer(), text.c_str(), text.size() + 1);
    tcl().eval();
    EXPECT_EQ(get("g"), "ok");
    EXPECT_EQ(tcl().room(), Tcl::buffer_size);
}

using HandleDeathTest = HandleTest;

TEST_F(HandleDeathTest, EvalOfTheBufferBailsOutAt1024Bytes) {
    std::string text = "set g ok;#";
    text.resize(1023, 'x');
    EXPECT_DEATH(
        {
            std::memcpy(tcl().buffer(), text.c_str(), text.size() + 1);
            tcl().eval();
        },
        "^bailing in Tcl::eval\n$");
}

TEST_F(HandleDeathTest, ErrorWritesOneLineAndExitsWith1) {
    EXPECT_EXIT(
        {
            tcl().result("xyz");
            tcl().error("abc");
        },
        testing::ExitedWithCode(1), "^setup: \"abc\": xyz\n$");
}

}  // namespace
