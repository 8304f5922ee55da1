// Tests of the script-visible objects: names, commands, the commands new
// and delete with their factories, error messages and pass-ordered texts.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tclbind/TclObject.h"

namespace {

// Counts its inceptions and resets.
class Probe : public TclObject {
public:
    explicit Probe(const char* name = nullptr) : TclObject(name) {}
    void inception() override { ++inceptions; }
    void reset() override { ++resets; }
    int inceptions = 0;
    int resets = 0;
};

// A factory of Probes; with refuse set it declines every argument.
class ProbeFactory : public Matcher {
public:
    ProbeFactory(const char* class_name, bool refuse)
        : Matcher(class_name), refuse(refuse) {}
    TclObject* match(const char*) override {
        ++asked;
        return refuse ? nullptr : new Probe;
    }
    bool refuse;
    int asked = 0;
};

// Factories live for the run: the older serves, the newer refuses.
ProbeFactory older_factory("foo", false);
ProbeFactory newer_factory("FOO", true);

class ObjectsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { Tcl_FindExecutable(nullptr); }
    void attach() {
        Tcl::init("setup");
        TclObject::define();  // new and delete, and any live object
    }
    void TearDown() override {
        if (!tcl().no_interp()) {
            Tcl_DeleteInterp(tcl().interp());
            Tcl::init(nullptr, "setup");
        }
    }
    static Tcl& tcl() { return Tcl::instance(); }
    // Evaluates a script; returns "<code> <result>".
    std::string run(const std::string& script) {
        int code = Tcl_Eval(tcl().interp(), script.c_str());
        return std::to_string(code) + " " + Tcl_GetStringResult(tcl().interp());
    }
    bool has_command(const std::string& name) {
        return run("info commands " + name) == "0 " + name;
    }
};

// First, while no other test has made an unnamed object.
TEST_F(ObjectsTest, DefaultNamesCountFromZeroAndSkipNamedObjects) {
    Probe a;
    Probe named("ticker");
    Probe b;
    Probe c;
    EXPECT_STREQ(a.name(), "_o0");
    EXPECT_STREQ(b.name(), "_o1");
    EXPECT_STREQ(c.name(), "_o2");
}

TEST_F(ObjectsTest, TheCommandObjectsExistButHaveNoCommands) {
    EXPECT_EQ(TclObject::lookup("new"), &cmd_create);
    EXPECT_EQ(TclObject::lookup("delete"), &cmd_delete);
    Tcl::init("setup");
    EXPECT_FALSE(has_command("new"));
    EXPECT_FALSE(has_command("delete"));
}

TEST_F(ObjectsTest, DefineCreatesCommandsAndCallsInceptionEachTime) {
    Probe early("early");  // no interpreter yet: no command
    Tcl::init("setup");
    EXPECT_FALSE(has_command("early"));
    TclObject::define();
    EXPECT_TRUE(has_command("early"));
    EXPECT_EQ(early.inceptions, 1);
    TclObject::define();
    EXPECT_EQ(early.inceptions, 2);
    TclObject::reset_all();
    EXPECT_EQ(early.resets, 1);
}

TEST_F(ObjectsTest, WithAnInterpreterTheCommandComesAtOnceWithTheBaseInception) {
    Tcl::init("setup");
    Probe late("late");
    EXPECT_TRUE(has_command("late"));
    EXPECT_EQ(late.inceptions, 0);  // the base class's ran during construction
    late.setproc("renamed");
    EXPECT_FALSE(has_command("late"));
    EXPECT_TRUE(has_command("renamed"));
    EXPECT_EQ(late.inceptions, 1);
}

TEST_F(ObjectsTest, SetprocWithoutAnInterpreterOnlyRenames) {
    Probe p("before");
    p.setproc("after");
    EXPECT_STREQ(p.name(), "after");
    EXPECT_EQ(p.inceptions, 0);
    EXPECT_EQ(TclObject::lookup("before"), nullptr);
    EXPECT_EQ(TclObject::lookup("after"), &p);
}

TEST_F(ObjectsTest, TwoObjectsOfOneNameShareOneCommand) {
    Tcl::init("setup");
    auto older = std::make_unique<Probe>("twin");
    Probe newer("twin");
    EXPECT_EQ(TclObject::lookup("twin"), &newer);
    older.reset();  // destroying either removes the one command
    EXPECT_FALSE(has_command("twin"));
    EXPECT_EQ(TclObject::lookup("twin"), &newer);
}

TEST_F(ObjectsTest, NewAsksFactoriesNewestFirstAndRecordsTheClass) {
    attach();
    older_factory.asked = newer_factory.asked = 0;
    std::string plain = run("new Foo");
    std::string with_argument = run("new Foo 7");
    ASSERT_EQ(plain.substr(0, 4), "0 _o");
    ASSERT_EQ(with_argument.substr(0, 4), "0 _o");
    TclObject* a = TclObject::lookup(plain.substr(2).c_str());
    TclObject* b = TclObject::lookup(with_argument.substr(2).c_str());
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_STREQ(a->class_name(), "Foo");
    EXPECT_STREQ(b->class_name(), "Foo/7");
    EXPECT_EQ(newer_factory.asked, 2);  // it declined; the older one served
    EXPECT_EQ(older_factory.asked, 2);
    EXPECT_EQ(run("new Bar"), "0 ");
    EXPECT_EQ(run("new"), "1 create: bad args");
    EXPECT_EQ(run("new Foo 1 2"), "1 create: bad args");
    EXPECT_EQ(run("delete " + plain.substr(2)), "0 ");
    EXPECT_EQ(run("delete " + with_argument.substr(2)), "0 ");
}

