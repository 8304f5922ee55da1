// Tests of the commands that write the user's own files whole, in an
// interpreter of their own: the file reached through links, the
// permission bits kept, the failures that leave the file as it was, and
// the drafts of stopped runs that a later run removes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "command_test.h"
#include "tclbind/Tcl.h"
#include "whole_file_commands.h"

namespace {

class WholeFileTest : public CommandTest {
protected:
    void SetUp() override { begin(register_whole_file_commands); }
    void TearDown() override { end(); }
    static std::string read(const std::string& path) {
        std::ifstream f(path);
        std::stringstream text;
        text << f.rdbuf();
        return text.str();
    }
    static mode_t mode_of(const std::string& path) {
        struct stat about;
        return lstat(path.c_str(), &about) == 0 ? about.st_mode : 0;
    }
    // The entries of dir, sorted, in one string.
    std::string listing() { return eval("lsort [glob -nocomplain -tails -directory " + q(dir) + " * .*]"); }
};

// A new file, a file replaced keeping its bits, and a link that stays a
// link while the file it names (in another directory) is replaced.
TEST_F(WholeFileTest, WritesTheFileALinkLeadsTo) {
    std::string file = dir + "/.RTPdefaults";
    mode_t mask = umask(022);
    EXPECT_EQ(eval("writeWhole " + q(file) + " {*rtpName: Ren\n}"), "");
    umask(mask);
    EXPECT_EQ(read(file), "*rtpName: Ren\n");
    EXPECT_EQ(mode_of(file) & 07777, 0644u);
    chmod(file.c_str(), 0600);
    EXPECT_EQ(eval("writeWhole " + q(file) + " {*rtpName: Ada\n}"), "");
    EXPECT_EQ(read(file), "*rtpName: Ada\n");
    EXPECT_EQ(mode_of(file) & 07777, 0600u);

    // Dotfiles kept elsewhere: a relative link to a link to the file.
    mkdir((dir + "/dotfiles").c_str(), 0755);
    std::string kept = dir + "/dotfiles/plugin";
    write(kept, "old plug-in");
    chmod(kept.c_str(), 0640);
    ASSERT_EQ(symlink("dotfiles/plugin", (dir + "/middle").c_str()), 0);
    ASSERT_EQ(symlink("middle", (dir + "/plugin").c_str()), 0);
    write(dir + "/source", "new plug-in");
    chmod((dir + "/source").c_str(), 0755);
    EXPECT_EQ(eval("copyWhole " + q(dir + "/source") + " " + q(dir + "/plugin")), "");
    EXPECT_TRUE(S_ISLNK(mode_of(dir + "/plugin")));
    EXPECT_EQ(read(kept), "new plug-in");
    EXPECT_EQ(mode_of(kept) & 07777, 0640u);
    // A new copy takes the source's bits; a dangling link gets its file.
    ASSERT_EQ(symlink("dotfiles/new", (dir + "/dangling").c_str()), 0);
    EXPECT_EQ(eval("copyWhole " + q(dir + "/source") + " " + q(dir + "/dangling")), "");
    EXPECT_EQ(read(dir + "/dotfiles/new"), "new plug-in");
    EXPECT_EQ(mode_of(dir + "/dotfiles/new") & 07777, 0755u);
    // Nothing else is left beside them.
    EXPECT_EQ(listing(), ". .. .RTPdefaults dangling dotfiles middle plugin source");
    EXPECT_EQ(eval("lsort [glob -tails -directory " + q(dir + "/dotfiles") + " * .*]"),
              ". .. new plugin");
}

// Failures leave the file as it was and no draft behind; one where the
// file cannot be begun says so in its error code, as an open would.
TEST_F(WholeFileTest, FailuresLeaveTheFileAsItWas) {
    std::string file = dir + "/.RTPdefaults";
    write(file, "*rtpName: Ada\n");
    if (geteuid() != 0) {
        chmod(dir.c_str(), 0555);
        EXPECT_EQ(eval("writeWhole " + q(file) + " {*rtpName: Bob\n}")
                      .rfind("ERROR SETUP OPEN POSIX EACCES {permission denied}: couldn't open", 0), 0u);
        chmod(dir.c_str(), 0755);
    }
    EXPECT_EQ(eval("writeWhole " + q(dir + "/none/.RTPdefaults") + " x").rfind("ERROR SETUP OPEN POSIX ENOENT", 0), 0u);
    // A directory there is not replaced.
    mkdir((dir + "/plugin").c_str(), 0755);
    EXPECT_EQ(eval("copyWhole " + q(file) + " " + q(dir + "/plugin")).rfind("ERROR POSIX EISDIR", 0), 0u);
    EXPECT_EQ(eval("copyWhole " + q(dir + "/missing") + " " + q(file)).rfind("ERROR POSIX ENOENT", 0), 0u);
    EXPECT_EQ(read(file), "*rtpName: Ada\n");
    EXPECT_EQ(listing(), ". .. .RTPdefaults plugin");
}

// The drafts that stopped runs left are removed by name; a draft that a
// run is still writing (locked), a name setup does not give and another
// user's file stay.
TEST_F(WholeFileTest, StaleDraftsOfStoppedRuns) {
    std::string file = dir + "/.RTPdefaults";
    for (const char* name : {".RTPdefaults.setup-a1B2c3", ".RTPdefaults.setup-Zz9Yy8",
                             ".RTPdefaults.setup-abc", ".RTPdefaults.setup-abcdefg",
                             ".RTPdefaults.setup-ab.def", "RTPdefaults.setup-abcdef",
                             ".plugin.setup-abcdef"}) {
        write(dir + "/" + name, "*rtpName: Ada\n");
    }
    int writer = open((dir + "/.RTPdefaults.setup-Zz9Yy8").c_str(), O_RDONLY);
    ASSERT_EQ(flock(writer, LOCK_EX), 0);
    EXPECT_EQ(eval("removeStaleDrafts " + q(file)), "");
    EXPECT_EQ(listing(),
              ". .. .RTPdefaults.setup-Zz9Yy8 .RTPdefaults.setup-ab.def .RTPdefaults.setup-abc "
              ".RTPdefaults.setup-abcdefg .plugin.setup-abcdef RTPdefaults.setup-abcdef");
    close(writer);
    // Through a link, beside the file it names; a plug-in's name keeps its
    // first character.
    mkdir((dir + "/kept").c_str(), 0755);
    ASSERT_EQ(symlink("kept/plugin", (dir + "/plugin").c_str()), 0);
    write(dir + "/kept/.plugin.setup-q1w2e3", "half");
    EXPECT_EQ(eval("removeStaleDrafts " + q(dir + "/plugin")), "");
    EXPECT_EQ(eval("glob -nocomplain -tails -directory " + q(dir + "/kept") + " .p*"), "");
    if (geteuid() == 0) {
        std::string others = dir + "/.RTPdefaults.setup-Zz9Yy8";
        ASSERT_EQ(chown(others.c_str(), 65534, 65534), 0);
        EXPECT_EQ(eval("removeStaleDrafts " + q(file)), "");
        EXPECT_EQ(mode_of(others) != 0, true);
    }
    EXPECT_EQ(eval("removeStaleDrafts " + q(dir + "/none/file")), "");
}

}  // namespace
