// Tests of the program's own copying of regular files: the data through
// the kernel and through the buffer, large files under a temporary name,
// and what stands at the target afterwards.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "file_copy.h"

namespace {

class FileCopyTest : public ::testing::Test {
protected:
    void SetUp() override {
        char name[] = "/tmp/file_copy_test.XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        dir = name;
    }
    void TearDown() override { std::system(("rm -rf " + dir).c_str()); }

    // A file of size bytes that differ from place to place.
    std::string make_file(const std::string& name, std::size_t size) {
        std::string data(size, '\0');
        for (std::size_t i = 0; i < size; ++i) {
            data[i] = static_cast<char>(i * 7 + i / 4093);
        }
        std::ofstream(dir + "/" + name, std::ios::binary) << data;
        return data;
    }
    std::string read(const std::string& name) {
        std::ifstream f(dir + "/" + name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), {});
    }
    std::vector<std::string> entries() {
        std::vector<std::string> names;
        DIR* d = opendir(dir.c_str());
        while (dirent* e = readdir(d)) {
            if (e->d_name[0] != '.' || e->d_name[1] > '.') {
                names.push_back(e->d_name);
            }
        }
        closedir(d);
        return names;
    }

    std::string dir;
};

// Through the kernel, in several calls (as every file larger than one
// call's chunk goes), and through the buffer.
TEST_F(FileCopyTest, DataThroughTheKernelAndThroughTheBuffer) {
    std::string data = make_file("source", 3 * kernel_chunk + 12345);
    for (bool in_kernel : {true, false}) {
        int in = open((dir + "/source").c_str(), O_RDONLY);
        int out = open((dir + "/copy").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        EXPECT_EQ(copy_data(in, out, in_kernel), 0);
        close(in);
        close(out);
        EXPECT_TRUE(read("copy") == data) << "in_kernel " << in_kernel;
    }
}

// A pipe cannot be copied in the kernel: the buffer takes over.
TEST_F(FileCopyTest, BufferWhereTheKernelCannot) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    ASSERT_EQ(write(ends[1], "through a pipe", 14), 14);
    close(ends[1]);
    int out = open((dir + "/copy").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    EXPECT_EQ(copy_data(ends[0], out, true), 0);
    close(ends[0]);
    close(out);
    EXPECT_EQ(read("copy"), "through a pipe");
}

// Small and large files, the large one under a name of 250 bytes (a
// temporary name longer than that would not fit): the source's bits less
// the umask, as cp without -p gives them (a distribution from a FAT stick
// has every file 0777 or 0666), and the source's times.
TEST_F(FileCopyTest, RegularFilesWithTheSourcesBitsLessTheUmaskAndItsTimes) {
    struct Case {
        mode_t source, mask, copy;
    };
    const Case cases[] = {
        {0777, 022, 0755}, {0666, 022, 0644}, {0777, 077, 0700}, {0666, 077, 0600},
        {06751, 022, 0751},  // set-user-ID and set-group-ID are not copied
        {0444, 0, 0444},
    };
    for (std::size_t size : {std::size_t{100}, std::size_t{1048576}}) {
        for (const Case& c : cases) {
            std::string name = size < 1048576 ? "small" : std::string(250, 'n');
            std::string data = make_file("s", size);
            std::string source = dir + "/s";
            chmod(source.c_str(), c.source);
            const struct timespec times[2] = {{1000000000, 5}, {1100000000, 7}};
            utimensat(AT_FDCWD, source.c_str(), times, 0);
            make_file(name, 10);  // an old file that the copy replaces
            chmod((dir + "/" + name).c_str(), 0444);
            struct stat about;
            ASSERT_EQ(lstat(source.c_str(), &about), 0);
            std::string message;
            mode_t mask = umask(c.mask);
            EXPECT_EQ(copy_regular_file(source.c_str(), about, (dir + "/" + name).c_str(),
                                        &message), 0) << message;
            umask(mask);
            struct stat copied;
            ASSERT_EQ(stat((dir + "/" + name).c_str(), &copied), 0);
            EXPECT_TRUE(read(name) == data);
            EXPECT_EQ(copied.st_mode & 07777, c.copy) << std::oct << c.source << " " << c.mask;
            EXPECT_EQ(copied.st_mtim.tv_sec, 1100000000);
            EXPECT_EQ(copied.st_mtim.tv_nsec, 7);
            EXPECT_EQ(entries().size(), 2u);  // source and copy, no temporary file
            unlink((dir + "/" + name).c_str());
        }
    }
}

// A large file with a progress report is copied by another thread while
// the caller hears how far it is: the same bytes arrive, and the figures
// heard only grow and never pass the size.
TEST_F(FileCopyTest, LargeFileWithProgress) {
    std::string data = make_file("source", 40 * 1048576 + 3);
    struct stat about;
    ASSERT_EQ(lstat((dir + "/source").c_str(), &about), 0);
    std::vector<off_t> heard;
    const CopyProgress progress = {
        [](void* data, off_t done) {
            static_cast<std::vector<off_t>*>(data)->push_back(done);
        },
        &heard};
    std::string message;
    EXPECT_EQ(copy_regular_file((dir + "/source").c_str(), about,
                                (dir + "/copy").c_str(), &message, &progress), 0)
        << message;
    EXPECT_TRUE(read("copy") == data);
    EXPECT_TRUE(std::is_sorted(heard.begin(), heard.end()));
    EXPECT_TRUE(heard.empty() || heard.back() <= about.st_size);
    EXPECT_EQ(entries().size(), 2u);
}

// What stands at the target, for a small file (created first, looked at
// only when the name is taken) and a large one (looked at first): a
// directory stays and the copy fails; a link is replaced, not followed.
TEST_F(FileCopyTest, WhatStandsAtTheTarget) {
    for (std::size_t size : {std::size_t{100}, std::size_t{1048576}}) {
        std::string data = make_file("source", size);
        struct stat about;
        ASSERT_EQ(lstat((dir + "/source").c_str(), &about), 0);
        mkdir((dir + "/sub").c_str(), 0755);
        make_file("sub/inside", 3);
        std::string message;
        EXPECT_EQ(copy_regular_file((dir + "/source").c_str(), about,
                                    (dir + "/sub").c_str(), &message), EISDIR) << size;
        EXPECT_EQ(message, "can't overwrite directory \"" + dir + "/sub\" with file \"" +
                               dir + "/source\"");
        EXPECT_EQ(read("sub/inside").size(), 3u);
        // Said before a source that cannot be opened, as it always was.
        EXPECT_EQ(copy_regular_file((dir + "/none").c_str(), about,
                                    (dir + "/sub").c_str(), &message), EISDIR) << size;
        std::string kept = make_file("kept", 5);
        ASSERT_EQ(symlink("kept", (dir + "/link").c_str()), 0);
        EXPECT_EQ(copy_regular_file((dir + "/source").c_str(), about,
                                    (dir + "/link").c_str(), &message), 0) << message;
        struct stat copied;
        ASSERT_EQ(lstat((dir + "/link").c_str(), &copied), 0);
        EXPECT_TRUE(S_ISREG(copied.st_mode)) << size;
        EXPECT_TRUE(read("link") == data);
        EXPECT_EQ(read("kept"), kept);
        std::system(("rm -rf " + dir + "/*").c_str());
    }
}

TEST_F(FileCopyTest, FailuresLeaveNothingBehind) {
    make_file("big", 2 * 1048576);
    mkdir((dir + "/sub").c_str(), 0755);
    struct stat about;
    ASSERT_EQ(lstat((dir + "/big").c_str(), &about), 0);
    std::string message;
    // A directory at the target stays.
    EXPECT_EQ(copy_regular_file((dir + "/big").c_str(), about, (dir + "/sub").c_str(),
                                &message), EISDIR);
    EXPECT_EQ(message, "can't overwrite directory \"" + dir + "/sub\" with file \"" +
                           dir + "/big\"");
    // No directory to write into.
    EXPECT_EQ(copy_regular_file((dir + "/big").c_str(), about,
                                (dir + "/none/big").c_str(), &message), ENOENT);
    EXPECT_EQ(message, "error copying \"" + dir + "/big\" to \"" + dir +
                           "/none/big\": no such file or directory");
    std::vector<std::string> left = entries();
    EXPECT_EQ(left.size(), 2u);
}

}  // namespace