TEST_F(ObjectsTest, DeleteRemovesTheCommandAndRefusesWhatNewDidNotMake) {
    attach();
    std::string name = run("new foo").substr(2);
    EXPECT_TRUE(has_command(name));
    EXPECT_EQ(run("delete " + name), "0 ");
    EXPECT_FALSE(has_command(name));
    EXPECT_EQ(run(name), "1 invalid command name \"" + name + "\"");
    EXPECT_EQ(TclObject::lookup(name.c_str()), nullptr);
    EXPECT_EQ(run("delete"), "1 delete: bad args");
    EXPECT_EQ(run("delete a b"), "1 delete: bad args");
    EXPECT_EQ(run("delete nobody"), "1 delete: no such object");
    EXPECT_EQ(run("delete new"), "1 delete: object not made by new");
    EXPECT_EQ(TclObject::lookup("new"), &cmd_create);
}

// Whatever a script does to an object's command, the object and its
// command stay in step: no command is left that calls a destroyed object.
TEST_F(ObjectsTest, ObjectAndCommandStayInStepWhateverTheScriptDoes) {
    attach();
    struct Case {
        const char* what;
        std::string script;       // run on the object's command; %o is its name
        bool alias_remains;       // the command "alias" calls the object afterwards
        bool proc_remains;        // the script's own proc of the object's name outlives it
    } cases[] = {
        {"renamed", "rename %o alias", true, false},
        {"deleted", "rename %o {}", false, false},
        {"redefined", "proc %o {} {return proc}", false, true},
        {"renamed, then redefined under the old name", "rename %o alias; proc %o {} {}", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string name = run("new foo").substr(2);
        std::string script = c.script;
        for (std::size_t at; (at = script.find("%o")) != std::string::npos;) {
            script.replace(at, 2, name);
        }
        ASSERT_EQ(run(script).substr(0, 1), "0");
        EXPECT_EQ(has_command("alias"), c.alias_remains);
        EXPECT_EQ(run("delete " + name), "0 ");
        // The object's command went with it, whatever its name now.
        EXPECT_FALSE(has_command("alias"));
        EXPECT_EQ(run("alias"), "1 invalid command name \"alias\"");
        // A procedure of the script under the old name is not the object's:
        // deleting the object leaves it.
        EXPECT_EQ(has_command(name), c.proc_remains);
        if (c.proc_remains) {
            EXPECT_EQ(run(name).substr(0, 1), "0");
            run("rename " + name + " {}");
        }
    }
    // Defining again keeps one command per object, under its own name.
    Probe moved("moved");
    run("rename moved elsewhere");
    TclObject::define();
    EXPECT_TRUE(has_command("moved"));
    EXPECT_FALSE(has_command("elsewhere"));
}

TEST_F(ObjectsTest, ObjectsWithoutMethodsAnswerWithErrors) {
    attach();
    std::string name = run("new Foo 7").substr(2);
    Probe ticker("ticker");
    struct Case {
        std::string script;
        std::string expected;
    } cases[] = {
        {name, "1 setup: \"Foo/7\" (" + name + "): requires additional args"},
        {name + " start", "1 setup: \"Foo/7\" (" + name + "): no such method (start)"},
        {"ticker", "1 setup: ticker: requires additional args"},
        {"ticker stop now", "1 setup: ticker: no such method (stop)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run(c.script), c.expected);
    }
    EXPECT_EQ(tcl().room(), Tcl::buffer_size);
    run("delete " + name);
}

TEST_F(ObjectsTest, LongTextsStayWithinTheirBuffers) {
    attach();
    std::string long_class(200, 'f');
    long_class.replace(0, 3, "Foo");
    std::string argument(100, '7');
    // No factory makes this class: an empty result.
    EXPECT_EQ(run("new " + long_class + " " + argument), "0 ");
    std::string name = run("new foo " + argument).substr(2);
    EXPECT_STREQ(TclObject::lookup(name.c_str())->class_name(),
                 ("foo/" + argument).c_str());
    std::string method(3 * Tcl::buffer_size, 'm');
    std::string answer = run(name + " " + method);
    EXPECT_EQ(answer.size(), 2 + Tcl::buffer_size - 1);  // "1 " and the cut message
    EXPECT_EQ(answer.substr(0, 30), ("1 setup: \"foo/" + argument).substr(0, 30));
    run("delete " + name);
}

TEST_F(ObjectsTest, TextsRunInPassOrderNewestFirstWithinAPass) {
    static EmbeddedTcl p0a(0, "lappend ::order 0a");
    static EmbeddedTcl p2(2, "lappend ::order 2");
    static EmbeddedTcl p0b(0, "lappend ::order 0b");
    static EmbeddedTcl never(-1, "lappend ::order never");
    Tcl::init("setup");
    EmbeddedTcl::init();
    EXPECT_EQ(run("set ::order"), "0 0b 0a 2");
    EXPECT_TRUE(has_command("new"));
    EXPECT_TRUE(EmbeddedTcl::makepass(1));
    EXPECT_FALSE(EmbeddedTcl::makepass(2));
}

}  // namespace
