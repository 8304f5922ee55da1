// tree_locks.cc: the trees this run holds (see tree_locks.h).
#include "tree_locks.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "tree_marks.h"

namespace {

std::vector<HeldTree> held;

// The held tree with the identity of about, or nullptr.
HeldTree* held_as(const struct stat& about) {
    for (HeldTree& tree : held) {
        if (tree.dev == about.st_dev && tree.ino == about.st_ino) {
            return &tree;
        }
    }
    return nullptr;
}

}  // namespace

HeldTree* held_at(const std::string& path) {
    struct stat about;
    return lstat(path.c_str(), &about) == 0 ? held_as(about) : nullptr;
}

bool holds(const std::string& path) {
    return held_at(path) != nullptr;
}

int lock_tree(const std::string& dir) {
    int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return errno;
    }
    struct stat about;
    if (fstat(fd, &about) != 0 || held_as(about) != nullptr) {
        close(fd);
        return 0;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int error = errno;
        if (error == EWOULDBLOCK) {
            close(fd);
            return error;
        }
        // ENOLCK, EOPNOTSUPP, ...: a file system without locks. The run
        // goes on without; the descriptor still says which tree it is.
    }
    held.push_back({about.st_dev, about.st_ino, fd, mark_token(dir)});
    return 0;
}

void unlock_trees() {
    for (const HeldTree& tree : held) {
        close(tree.fd);
    }
    held.clear();
}
