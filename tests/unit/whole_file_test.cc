// Tests of the commands that write the user's own files whole, in an
// interpreter of their own: the file reached through links, the
// permission bits kept or new ones less the umask, owners and groups
// kept (written in place where they cannot be), the failures that leave
// the file as it was, and the drafts of stopped runs that a later run
// removes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "command_test.h"
#include "command_words.h"
#include "durable_file.h"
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
    // New files under other umasks: the default bits, or the source's
    // (a plug-in from a FAT stick is 0777), less the umask.
    chmod((dir + "/source").c_str(), 0777);
    for (mode_t mask : {022, 077}) {
        unlink((dir + "/new").c_str());
        unlink((dir + "/new_copy").c_str());
        mode_t saved = umask(mask);
        EXPECT_EQ(eval("writeWhole " + q(dir + "/new") + " x"), "");
        EXPECT_EQ(eval("copyWhole " + q(dir + "/source") + " " + q(dir + "/new_copy")), "");
        umask(saved);
        EXPECT_EQ(mode_of(dir + "/new") & 07777, 0666u & ~mask);
        EXPECT_EQ(mode_of(dir + "/new_copy") & 07777, 0777u & ~mask);
    }
    unlink((dir + "/new").c_str());
    unlink((dir + "/new_copy").c_str());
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

// The name of a draft of target that a writer with pid on this machine
// would give it (random part r4nd0m).
std::string draft_of(const std::string& target, const std::string& pid) {
    std::string name = own_draft_name(target);
    std::string mine = "-" + std::to_string(getpid()) + "-XXXXXX";
    return name.substr(0, name.size() - mine.size()) + "-" + pid + "-r4nd0m";
}

// The id of a process that has ended.
std::string ended_pid() {
    pid_t child = fork();
    if (child == 0) {
        _exit(0);
    }
    waitpid(child, nullptr, 0);
    return std::to_string(child);
}

// The drafts that stopped runs left are removed: setup's names (the
// writer's host and process in them) whose writer's lock is free. A draft
// whose writer holds its lock, names that only look like setup's (a
// user's ".RTPdefaults.setup-backup"), and another user's file stay.
TEST_F(WholeFileTest, StaleDraftsOfStoppedRuns) {
    std::string file = dir + "/.RTPdefaults";
    std::string live = draft_of(file, std::to_string(getpid()));
    std::string dead = draft_of(file, ended_pid());
    std::string elsewhere = ".RTPdefaults.setup-elsewhere.example-1-q1w2e3";
    for (const std::string& name : {live, dead, elsewhere, std::string(".RTPdefaults.setup-backup"),
                                    std::string(".RTPdefaults.setup-a1B2c3"),
                                    std::string(".RTPdefaults.setup-host-0-abcdef"),
                                    std::string(".RTPdefaults.setup--12-abcdef"),
                                    std::string(".RTPdefaults.setup-host-12-abc.def"),
                                    std::string("RTPdefaults.setup-host-12-abcdef")}) {
        write(dir + "/" + tail_of(name), "*rtpName: Ada\n");
    }
    // The writer's lock, on a descriptor open for writing as setup's is.
    int writer = open((dir + "/" + tail_of(live)).c_str(), O_WRONLY);
    ASSERT_EQ(flock(writer, LOCK_EX), 0);
    EXPECT_EQ(eval("removeStaleDrafts " + q(file)), "");
    EXPECT_EQ(listing(), eval("lsort {. .. " + tail_of(live) +
                              " .RTPdefaults.setup--12-abcdef .RTPdefaults.setup-a1B2c3"
                              " .RTPdefaults.setup-backup .RTPdefaults.setup-host-0-abcdef"
                              " .RTPdefaults.setup-host-12-abc.def RTPdefaults.setup-host-12-abcdef}"));
    close(writer);
    // Through a link, beside the file it names; a plug-in's name keeps its
    // first character.
    mkdir((dir + "/kept").c_str(), 0755);
    ASSERT_EQ(symlink("kept/plugin", (dir + "/plugin").c_str()), 0);
    write(dir + "/kept/" + tail_of(draft_of(dir + "/kept/plugin", "7")), "half");
    EXPECT_EQ(eval("removeStaleDrafts " + q(dir + "/plugin")), "");
    EXPECT_EQ(eval("glob -nocomplain -tails -directory " + q(dir + "/kept") + " .p*"), "");
    if (geteuid() == 0) {
        std::string others = dir + "/" + tail_of(live);
        ASSERT_EQ(chown(others.c_str(), 65534, 65534), 0);
        EXPECT_EQ(eval("removeStaleDrafts " + q(file)), "");
        EXPECT_EQ(mode_of(others) != 0, true);
    }
    EXPECT_EQ(eval("removeStaleDrafts " + q(dir + "/none/file")), "");
}

