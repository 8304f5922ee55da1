// held_trees.cc: the trees this run holds (see held_trees.h).
#include "held_trees.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <list>

#include "command_words.h"
#include "durable_file.h"
#include "tree_marks.h"

namespace {

// A list: a held tree stays where it is while others come and go.
std::list<HeldTree> held;

// Whether about is the identity of tree.
bool is_tree(const HeldTree& tree, const struct stat& about) {
    return tree.dev == about.st_dev && tree.ino == about.st_ino;
}

// The held tree with the identity of about, or nullptr.
HeldTree* held_as(const struct stat& about) {
    for (HeldTree& tree : held) {
        if (is_tree(tree, about)) {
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

int own_tree(const std::string& path, std::initializer_list<const char*> roles) {
    Mark mark = read_mark(path);
    if (!mark.counts || held_at(path) == nullptr) {
        return EPERM;
    }
    for (const char* role : roles) {
        if (mark.role == role) {
            return 0;
        }
    }
    return EPERM;
}

int lock_tree(const std::string& dir, HeldTree** tree) {
    int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return errno;
    }
    struct stat about;
    if (fstat(fd, &about) != 0) {
        close(fd);
        return errno;
    }
    if (HeldTree* already = held_as(about)) {
        close(fd);
        if (tree != nullptr) {
            *tree = already;
        }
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
    if (tree != nullptr) {
        *tree = &held.back();
    }
    return 0;
}

void unlock_trees() {
    for (const HeldTree& tree : held) {
        close(tree.fd);
    }
    held.clear();
}

bool take_tree(const std::string& path, HeldTree* tree) {
    struct stat about;
    if (lstat(path.c_str(), &about) != 0) {
        return false;
    }
    for (auto at = held.begin(); at != held.end(); ++at) {
        if (is_tree(*at, about)) {
            *tree = *at;
            held.erase(at);
            return true;
        }
    }
    return false;
}

int write_mark(HeldTree& tree, const std::string& dir, const std::string& role,
               const std::string& name, const std::string& place) {
    std::string token = tree.token.empty() ? new_token() : tree.token;
    if (token.empty()) {
        return EIO;
    }
    bool placed;
    int error = write_mark_file(dir, token, role, name, place, &placed);
    if (placed) {
        // Renamed into place, synced or not: the mark is this token's.
        tree.token = token;
    }
    return error;
}

int remove_mark(const HeldTree& tree, const std::string& dir) {
    if (tree.token.empty()) {
        return 0;
    }
    remove_mark_draft(dir, tree.token);
    if (!marked_with(dir, tree.token)) {
        return 0;
    }
    if (unlink((dir + "/" + mark_name).c_str()) != 0) {
        return errno == ENOENT ? 0 : errno;
    }
    return sync_directory_entries(dir);
}

int drop_empty_tree(const HeldTree& tree, const std::string& dir) {
    struct stat about;
    Mark mark = read_mark(dir);
    if (lstat(dir.c_str(), &about) != 0 || !is_tree(tree, about) ||
        !marked_with(dir, tree.token)) {
        return EPERM;
    }
    // Not remove_mark: its sync would put the unmarked, empty tree on the
    // disk on its own.
    unlink((dir + "/" + mark_draft).c_str());
    if (unlink((dir + "/" + mark_name).c_str()) != 0 && errno != ENOENT) {
        return errno;
    }
    if (rmdir(dir.c_str()) != 0) {
        int error = errno;
        bool placed;
        write_mark_file(dir, tree.token, mark.role, mark.name, mark.place, &placed);
        return error;
    }
    return sync_directory_entries(parent_of(dir));
}
