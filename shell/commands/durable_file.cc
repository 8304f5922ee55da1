// durable_file.cc: how a file that setup writes reaches the disk (see
// durable_file.h).
#include "durable_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "command_words.h"
#include "sibling_names.h"

namespace {

// What own_draft_name puts after the name, before the six random ones.
constexpr char draft_infix[] = ".setup-";
constexpr std::size_t random_size = 6;
constexpr char random_letters[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

// Links followed at most, as the kernel does (its MAXSYMLINKS).
constexpr int most_links = 40;

// The start of own_draft_name's names for target, up to the random part.
std::string own_draft_prefix(const std::string& target) {
    std::string name = tail_of(target);
    if (!name.empty() && name[0] == '.') {
        name.erase(0, 1);
    }
    std::size_t room = name_max - 1 - (sizeof draft_infix - 1) - random_size;
    return "." + shortened(name, room) + draft_infix;
}

// Six random letters or digits from the kernel's generator (the clock
// and the process id where it cannot be read).
std::string random_part() {
    unsigned char bytes[random_size];
    int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    bool read_all = fd >= 0 && read(fd, bytes, sizeof bytes) == static_cast<ssize_t>(sizeof bytes);
    if (fd >= 0) {
        close(fd);
    }
    if (!read_all) {
        struct timespec now;
        clock_gettime(CLOCK_REALTIME, &now);
        unsigned long long seed = static_cast<unsigned long long>(now.tv_nsec) ^
                                  (static_cast<unsigned long long>(getpid()) << 32);
        for (unsigned char& byte : bytes) {
            seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
            byte = static_cast<unsigned char>(seed >> 56);
        }
    }
    std::string part;
    for (unsigned char byte : bytes) {
        part += random_letters[byte % (sizeof random_letters - 1)];
    }
    return part;
}

// Whether name is one that own_draft_name gives with prefix.
bool is_own_draft(const std::string& name, const std::string& prefix) {
    if (name.size() != prefix.size() + random_size || name.compare(0, prefix.size(), prefix) != 0) {
        return false;
    }
    for (std::size_t i = prefix.size(); i < name.size(); ++i) {
        if (std::strchr(random_letters, name[i]) == nullptr) {
            return false;
        }
    }
    return true;
}

// Creates the file path for writing where nothing has that name. Returns
// the descriptor, or -1 with errno set.
int create_new(const std::string& path, mode_t mode) {
    return open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
}

// Closes fd, keeping errno as it was.
void close_quietly(int fd) {
    int saved = errno;
    close(fd);
    errno = saved;
}

}  // namespace

int followed_target(const std::string& path, std::string* target) {
    std::string at = path;
    for (int hops = 0; hops <= most_links; ++hops) {
        struct stat about;
        if (lstat(at.c_str(), &about) != 0 || !S_ISLNK(about.st_mode)) {
            *target = at;  // a file, or nothing yet: written there
            return 0;
        }
        std::vector<char> link(about.st_size > 0 ? about.st_size + 1 : 4096);
        ssize_t size = readlink(at.c_str(), link.data(), link.size());
        if (size < 0) {
            return errno;
        }
        if (static_cast<std::size_t>(size) >= link.size()) {
            return ENAMETOOLONG;  // it changed meanwhile
        }
        std::string named(link.data(), size);
        if (named.empty()) {
            return ENOENT;
        }
        if (named[0] != '/') {
            std::string dir = parent_of(at);
            named = (dir == "/" ? "" : dir) + "/" + named;
        }
        at = named;
    }
    return ELOOP;
}

std::string own_draft_name(const std::string& target) {
    return own_draft_prefix(target) + std::string(random_size, 'X');
}

int begin_draft(const std::string& target, const std::string& name, mode_t mode,
                Draft* draft) {
    std::string dir = parent_of(target);
    std::string beside = (dir == "/" ? "" : dir) + "/";
    const std::string placeholder(random_size, 'X');
    bool templated = name.size() >= random_size &&
                     name.compare(name.size() - random_size, random_size, placeholder) == 0;
    draft->target = target;
    draft->replaces = lstat(target.c_str(), &draft->replaced) == 0;
    if (templated) {
        std::string stem = name.substr(0, name.size() - random_size);
        for (int tries = 0; tries < 100 && draft->fd < 0; ++tries) {
            draft->path = beside + stem + random_part();
            draft->fd = create_new(draft->path, mode);
            if (draft->fd < 0 && errno != EEXIST) {
                break;
            }
        }
    } else {
        draft->path = beside + name;
        if (unlink(draft->path.c_str()) != 0 && errno != ENOENT) {
            return errno;
        }
        draft->fd = create_new(draft->path, mode);
    }
    if (draft->fd < 0) {
        return errno;
    }
    // Held while it is written: a later run's remove_stale_drafts leaves
    // a draft alone that a run still writes.
    flock(draft->fd, LOCK_EX | LOCK_NB);
    return 0;
}

int finish_draft(Draft* draft, bool durable) {
    int error = durable && fsync(draft->fd) != 0 ? errno : 0;
    if (error != 0) {
        close_quietly(draft->fd);
    } else if (close(draft->fd) != 0) {
        error = errno;
    }
    draft->fd = -1;
    if (error == 0 && rename(draft->path.c_str(), draft->target.c_str()) != 0) {
        error = errno;
    }
    if (error != 0) {
        unlink(draft->path.c_str());
        return error;
    }
    draft->placed = true;
    return durable ? sync_directory_entries(parent_of(draft->target)) : 0;
}

void drop_draft(Draft* draft) {
    if (draft->fd >= 0) {
        close_quietly(draft->fd);
        draft->fd = -1;
        unlink(draft->path.c_str());
    }
}

int remove_stale_drafts(const std::string& target) {
    std::string followed;
    if (int error = followed_target(target, &followed)) {
        return error;
    }
    std::string dir = parent_of(followed);
    std::string prefix = own_draft_prefix(followed);
    std::vector<std::string> stale;
    DIR* listing = opendir(dir.c_str());
    if (listing == nullptr) {
        return errno == ENOENT ? 0 : errno;
    }
    while (dirent* entry = readdir(listing)) {
        if (is_own_draft(entry->d_name, prefix)) {
            stale.push_back(entry->d_name);
        }
    }
    closedir(listing);
    std::string beside = (dir == "/" ? "" : dir) + "/";
    for (const std::string& name : stale) {
        std::string path = beside + name;
        int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        struct stat about, now;
        // Only the file looked at goes: not one put under its name since.
        if (fstat(fd, &about) == 0 && S_ISREG(about.st_mode) && about.st_uid == geteuid() &&
            flock(fd, LOCK_EX | LOCK_NB) == 0 && lstat(path.c_str(), &now) == 0 &&
            now.st_dev == about.st_dev && now.st_ino == about.st_ino) {
            unlink(path.c_str());
        }
        close(fd);
    }
    return 0;
}

int write_all(int fd, const std::string& text) {
    for (std::size_t put = 0; put < text.size();) {
        ssize_t n = write(fd, text.data() + put, text.size() - put);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        put += n;
    }
    return 0;
}

int sync_directory_entries(const std::string& dir) {
    int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return errno;
    }
    int error = fsync(fd) == 0 ? 0 : errno;
    close(fd);
    return error;
}