// Owners of a run as root (root's HOME kept by sudo): a replaced file
// keeps its owner, group and mode; a new file, and a directory made, in a
// directory of another user's are that user's. A file with another hard
// link is written in place: both names keep one file.
TEST_F(WholeFileTest, OwnersKept) {
    std::string linked = dir + "/linked";
    write(linked, "an old plug-in, longer than the new one");
    ASSERT_EQ(link(linked.c_str(), (dir + "/other_name").c_str()), 0);
    write(dir + "/source", "new plug-in");
    EXPECT_EQ(eval("copyWhole " + q(dir + "/source") + " " + q(linked)), "");
    EXPECT_EQ(read(dir + "/other_name"), "new plug-in");
    if (geteuid() != 0) {
        GTEST_SKIP() << "the owners of other users' files need root";
    }
    std::string home = dir + "/home";
    mkdir(home.c_str(), 0755);
    ASSERT_EQ(chown(home.c_str(), 4243, 4242), 0);
    std::string plugin = home + "/plugin";
    write(plugin, "old plug-in");
    ASSERT_EQ(chown(plugin.c_str(), 4243, 4242), 0);
    chmod(plugin.c_str(), 0600);
    EXPECT_EQ(eval("copyWhole " + q(dir + "/source") + " " + q(plugin)), "");
    EXPECT_EQ(eval("writeWhole " + q(home + "/.RTPdefaults") + " {*rtpName: Ada\n}"), "");
    EXPECT_EQ(eval("makeHomeDirectory " + q(home + "/plugins")), "");
    for (const std::string& path : {plugin, home + "/.RTPdefaults", home + "/plugins"}) {
        struct stat about;
        ASSERT_EQ(lstat(path.c_str(), &about), 0);
        EXPECT_EQ(about.st_uid, 4243u) << path;
        EXPECT_EQ(about.st_gid, 4242u) << path;
    }
    EXPECT_EQ(read(plugin), "new plug-in");
    EXPECT_EQ(mode_of(plugin) & 07777, 0600u);
}

// Where a file cannot be replaced keeping what it was, as a user that may
// not give a file to another (the plug-in a link into a group directory
// of another owner's; a link into a directory the user cannot write), it
// is written in place: owner, group and mode stay, the data is new.
TEST_F(WholeFileTest, WrittenInPlaceWhereItCannotBeKept) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "the files of another user need root to be made";
    }
    chmod(dir.c_str(), 0755);
    const uid_t user = 65534, owner = 4243;
    const gid_t group = 4242;
    struct Case {
        const char* name;
        mode_t directory;  // the bits of the shared directory, owner's and group's
    } const cases[] = {{"group", 02775}, {"closed", 0755}};
    for (const Case& c : cases) {
        std::string shared = dir + "/" + c.name;
        mkdir(shared.c_str(), 0755);
        ASSERT_EQ(chown(shared.c_str(), owner, group), 0);
        chmod(shared.c_str(), c.directory);
        std::string kept = shared + "/plugin";
        write(kept, "the old plug-in, longer");
        ASSERT_EQ(chown(kept.c_str(), owner, group), 0);
        chmod(kept.c_str(), 0664);
        std::string home = dir + "/home_" + c.name;
        mkdir(home.c_str(), 0755);
        ASSERT_EQ(chown(home.c_str(), user, user), 0);
        ASSERT_EQ(symlink(kept.c_str(), (home + "/plugin").c_str()), 0);
        write(dir + "/source", "new plug-in");
        chmod((dir + "/source").c_str(), 0644);
        pid_t child = fork();
        if (child == 0) {
            bool dropped = setgroups(1, &group) == 0 && setresgid(user, user, user) == 0 &&
                           setresuid(user, user, user) == 0;
            _exit(dropped && eval("copyWhole " + q(dir + "/source") + " " + q(home + "/plugin")) == ""
                      ? 0 : 1);
        }
        int status = -1;
        waitpid(child, &status, 0);
        EXPECT_EQ(status, 0) << c.name;
        struct stat about;
        ASSERT_EQ(lstat(kept.c_str(), &about), 0);
        EXPECT_EQ(read(kept), "new plug-in") << c.name;
        EXPECT_EQ(about.st_uid, owner) << c.name;
        EXPECT_EQ(about.st_gid, group) << c.name;
        EXPECT_EQ(about.st_mode & 07777, 0664u) << c.name;
        EXPECT_EQ(eval("glob -nocomplain -tails -directory " + q(shared) + " .*"), ". ..") << c.name;
    }
}

}  // namespace
