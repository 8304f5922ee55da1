// Tests of listPart: a list walked a part at a time gives exactly the
// elements that Tcl's own list commands give, and fails as they do.
#include "command_test.h"

#include "list_parts.h"

namespace {

class ListPartTest : public CommandTest {
protected:
    void SetUp() override {
        begin(register_list_parts);
        // walk list size: the list's elements, gathered from its parts of
        // size, or the error of a part.
        eval(R"(proc walk {list size} {
            set all {}
            set next 0
            while {$next ne ""} {
                lassign [listPart $list $next $size] next part
                lappend all {*}$part
            }
            return $all
        })");
    }
    void TearDown() override { end(); }
};

// Awkward lists, each walked in parts of 1, 2 and 100 elements: the same
// elements as lrange gives, in the same order.
TEST_F(ListPartTest, PartsGiveTclsOwnElements) {
    const char* lists[] = {
        "",
        "   \n\t  ",
        "a",
        "a b c",
        "  a\n\tb  ",
        "{} {} x",
        "{a b} {c {d e}} f",
        "\"q u\" {x}",
        "a\\ b c\\{ \\} d\\n",
        "{src/d 1/f 1} {ü ü} \xe2\x82\xac",
        "{{nested {deep}}} {}",
    };
    for (const char* list : lists) {
        eval(std::string("set ::list {") + list + "}");
        std::string expected = eval("lrange $::list 0 end");
        for (const char* size : {"1", "2", "100"}) {
            EXPECT_EQ(eval(std::string("walk $::list ") + size), expected)
                << "list {" << list << "} in parts of " << size;
            EXPECT_EQ(eval(std::string("llength [walk $::list ") + size + "]"),
                      eval("llength $::list"));
        }
    }
}

// The cursor: "" once nothing follows, also when the last part is full;
// an empty list gives no part at all.
TEST_F(ListPartTest, NextIsEmptyAtTheEnd) {
    EXPECT_EQ(eval("listPart {a b c d} 0 2"), "4 {a b}");
    EXPECT_EQ(eval("listPart {a b c d} 4 2"), "{} {c d}");
    EXPECT_EQ(eval("listPart {a b c d } 4 2"), "{} {c d}");
    EXPECT_EQ(eval("listPart {a b c} 0 5"), "{} {a b c}");
    EXPECT_EQ(eval("listPart {} 0 5"), "{} {}");
    EXPECT_EQ(eval("listPart { } 0 5"), "{} {}");
}

// A list that is not well formed fails at the first part with Tcl's own
// message, even where the fault lies beyond it; wrong words fail too.
TEST_F(ListPartTest, MalformedListsFailAtOnce) {
    auto failure = [](const std::string& script) {
        return eval("list [catch {" + script + "} message] $message");
    };
    for (const char* list : {"a b {c", "a {b}c", "a \"b\"c", "x \"y", "{a} b {c} {d"}) {
        Tcl_SetVar(interp(), "bad", list, TCL_GLOBAL_ONLY);
        std::string tcl = failure("llength $::bad");
        ASSERT_EQ(tcl.rfind("1 ", 0), 0u) << list;
        EXPECT_EQ(failure("listPart $::bad 0 1"), tcl) << list;
    }
    EXPECT_EQ(failure("listPart {a b} 9 1"), "1 {bad start \"9\": not in the list}");
    EXPECT_EQ(failure("listPart {a b} x 1"), "1 {expected integer but got \"x\"}");
    EXPECT_EQ(failure("listPart {a b} 0"),
              "1 {wrong # args: should be \"listPart list start count\"}");
}

// A value in Tcl's list form (no text of its own yet) walks as its text.
TEST_F(ListPartTest, PureListsWalkToo) {
    EXPECT_EQ(eval("walk [list {a b} c {} \\{] 1"), "{a b} c {} \\{");
}

}  // namespace
