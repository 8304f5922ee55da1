// tree_moves.cc: putting a tree in place (see tree_moves.h).
#include "tree_moves.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "held_trees.h"
#include "sibling_names.h"

namespace {

// renameat2 as a system call, by this machine's number (316 on x86-64,
// 276 on aarch64): glibc's wrapper came with 2.28, newer than the glibc
// the shipped binary asks for.
constexpr long renameat2_number = SYS_renameat2;

// renameat2 with flags, rename(2) without: a kernel without renameat2
// still renames.
int system_renameat2(const char* from, const char* to, unsigned flags) {
    if (flags == 0) {
        return rename(from, to);
    }
    return static_cast<int>(syscall(renameat2_number, AT_FDCWD, from, AT_FDCWD, to, flags));
}

// Whether error says that the file system cannot do this kind of
// rename (not that it failed): it then takes a fallback.
bool cannot_rename_so(int error) {
    return error == EINVAL || error == ENOSYS;
}

// Whether the directory dir lists an entry called name.
bool lists_entry(const std::string& dir, const char* name) {
    DIR* listing = opendir(dir.c_str());
    if (listing == nullptr) {
        return false;
    }
    bool found = false;
    while (dirent* entry = readdir(listing)) {
        found = found || std::strcmp(entry->d_name, name) == 0;
    }
    closedir(listing);
    return found;
}

}  // namespace

int (*rename_call)(const char* from, const char* to, unsigned flags) = system_renameat2;

int renames_keep_entries(const std::string& dir) {
    // Whole paths, below the tree: its own entries.
    const std::string probe = dir + "/.setup-probe";
    const std::string moved = dir + "/.setup-probe-moved";
    const char entry[] = "entry";
    if (mkdir(probe.c_str(), 0700) != 0) {
        return errno;
    }
    int error = 0;
    int file = open((probe + "/" + entry).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (file < 0) {
        error = errno;
    } else {
        close(file);
        if (renameat(AT_FDCWD, probe.c_str(), AT_FDCWD, moved.c_str()) != 0) {
            error = errno;
        } else {
            // Listed, not looked up: the kernel's cache of names would
            // find the entry where the file system lost it.
            error = lists_entry(moved, entry) ? 0 : ENOTRECOVERABLE;
            unlink((moved + "/" + entry).c_str());
            rmdir(moved.c_str());
        }
    }
    unlink((probe + "/" + entry).c_str());
    rmdir(probe.c_str());
    return error;
}

int move_tree(const std::string& from, const std::string& to) {
    if (rename_call(from.c_str(), to.c_str(), rename_noreplace) == 0) {
        return 0;
    }
    if (!cannot_rename_so(errno)) {
        return errno;
    }
    // Only what is made at to between the look and the rename (an empty
    // directory) would be replaced.
    if (!is_free(to)) {
        return EEXIST;
    }
    return rename_call(from.c_str(), to.c_str(), 0) == 0 ? 0 : errno;
}

Swap swap_trees(const std::string& tree, const std::string& place) {
    Swap swap;
    HeldTree* previous = nullptr;
    if ((swap.error = own_tree(tree, {"complete"})) != 0 ||
        (swap.error = lock_tree(place, &previous)) != 0) {
        return swap;
    }
    // On every way back the previous installation loses the mark again.
    auto back = [&](int error) {
        swap.error = error;
        remove_mark(*previous, place);
        return swap;
    };
    if ((swap.error = write_mark(*previous, place, "previous", tree, place)) != 0) {
        return back(swap.error);
    }
    if (rename_call(tree.c_str(), place.c_str(), rename_exchange) == 0) {
        swap.previous = tree;
        return swap;
    }
    if (!cannot_rename_so(errno)) {
        return back(errno);
    }
    std::string aside = free_sibling(place, ".old");
    if (aside.empty()) {
        return back(ENAMETOOLONG);
    }
    if ((swap.error = write_mark(*previous, place, "previous", aside, place)) != 0) {
        return back(swap.error);
    }
    if (rename_call(place.c_str(), aside.c_str(), 0) != 0) {
        return back(errno);
    }
    if (rename_call(tree.c_str(), place.c_str(), 0) != 0) {
        swap.error = errno;
        if (rename_call(aside.c_str(), place.c_str(), 0) == 0) {
            remove_mark(*previous, place);
        } else {
            swap.place_whole = false;  // the next run brings it back
        }
        return swap;
    }
    swap.previous = aside;
    return swap;
}
