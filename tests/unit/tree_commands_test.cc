// Tests of the tree commands in an interpreter of their own: which trees
// count as setup's (the mark), the locks, the renames with their
// fallbacks where a file system cannot swap, the names beside a long
// installation path, and the checks before anything is deleted.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "command_test.h"
#include "tclbind/Tcl.h"
#include "tree_commands.h"
#include "tree_moves.h"

namespace {

// The renames the seam saw and the errors it is to answer: the n-th
// call (from 1) with flags fails with errno when failures holds {n,
// flags, errno}; flags -1 matches any call.
struct Failure {
    int call;
    int flags;
    int error;
};
std::vector<Failure> failures;
std::vector<unsigned> renames_seen;
int (*real_rename)(const char*, const char*, unsigned) = nullptr;

int failing_rename(const char* from, const char* to, unsigned flags) {
    renames_seen.push_back(flags);
    int n = static_cast<int>(renames_seen.size());
    for (const Failure& failure : failures) {
        if ((failure.call == n || failure.call == 0) &&
            (failure.flags < 0 || static_cast<unsigned>(failure.flags) == flags)) {
            errno = failure.error;
            return -1;
        }
    }
    return real_rename(from, to, flags);
}

class TreeCommandsTest : public CommandTest {
protected:
    void SetUp() override {
        begin(register_tree_commands);
        place = dir + "/vemo";
        saved_rename = rename_call;
        real_rename = rename_call;
        rename_call = failing_rename;
        failures.clear();
        renames_seen.clear();
    }
    void TearDown() override {
        eval("unlockTrees");
        rename_call = saved_rename;
        end();
    }
    static std::string read(const std::string& path) {
        std::ifstream f(path);
        std::string text;
        std::getline(f, text);
        return text;
    }
    static bool exists(const std::string& path) {
        struct stat about;
        return lstat(path.c_str(), &about) == 0;
    }
    // A whole installation at path holding one file with text.
    static void installation(const std::string& path, const std::string& text) {
        mkdir(path.c_str(), 0755);
        mkdir((path + "/bin").c_str(), 0755);
        write(path + "/bin/vemo", text);
    }
    // A complete tree of this run beside place, holding text.
    std::string complete_tree(const std::string& text) {
        std::string tree = eval("makeMarkedTree " + q(place));
        mkdir((tree + "/bin").c_str(), 0755);
        write(tree + "/bin/vemo", text);
        EXPECT_EQ(eval("markTree " + q(tree) + " complete " + q(tree) + " " + q(place)), "");
        return tree;
    }

