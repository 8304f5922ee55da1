// tree_walk.cc: walks over a whole directory tree (see tree_walk.h).
#include "tree_walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace {

// The names in the open directory fd, without "." and "..". Returns 0 or
// errno.
int names_in(int fd, std::vector<std::string>* names) {
    int copy = dup(fd);
    DIR* dir = copy < 0 ? nullptr : fdopendir(copy);
    if (dir == nullptr) {
        int error = errno;
        if (copy >= 0) {
            close(copy);
        }
        return error;
    }
    // The copy shares the descriptor's offset, which an earlier walk may
    // have left at the end.
    rewinddir(dir);
    errno = 0;
    while (dirent* entry = readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
            names->push_back(entry->d_name);
        }
        errno = 0;
    }
    int error = errno;
    closedir(dir);
    return error;
}

// Makes the directory name in the directory at, described by about,
// readable, writable and searchable by its owner when it is this user's
// and is not yet. Returns 0 or errno.
int open_up(int at, const char* name, const struct stat& about) {
    if (about.st_uid != geteuid() || (about.st_mode & 0700) == 0700) {
        return 0;
    }
    return fchmodat(at, name, (about.st_mode & 07777) | 0700, 0) == 0 ? 0 : errno;
}

// Opens the directory name in at without following a link. Returns the
// descriptor or -1 with errno set.
int open_directory(int at, const char* name) {
    return openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// Deletes the content of the open directory fd, at path, on the device
// dev, except the entries named in keep, counting each entry deleted in
// *removed (when given). Returns 0 or errno with *where set.
int empty_open(int fd, const std::string& path, dev_t dev,
               const std::vector<std::string>& keep, std::string* where,
               std::atomic<unsigned long>* removed) {
    std::vector<std::string> names;
    if (int error = names_in(fd, &names)) {
        *where = path;
        return error;
    }
    for (const std::string& name : names) {
        if (std::find(keep.begin(), keep.end(), name) != keep.end()) {
            continue;
        }
        std::string inner = path + "/" + name;
        struct stat about;
        if (fstatat(fd, name.c_str(), &about, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT) {
                continue;
            }
            *where = inner;
            return errno;
        }
        if (S_ISDIR(about.st_mode)) {
            if (about.st_dev != dev) {
                *where = inner;
                return EXDEV;  // a mount point: what lies there is not the tree's
            }
            int sub = -1;
            int error = open_up(fd, name.c_str(), about);
            if (error == 0) {
                sub = open_directory(fd, name.c_str());
                error = sub < 0 ? errno : empty_open(sub, inner, dev, {}, where, removed);
            } else {
                *where = inner;
            }
            if (sub >= 0) {
                close(sub);
            }
            if (error != 0) {
                if (where->empty()) {
                    *where = inner;
                }
                return error;
            }
            if (unlinkat(fd, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) {
                *where = inner;
                return errno;
            }
        } else if (unlinkat(fd, name.c_str(), 0) != 0 && errno != ENOENT) {
            *where = inner;
            return errno;
        }
        if (removed != nullptr) {
            removed->fetch_add(1, std::memory_order_relaxed);
        }
    }
    return 0;
}

// Whether the open file fd carries a flag that forbids deleting it or
// its entries (immutable, append-only). File systems without flags have
// none.
bool locked_by_flags(int fd) {
    int flags = 0;
    return ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 &&
           (flags & (FS_IMMUTABLE_FL | FS_APPEND_FL)) != 0;
}

// What undeletable_reason needs to know of an entry.
struct Entry {
    struct stat about;  // its lstat data: type and mode, owner, device
    int flagged;        // 1: immutable or append-only, 0: neither, -1: not known
};

// Looks at the entry name in the open directory fd, without following a
// link, with statx where the kernel has it: one call, where a regular
// file's flags would otherwise take opening it, asking and closing it,
// for thousands of files. Returns 0 or errno.
int look(int fd, const char* name, Entry* entry) {
    entry->flagged = -1;
#ifdef SYS_statx
    // glibc's wrapper came only with 2.28, newer than the glibc the
    // shipped binary asks for.
    static bool no_statx = false;
    if (!no_statx) {
        struct statx about;
        const unsigned flags = STATX_ATTR_IMMUTABLE | STATX_ATTR_APPEND;
        if (syscall(SYS_statx, fd, name, AT_SYMLINK_NOFOLLOW,
                    STATX_TYPE | STATX_MODE | STATX_UID, &about) == 0) {
            entry->about = {};
            entry->about.st_mode = about.stx_mode;
            entry->about.st_uid = about.stx_uid;
            entry->about.st_dev = makedev(about.stx_dev_major, about.stx_dev_minor);
            // Only a file system that reports both flags tells.
            if ((about.stx_attributes_mask & flags) == flags) {
                entry->flagged = (about.stx_attributes & flags) != 0;
            }
            return 0;
        }
        if (errno != ENOSYS) {
            return errno;
        }
        no_statx = true;  // a kernel before 4.11
    }
#endif
    return fstatat(fd, name, &entry->about, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno;
}

// "<path>: <reason for error>".
std::string reason(const std::string& path, int error) {
    return path + ": " + std::strerror(error);
}

// undeletable_reason for the open directory fd at path (about its lstat
// data) on the device dev.
std::string undeletable_open(int fd, const std::string& path, const struct stat& about,
                             dev_t dev) {
    uid_t me = geteuid();
    if (locked_by_flags(fd)) {
        return reason(path, EPERM);
    }
    // A directory of this user's is opened up as it is deleted.
    if (about.st_uid != me && faccessat(fd, ".", R_OK | W_OK | X_OK, AT_EACCESS) != 0) {
        return reason(path, EACCES);
    }
    std::vector<std::string> names;
    if (int error = names_in(fd, &names)) {
        return reason(path, error);
    }
    bool sticky = (about.st_mode & S_ISVTX) != 0 && me != 0 && about.st_uid != me;
    for (const std::string& name : names) {
        std::string inner = path + "/" + name;
        Entry looked;
        if (look(fd, name.c_str(), &looked) != 0) {
            continue;  // gone meanwhile
        }
        const struct stat& entry = looked.about;
        if (sticky && entry.st_uid != me) {
            return reason(inner, EPERM);
        }
        if (entry.st_dev != dev) {
            return reason(inner, EXDEV);
        }
        if (S_ISDIR(entry.st_mode)) {
            if (entry.st_uid == me && (entry.st_mode & 0500) != 0500) {
                continue;  // opened up when deleted; flags seen then
            }
            int sub = open_directory(fd, name.c_str());
            if (sub < 0) {
                return reason(inner, errno);
            }
            std::string found = undeletable_open(sub, inner, entry, dev);
            close(sub);
            if (!found.empty()) {
                return found;
            }
        } else if (S_ISREG(entry.st_mode) && looked.flagged == 1) {
            return reason(inner, EPERM);
        } else if (S_ISREG(entry.st_mode) && looked.flagged < 0) {
            // Where statx does not tell, flags are read through an open
            // file; one that this user may not read is looked at no
            // further.
            int file = openat(fd, name.c_str(),
                              O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
            if (file >= 0) {
                bool flagged = locked_by_flags(file);
                close(file);
                if (flagged) {
                    return reason(inner, EPERM);
                }
            }
        }
    }
    return "";
}

// The directory holding path.
std::string parent_of(const std::string& path) {
    std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

int empty_tree(const std::string& dir, const std::vector<std::string>& keep,
               std::string* where) {
    int fd = open_directory(AT_FDCWD, dir.c_str());
    if (fd < 0) {
        // A directory of this user's that may not even be read: opened
        // up first, by its name.
        struct stat about;
        if (errno != EACCES || lstat(dir.c_str(), &about) != 0 ||
            open_up(AT_FDCWD, dir.c_str(), about) != 0 ||
            (fd = open_directory(AT_FDCWD, dir.c_str())) < 0) {
            *where = dir;
            return errno;
        }
    }
    int error = empty_directory(fd, dir, keep, where);
    close(fd);
    return error;
}

int empty_directory(int fd, const std::string& path, const std::vector<std::string>& keep,
                    std::string* where, std::atomic<unsigned long>* removed) {
    struct stat about;
    if (fstat(fd, &about) != 0) {
        *where = path;
        return errno;
    }
    if (about.st_uid == geteuid() && (about.st_mode & 0700) != 0700 &&
        fchmod(fd, (about.st_mode & 07777) | 0700) != 0) {
        *where = path;
        return errno;
    }
    return empty_open(fd, path, about.st_dev, keep, where, removed);
}

std::string undeletable_reason(const std::string& dir) {
    uid_t me = geteuid();
    std::string parent = parent_of(dir);
    struct stat about, above;
    if (lstat(dir.c_str(), &about) != 0) {
        return reason(dir, errno);
    }
    if (stat(parent.c_str(), &above) != 0) {
        return reason(parent, errno);
    }
    if (access(parent.c_str(), W_OK | X_OK) != 0) {
        return reason(parent, errno);
    }
    if ((above.st_mode & S_ISVTX) != 0 && me != 0 && about.st_uid != me && above.st_uid != me) {
        return reason(dir, EPERM);
    }
    int up = open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (up >= 0) {
        bool flagged = locked_by_flags(up);
        close(up);
        if (flagged) {
            return reason(parent, EPERM);
        }
    }
    if (about.st_uid == me && (about.st_mode & 0500) != 0500) {
        return "";  // opened up when deleted
    }
    int fd = open_directory(AT_FDCWD, dir.c_str());
    if (fd < 0) {
        return reason(dir, errno);
    }
    std::string found = undeletable_open(fd, dir, about, about.st_dev);
    close(fd);
    return found;
}

int tree_bytes(const std::string& path, off_t block, unsigned long long* bytes) {
    struct stat about;
    if (lstat(path.c_str(), &about) != 0) {
        return errno;
    }
    if (!S_ISDIR(about.st_mode)) {
        if (S_ISREG(about.st_mode) || S_ISLNK(about.st_mode)) {
            *bytes += (about.st_size + block - 1) / block * block;
        }
        return 0;
    }
    *bytes += block;
    int fd = open_directory(AT_FDCWD, path.c_str());
    if (fd < 0) {
        return errno;
    }
    std::vector<std::string> names;
    int error = names_in(fd, &names);
    close(fd);
    for (const std::string& name : names) {
        if (error == 0) {
            error = tree_bytes(path + "/" + name, block, bytes);
        }
    }
    return error;
}