    std::string place;
    int (*saved_rename)(const char*, const char*, unsigned) = nullptr;
};

// The mark counts only on the tree itself, under the name it records.
TEST_F(TreeCommandsTest, MarkNamesTheTreeItsRoleAndItsPlace) {
    std::string tree = eval("makeMarkedTree " + q(place));
    EXPECT_EQ(tree, place + ".new");
    EXPECT_EQ(eval("treeMark " + q(tree)), "building vemo");
    EXPECT_EQ(eval("markTree " + q(tree) + " complete " + q(tree) + " " + q(place)), "");
    EXPECT_EQ(eval("treeMark " + q(tree)), "complete vemo");

    // A copy or a renamed tree stands under another name.
    ASSERT_EQ(std::system(("cp -a " + tree + " " + dir + "/copy").c_str()), 0);
    EXPECT_EQ(eval("treeMark " + q(dir + "/copy")), "");
    ASSERT_EQ(rename(tree.c_str(), (dir + "/vemo.bak").c_str()), 0);
    EXPECT_EQ(eval("treeMark " + q(dir + "/vemo.bak")), "");
    // ... and back under its name it counts again.
    ASSERT_EQ(rename((dir + "/vemo.bak").c_str(), tree.c_str()), 0);
    EXPECT_EQ(eval("treeMark " + q(tree)), "complete vemo");

    // An installation marked under the name it will have after a swap
    // is not a leftover while it stands at the path.
    installation(place, "old");
    EXPECT_EQ(eval("markTree " + q(place) + " previous " + q(tree) + " " + q(place)), "");
    EXPECT_EQ(eval("treeMark " + q(place)), "");
    EXPECT_EQ(eval("unmarkTree " + q(place) + "; unmarkTree " + q(place)), "");
    EXPECT_FALSE(exists(place + "/.setup-tree"));

    // A mark of the old form, or a link to a marked tree, does not count.
    mkdir((dir + "/old").c_str(), 0755);
    write(dir + "/old/.setup-tree", "made by setup: 1 2\n");
    ASSERT_EQ(symlink(tree.c_str(), (dir + "/link").c_str()), 0);
    EXPECT_EQ(eval("treeMark " + q(dir + "/link")), "");
    EXPECT_EQ(eval("treeMark " + q(dir + "/old")), "");

    // The identity is the mark's own token: nothing of the device, which a
    // remount or another NFS client numbers anew.
    std::string first_line = read(tree + "/.setup-tree");
    EXPECT_EQ(first_line.size(), std::string("made by setup: ").size() + 32) << first_line;
    // Another user's tree, or a mark in another user's file, is not setup's.
    if (geteuid() == 0) {
        ASSERT_EQ(chown((tree + "/.setup-tree").c_str(), 65534, 65534), 0);
        EXPECT_EQ(eval("treeMark " + q(tree)), "");
        ASSERT_EQ(chown((tree + "/.setup-tree").c_str(), 0, 0), 0);
        ASSERT_EQ(chown(tree.c_str(), 65534, 65534), 0);
        EXPECT_EQ(eval("treeMark " + q(tree)), "");
        ASSERT_EQ(chown(tree.c_str(), 0, 0), 0);
        EXPECT_EQ(eval("treeMark " + q(tree)), "complete vemo");
    }
}

// Only a mark this run read or wrote on a tree it holds is removed: a
// user's files of the mark's names stay, also in a directory this run
// holds; a mark this run wrote goes with the tree it moved.
TEST_F(TreeCommandsTest, UnmarkRemovesOnlyThisRunsMarks) {
    mkdir(place.c_str(), 0755);
    write(place + "/.setup-tree", "the user's own file\n");
    write(place + "/.setup-tree-new", "made by setup: the user's too\n");
    EXPECT_EQ(eval("unmarkTree " + q(place)), "");
    EXPECT_EQ(eval("lockTree " + q(place) + "; unmarkTree " + q(place)), "");
    EXPECT_EQ(read(place + "/.setup-tree"), "the user's own file");
    EXPECT_EQ(read(place + "/.setup-tree-new"), "made by setup: the user's too");

    // A mark of another tree (another token) in a held tree stays.
    std::string tree = complete_tree("new");
    ASSERT_EQ(std::system(("cp " + tree + "/.setup-tree " + dir + "/saved").c_str()), 0);
    eval("unlockTrees");
    std::system(("rm -rf " + tree).c_str());
    tree = complete_tree("new");
    ASSERT_EQ(std::system(("cp " + dir + "/saved " + tree + "/.setup-tree").c_str()), 0);
    EXPECT_EQ(eval("unmarkTree " + q(tree)), "");
    EXPECT_TRUE(exists(tree + "/.setup-tree"));

    // The run's own mark, after the tree moved to the path.
    std::system(("rm -rf " + place).c_str());
    EXPECT_EQ(eval("markTree " + q(tree) + " complete " + q(tree) + " " + q(place)), "");
    write(tree + "/.setup-tree-new", "made by setup: ");  // a stopped write: unknown
    EXPECT_EQ(eval("moveTree " + q(tree) + " " + q(place)), "");
    EXPECT_EQ(eval("unmarkTree " + q(place)), "");
    EXPECT_FALSE(exists(place + "/.setup-tree"));
    EXPECT_TRUE(exists(place + "/.setup-tree-new"));
}

// treesBeside: only the names setup gives beside the path are looked at,
// and only marks that count and name the path are taken.
TEST_F(TreeCommandsTest, TreesBesideThePath) {
    std::string first = eval("makeMarkedTree " + q(place));
    std::string second = eval("makeMarkedTree " + q(place));
    installation(place, "old");
    EXPECT_EQ(eval("markTree " + q(place) + " previous " + q(place + ".old3") + " " + q(place)), "");
    ASSERT_EQ(rename(place.c_str(), (place + ".old3").c_str()), 0);
    // A tree of another path (vemo-beta) under a name of vemo's; a tree of
    // vemo's under a name setup never gives.
    std::string beta = complete_tree("beta");
    EXPECT_EQ(eval("markTree " + q(beta) + " complete " + q(beta) + " " + q(dir + "/vemo-beta")), "");
    ASSERT_EQ(rename(beta.c_str(), (place + ".new5").c_str()), 0);
    EXPECT_EQ(eval("markTree " + q(place + ".new5") + " complete " + q(place + ".new5") + " " +
                   q(dir + "/vemo-beta")), "");
    std::string odd = complete_tree("odd");
    ASSERT_EQ(rename(odd.c_str(), (place + ".newer").c_str()), 0);
    EXPECT_EQ(eval("markTree " + q(place + ".newer") + " complete " + q(place + ".newer") + " " +
                   q(place)), "");
    EXPECT_EQ(eval("treesBeside " + q(place)),
              first + " building " + second + " building " + place + ".old3 previous");
    EXPECT_EQ(eval("treesBeside " + q(dir + "/nowhere/vemo")), "");

    // A whole previous installation may be moved back; one being deleted
    // may not.
    EXPECT_EQ(eval("moveTree " + q(place + ".old3") + " " + q(place)), "");
    EXPECT_EQ(eval("markTree " + q(place) + " deleting " + q(place) + " " + q(place)), "");
    EXPECT_EQ(eval("moveTree " + q(place) + " " + q(place + ".old")).rfind("ERROR POSIX EPERM", 0), 0u);
}

// A tree locked by another open file (as another run's is) is reported;
// this run's own locks are kept until unlockTrees.
TEST_F(TreeCommandsTest, LocksTellAnotherRun) {
    installation(place, "old");
    int other = open(place.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(eval("lockTree " + q(place)), "0");
    EXPECT_EQ(eval("heldTree " + q(place)), "0");
    EXPECT_EQ(eval("markTree " + q(place) + " previous " + q(place) + " " + q(place)).rfind("ERROR", 0), 0u);
    close(other);
    EXPECT_EQ(eval("lockTree " + q(place)), "1");
    EXPECT_EQ(eval("lockTree " + q(place)), "1");  // held already
    EXPECT_EQ(eval("heldTree " + q(place)), "1");
    other = open(place.c_str(), O_RDONLY | O_DIRECTORY);
    EXPECT_NE(flock(other, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(eval("unlockTrees; heldTree " + q(place)), "0");
    EXPECT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
    close(other);
    // A tree is locked before its mark is written.
    std::string tree = eval("makeMarkedTree " + q(place));
    EXPECT_EQ(eval("heldTree " + q(tree)), "1");
}

// renameTree reports a failed rename in each mode.
TEST_F(TreeCommandsTest, RenameTreeReportsFailures) {
    installation(place, "old");
    installation(dir + "/other", "new");
    failures = {{0, -1, EINVAL}};
    for (const char* mode : {"exchange", "noreplace", "plain"}) {
        EXPECT_EQ(eval(std::string("renameTree ") + mode + " " + q(dir + "/other") + " " + q(place))
                      .rfind("ERROR POSIX EINVAL", 0), 0u) << mode;
    }
    EXPECT_EQ(read(place + "/bin/vemo"), "old");
    failures.clear();
    EXPECT_EQ(eval("renameTree exchange " + q(dir + "/other") + " " + q(place)), "");
    EXPECT_EQ(read(place + "/bin/vemo"), "new");
}

// The swap: in one step, or in two renames where the file system cannot
// (EINVAL, ENOSYS); each way the previous installation lies beside the
// path, marked "previous" under its name there.
TEST_F(TreeCommandsTest, SwapInOneStepOrInTwoRenames) {
    for (int error : {0, EINVAL, ENOSYS}) {
        SCOPED_TRACE(error);
        std::system(("rm -rf " + dir + "/*").c_str());
        eval("unlockTrees");
        installation(place, "old");
        std::string tree = complete_tree("new");
        failures.clear();
        if (error != 0) {
            failures = {{0, RENAME_EXCHANGE, error}};
        }
        std::string previous = eval("swapTrees " + q(tree) + " " + q(place));
        EXPECT_EQ(previous, error == 0 ? tree : place + ".old");
        EXPECT_EQ(read(place + "/bin/vemo"), "new");
        EXPECT_EQ(read(previous + "/bin/vemo"), "old");
        EXPECT_EQ(eval("treeMark " + q(previous)), "previous vemo");
        // The new installation's mark names its old place: not counted.
        EXPECT_EQ(eval("treeMark " + q(place)), "");
    }
}

// The two renames' second step fails: the previous installation goes
// back, unmarked; when even that fails, the error says so (SETUP BESIDE)
// and both installations lie whole beside the path, marked.
TEST_F(TreeCommandsTest, SecondRenameFailing) {
    installation(place, "old");
    std::string tree = complete_tree("new");
    failures = {{1, RENAME_EXCHANGE, EINVAL}, {3, 0, ENOSPC}};
    EXPECT_EQ(eval("swapTrees " + q(tree) + " " + q(place)).rfind("ERROR POSIX ENOSPC", 0), 0u);
    EXPECT_EQ(read(place + "/bin/vemo"), "old");
    EXPECT_FALSE(exists(place + "/.setup-tree"));
    EXPECT_FALSE(exists(place + ".old"));
    EXPECT_EQ(eval("treeMark " + q(tree)), "complete vemo");

    renames_seen.clear();
    failures = {{1, RENAME_EXCHANGE, ENOSYS}, {3, 0, EIO}, {4, 0, EIO}};
    EXPECT_EQ(eval("swapTrees " + q(tree) + " " + q(place)).rfind("ERROR SETUP BESIDE POSIX EIO", 0), 0u);
    EXPECT_FALSE(exists(place));
    EXPECT_EQ(eval("treeMark " + q(place + ".old")), "previous vemo");
    EXPECT_EQ(eval("treeMark " + q(tree)), "complete vemo");
}

// EXDEV (an overlay's lower layer) and other errors leave the path as it
// was, unmarked; only this run's complete tree is put in place.
TEST_F(TreeCommandsTest, SwapRefusedLeavesThePathAsItWas) {
    installation(place, "old");
    std::string tree = complete_tree("new");
    failures = {{0, -1, EXDEV}};
    EXPECT_EQ(eval("swapTrees " + q(tree) + " " + q(place)).rfind("ERROR POSIX EXDEV", 0), 0u);
    EXPECT_EQ(read(place + "/bin/vemo"), "old");
    EXPECT_FALSE(exists(place + "/.setup-tree"));
    failures.clear();

    // A building tree, and a complete one this run does not hold.
    EXPECT_EQ(eval("markTree " + q(tree) + " building " + q(tree) + " " + q(place)), "");
    EXPECT_EQ(eval("swapTrees " + q(tree) + " " + q(place)).rfind("ERROR POSIX EPERM", 0), 0u);
    EXPECT_EQ(eval("markTree " + q(tree) + " complete " + q(tree) + " " + q(place)), "");
    eval("unlockTrees");
    int other = open(tree.c_str(), O_RDONLY | O_DIRECTORY);
    flock(other, LOCK_EX);
    EXPECT_EQ(eval("moveTree " + q(tree) + " " + q(dir + "/elsewhere")).rfind("ERROR", 0), 0u);
    close(other);
    EXPECT_EQ(read(place + "/bin/vemo"), "old");
}

// moveTree: where the file system cannot rename without replacing, a
// look and a plain rename; never onto something that exists.
TEST_F(TreeCommandsTest, MoveWithoutReplacing) {
    for (int error : {0, EINVAL, ENOSYS}) {
        SCOPED_TRACE(error);
        std::system(("rm -rf " + dir + "/*").c_str());
        eval("unlockTrees");
        failures.clear();
        if (error != 0) {
            failures = {{0, RENAME_NOREPLACE, error}};
        }
        std::string tree = complete_tree("new");
        ASSERT_EQ(symlink("nowhere", place.c_str()), 0);
        EXPECT_EQ(eval("moveTree " + q(tree) + " " + q(place)).rfind("ERROR POSIX EEXIST", 0), 0u);
        unlink(place.c_str());
        EXPECT_EQ(eval("moveTree " + q(tree) + " " + q(place)), "");
        EXPECT_EQ(read(place + "/bin/vemo"), "new");
    }
}

// Names beside the path: a dangling link takes a name; a last component
// of 255 bytes is shortened by whole characters so that the name fits.
TEST_F(TreeCommandsTest, NamesThatFit) {
    ASSERT_EQ(symlink("nowhere", (place + ".old").c_str()), 0);
    EXPECT_EQ(eval("freeSibling " + q(place) + " .old"), place + ".old2");
    mkdir((place + ".old2").c_str(), 0755);
    EXPECT_EQ(eval("freeSibling " + q(place) + " .old"), place + ".old3");

    // 253 bytes: 126 two-byte characters and one "x".
    std::string name;
    for (int i = 0; i < 126; ++i) {
        name += "\xc3\xa9";
    }
    name += "x";
    std::string long_place = dir + "/" + name;
    std::string tree = eval("makeMarkedTree " + q(long_place));
    std::string tail = tree.substr(dir.size() + 1);
    // "x" and one character go: 250 bytes and ".new".
    EXPECT_EQ(tail, name.substr(0, 250) + ".new");
    EXPECT_EQ(eval("treeMark " + q(tree)), "building " + name);
    std::string second = eval("makeMarkedTree " + q(long_place));
    EXPECT_EQ(second.substr(dir.size() + 1), name.substr(0, 250) + ".new2");
    std::string plain(255, 'v');
    EXPECT_EQ(eval("freeSibling " + q(dir + "/" + plain) + " .old"),
              dir + "/" + plain.substr(0, 251) + ".old");

    // Only the "x" goes where that is enough: 125 two-byte characters and
    // ".old2" make 255 bytes.
    std::string short_enough = name.substr(0, 250) + "x";
    mkdir((dir + "/" + short_enough + ".old").c_str(), 0755);
    EXPECT_EQ(eval("freeSibling " + q(dir + "/" + short_enough) + " .old"),
              dir + "/" + short_enough.substr(0, 250) + ".old2");

    // A path whose name ends like a tree's is never given itself, also
    // where it does not exist yet.
    std::string like_tree = std::string(251, 'v') + ".new";
    EXPECT_EQ(eval("freeSibling " + q(dir + "/" + like_tree) + " .new"),
              dir + "/" + std::string(250, 'v') + ".new2");
}

// What stands in the way of deleting an installation is found before;
// emptyTree deletes everything but the mark, also read-only directories
// of this user's.
TEST_F(TreeCommandsTest, DeletabilityAndEmptying) {
    std::string tree = eval("makeMarkedTree " + q(place));
    installation(tree + "/doc", "guide");
    chmod((tree + "/doc/bin").c_str(), 0500);
    chmod((tree + "/doc").c_str(), 0);
    EXPECT_EQ(eval("undeletableReason " + q(tree)), "");
    if (geteuid() == 0) {
        // Immutable or append-only: only root may set them.
        chmod((tree + "/doc").c_str(), 0755);
        int fd = open((tree + "/doc/bin/vemo").c_str(), O_RDONLY);
        for (int flag : {FS_IMMUTABLE_FL, FS_APPEND_FL}) {
            int flags = flag;
            if (ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0) {
                EXPECT_EQ(eval("undeletableReason " + q(tree)),
                          tree + "/doc/bin/vemo: Operation not permitted") << flag;
                flags = 0;
                ioctl(fd, FS_IOC_SETFLAGS, &flags);
            }
        }
        close(fd);
        chmod((tree + "/doc").c_str(), 0);
    }
    EXPECT_EQ(eval("emptyTree " + q(tree)), "");
    EXPECT_EQ(eval("glob -tails -directory " + q(tree) + " * .*"), ". .. .setup-tree");
    EXPECT_EQ(eval("treeMark " + q(tree)), "building vemo");
    EXPECT_EQ(eval("emptyTree " + q(dir + "/none")).rfind("ERROR POSIX ENOENT", 0), 0u);
}

// A power cut can leave a new tree holding only the draft of its first
// mark: it counts as a tree being built. emptyTree and dropEmptyTree then
// remove it, and a tree that cannot be removed keeps its mark.
TEST_F(TreeCommandsTest, FirstMarkCutShortAndRemoval) {
    std::string tree = eval("makeMarkedTree " + q(place));
    ASSERT_EQ(rename((tree + "/.setup-tree").c_str(), (tree + "/.setup-tree-new").c_str()), 0);
    EXPECT_EQ(eval("treeMark " + q(tree)), "building vemo");
    EXPECT_EQ(eval("treesBeside " + q(place)), tree + " building");
    // A later run holds it and takes it away whole.
    eval("unlockTrees");
    EXPECT_EQ(eval("lockTree " + q(tree) + "; emptyTree " + q(tree) + "; dropEmptyTree " + q(tree)), "");
    EXPECT_FALSE(exists(tree));

    // A draft of any other role does not stand for a mark; neither does
    // a draft beside a mark.
    tree = eval("makeMarkedTree " + q(place));
    EXPECT_EQ(eval("markTree " + q(tree) + " complete " + q(tree) + " " + q(place)), "");
    ASSERT_EQ(rename((tree + "/.setup-tree").c_str(), (tree + "/.setup-tree-new").c_str()), 0);
    EXPECT_EQ(eval("treeMark " + q(tree)), "");
    write(tree + "/.setup-tree", "the user's own file\n");
    EXPECT_EQ(eval("treeMark " + q(tree)), "");

    // Something put into an emptied tree: it stays, and so does its mark.
    std::string other = eval("makeMarkedTree " + q(place));
    EXPECT_EQ(eval("markTree " + q(other) + " deleting " + q(other) + " " + q(place)), "");
    write(other + "/saved", "the user's");
    EXPECT_EQ(eval("dropEmptyTree " + q(other)).rfind("ERROR POSIX ENOTEMPTY", 0), 0u);
    EXPECT_EQ(eval("treeMark " + q(other)), "deleting vemo");
    EXPECT_EQ(read(other + "/saved"), "the user's");
    // Only a tree this run holds, with its mark, is dropped.
    eval("unlockTrees");
    std::remove((other + "/saved").c_str());
    EXPECT_EQ(eval("dropEmptyTree " + q(other)).rfind("ERROR POSIX EPERM", 0), 0u);
    EXPECT_TRUE(exists(other + "/.setup-tree"));
}

// A deletion behind the run: the tree stays locked while it runs, even
// after unlockTrees, and goes with its mark; one that fails says where and
// leaves the tree marked; only a tree this run holds is started on.
TEST_F(TreeCommandsTest, RemovalBehindTheRun) {
    auto wait_over = [](const std::string& tree) {
        std::string state;
        for (int i = 0; i < 500; ++i) {
            state = eval("treeRemoval " + q(tree));
            if (state.rfind("running", 0) != 0) {
                break;
            }
            usleep(10000);
        }
        return state;
    };
    auto locked_elsewhere = [](const std::string& tree) {
        int fd = open(tree.c_str(), O_RDONLY | O_DIRECTORY);
        bool locked = flock(fd, LOCK_EX | LOCK_NB) != 0;
        close(fd);
        return locked;
    };
    std::string tree = complete_tree("old");
    installation(tree + "/doc", "guide");
    chmod((tree + "/doc").c_str(), 0);
    EXPECT_EQ(eval("markTree " + q(tree) + " deleting " + q(tree) + " " + q(place)), "");
    EXPECT_EQ(eval("startTreeRemoval " + q(tree) + "; unlockTrees; heldTree " + q(tree)), "0");
    // bin, bin/vemo, doc, doc/bin, doc/bin/vemo.
    EXPECT_EQ(wait_over(tree), "done 5");
    EXPECT_FALSE(exists(tree));
    EXPECT_EQ(eval("treeRemoval " + q(tree)), "");

    // Held until its end: a file that cannot go keeps it from ending.
    tree = complete_tree("old");
    EXPECT_EQ(eval("markTree " + q(tree) + " deleting " + q(tree) + " " + q(place)), "");
    EXPECT_EQ(eval("startTreeRemoval " + q(tree) + "; unlockTrees"), "");
    EXPECT_TRUE(locked_elsewhere(tree) || !exists(tree));
    wait_over(tree);
    if (geteuid() == 0) {
        tree = complete_tree("old");
        EXPECT_EQ(eval("markTree " + q(tree) + " deleting " + q(tree) + " " + q(place)), "");
        int fd = open((tree + "/bin/vemo").c_str(), O_RDONLY);
        int flags = FS_IMMUTABLE_FL;
        if (ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0) {
            EXPECT_EQ(eval("startTreeRemoval " + q(tree)), "");
            EXPECT_EQ(wait_over(tree), "failed 0 {" + tree + "/bin/vemo: Operation not permitted}");
            EXPECT_EQ(eval("treeMark " + q(tree)), "deleting vemo");
            EXPECT_FALSE(locked_elsewhere(tree));
            flags = 0;
            ioctl(fd, FS_IOC_SETFLAGS, &flags);
        }
        close(fd);
    }
    tree = complete_tree("new");
    eval("unlockTrees");
    EXPECT_EQ(eval("startTreeRemoval " + q(tree)).rfind("ERROR POSIX EPERM", 0), 0u);
    EXPECT_TRUE(exists(tree + "/bin/vemo"));
}

// The space check: the sources rounded up to whole blocks, a block for
// each directory, against what is free.
TEST_F(TreeCommandsTest, SpaceNeededAndFree) {
    installation(dir + "/src", std::string(5000, 'x'));
    write(dir + "/one", "1");
    std::string sizes = eval("spaceFor " + q(dir) + " 2 " + q(dir + "/src") + " " + q(dir + "/one"));
    long long need = 0, free = 0;
    ASSERT_EQ(std::sscanf(sizes.c_str(), "%lld %lld", &need, &free), 2) << sizes;
    struct statvfs room;
    ASSERT_EQ(statvfs(dir.c_str(), &room), 0);
    long long block = room.f_frsize;
    // 2 given, src and src/bin; 5000 bytes in two blocks; one byte in one.
    EXPECT_EQ(need, 4 * block + 2 * block + block);
    EXPECT_GT(free, 0);
    EXPECT_EQ(eval("spaceFor " + q(dir) + " 0 " + q(dir + "/none")).rfind("ERROR POSIX ENOENT", 0), 0u);
}

// The sync runs its script once while the data is written, and fails
// as the script's other commands do; the script's own errors do not
// fail it.
TEST_F(TreeCommandsTest, SyncRunsItsScriptMeanwhile) {
    EXPECT_EQ(eval("set ran 0; syncTree " + q(dir) + " {incr ran}; set ran"), "1");
    EXPECT_EQ(eval("syncTree " + q(dir) + " {error no}"), "");
    EXPECT_EQ(eval("syncTree " + q(dir + "/none")).rfind("ERROR POSIX ENOENT", 0), 0u);
    EXPECT_EQ(eval("list [catch syncTree message] $message"),
              "1 {wrong # args: should be \"syncTree dir ?meanwhile?\"}");
}

}  // namespace
