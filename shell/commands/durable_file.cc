// durable_file.cc: how a file that setup writes reaches the disk (see
// durable_file.h).
#include "durable_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "command_words.h"
#include "sibling_names.h"

namespace {

// What own_draft_name puts after the name, before the writer's host.
constexpr char draft_infix[] = ".setup-";
constexpr std::size_t random_size = 6;
constexpr char random_letters[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
// The most a host name takes in a draft's name, and a process id.
constexpr std::size_t host_room = 64;
constexpr std::size_t pid_room = 10;
// What follows draft_infix at most: host, "-", pid, "-", random part.
constexpr std::size_t signature_room = host_room + 1 + pid_room + 1 + random_size;

// A draft whose writer's lock cannot be asked (the file system refuses
// locks) and that has not changed for this long is stale, whoever wrote
// it: a writer takes seconds, and a process id is reused in the end.
constexpr time_t stale_age = 24 * 60 * 60;

// Links followed at most, as the kernel does (its MAXSYMLINKS).
constexpr int most_links = 40;

// Whether c may stand in a host's name as a draft's name carries it.
bool host_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           c == '.' || c == '-' || c == '_';
}

// This machine's name as a draft's name carries it: letters, digits,
// dots and dashes, anything else as "_", at most host_room bytes.
std::string host_part() {
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') {
        std::strcpy(name, "_");
    }
    std::string part;
    for (const char* c = name; *c != '\0' && part.size() < host_room; ++c) {
        part += host_char(*c) ? *c : '_';
    }
    return part;
}

// The start of own_draft_name's names for target, up to the host.
std::string own_draft_prefix(const std::string& target) {
    std::string name = tail_of(target);
    if (!name.empty() && name[0] == '.') {
        name.erase(0, 1);
    }
    std::size_t room = name_max - 1 - (sizeof draft_infix - 1) - signature_room;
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

// The writer a draft's name tells of.
struct Writer {
    std::string host;  // its machine (host_part there)
    long pid = 0;      // its process there
};

// Whether name is one that own_draft_name gives with prefix; if so, its
// writer in *writer.
bool is_own_draft(const std::string& name, const std::string& prefix, Writer* writer) {
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) {
        return false;
    }
    std::string rest = name.substr(prefix.size());  // host-pid-random
    if (rest.size() < 1 + 1 + 1 + 1 + random_size || rest[rest.size() - random_size - 1] != '-') {
        return false;
    }
    for (std::size_t i = rest.size() - random_size; i < rest.size(); ++i) {
        if (std::strchr(random_letters, rest[i]) == nullptr) {
            return false;
        }
    }
    std::size_t pid_end = rest.size() - random_size - 1;
    std::size_t pid_start = pid_end;
    while (pid_start > 0 && rest[pid_start - 1] >= '0' && rest[pid_start - 1] <= '9') {
        --pid_start;
    }
    if (pid_start == pid_end || pid_end - pid_start > pid_room || pid_start < 2 ||
        rest[pid_start - 1] != '-' || rest[pid_start] == '0') {
        return false;
    }
    writer->host = rest.substr(0, pid_start - 1);
    if (writer->host.size() > host_room) {
        return false;
    }
    for (char c : writer->host) {
        if (!host_char(c)) {
            return false;
        }
    }
    writer->pid = std::strtol(rest.c_str() + pid_start, nullptr, 10);
    return writer->pid <= INT_MAX;
}

// Whether the writer of the draft open as fd, of status about, named as
// by writer, is gone: its lock (held until the draft is renamed) is
// free. Where the file system refuses the lock (EBADF, ENOLCK, ...), by
// its name: another process of this machine that has ended, or a draft
// unchanged for stale_age.
bool writer_gone(int fd, const struct stat& about, const Writer& writer) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
        return true;
    }
    if (errno == EWOULDBLOCK) {
        return false;
    }
    if (time(nullptr) - about.st_ctim.tv_sec > stale_age) {
        return true;
    }
    return writer.host == host_part() && writer.pid != getpid() &&
           kill(static_cast<pid_t>(writer.pid), 0) != 0 && errno == ESRCH;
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

// Opens draft's target, the regular file it replaces, to be written in
// place: where a file written whole could not be what the file was.
// Returns 0 or errno.
int begin_in_place(Draft* draft) {
    draft->fd = open(draft->target.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (draft->fd < 0) {
        return errno;
    }
    struct stat now;
    if (fstat(draft->fd, &now) != 0 || now.st_dev != draft->replaced.st_dev ||
        now.st_ino != draft->replaced.st_ino) {
        close(draft->fd);
        draft->fd = -1;
        return EAGAIN;  // another file is there now
    }
    draft->path.clear();
    draft->in_place = true;
    return 0;
}

// Gives the draft the owner, group and mode of the file it replaces.
// Returns 0, EPERM when this run may not give it that owner or group, or
// another errno.
int keep_what_it_was(const Draft& draft) {
    struct stat now;
    if (fstat(draft.fd, &now) != 0) {
        return errno;
    }
    const struct stat& was = draft.replaced;
    if ((now.st_uid != was.st_uid || now.st_gid != was.st_gid) &&
        fchown(draft.fd, was.st_uid, was.st_gid) != 0) {
        return errno;
    }
    int error = fchmod(draft.fd, was.st_mode & 07777) == 0 ? 0 : errno;
    return status_not_stored(error) ? 0 : error;
}

}  // namespace

bool status_not_stored(int error) {
    return error == EPERM || error == ENOSYS || error == ENOTSUP || error == EOPNOTSUPP;
}

bool directory_sync_unsupported(int error) {
    // EBADF: systems that sync only what is open for writing, which a
    // directory never is.
    return error == EINVAL || error == ENOTSUP || error == EOPNOTSUPP || error == ENOSYS ||
           error == EBADF;
}

int own_as_directory(int fd, const std::string& dir) {
    struct stat holder;
    if (stat(dir.c_str(), &holder) != 0 || holder.st_uid == geteuid()) {
        return 0;
    }
    int error = fchown(fd, holder.st_uid, holder.st_gid) == 0 ? 0 : errno;
    return status_not_stored(error) ? 0 : error;  // a user's own run may not
}

mode_t new_file_bits(mode_t source) {
    return source & 0777;
}

mode_t run_umask() {
    // /proc tells it without changing it, which another thread could see.
    if (FILE* status = std::fopen("/proc/self/status", "re")) {
        char line[256];
        unsigned int mask;
        while (std::fgets(line, sizeof line, status) != nullptr) {
            if (std::sscanf(line, "Umask: %o", &mask) == 1) {
                std::fclose(status);
                return static_cast<mode_t>(mask);
            }
        }
        std::fclose(status);
    }
    mode_t mask = umask(022);
    umask(mask);
    return mask;
}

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
    return own_draft_prefix(target) + host_part() + "-" + std::to_string(getpid()) + "-" +
           std::string(random_size, 'X');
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
    // Held until it is renamed: a later run's remove_stale_drafts leaves
    // a draft alone that a run still writes. Taken on a descriptor open
    // for writing, as NFS needs it.
    flock(draft->fd, LOCK_EX | LOCK_NB);
    return 0;
}

int begin_home_file(const std::string& path, mode_t mode, Draft* draft) {
    if (path.empty()) {
        return ENOENT;
    }
    std::string target;
    if (int error = followed_target(path, &target)) {
        return error;
    }
    // Only this user may open it until it has its bits: a descriptor
    // opened meanwhile would read what is written later.
    int error = begin_draft(target, own_draft_name(target), 0600, draft);
    bool replaces_file = draft->replaces && S_ISREG(draft->replaced.st_mode);
    if (error != 0) {
        // A directory this run cannot write in.
        return replaces_file && (error == EACCES || error == EPERM) ? begin_in_place(draft)
                                                                    : error;
    }
    if (!replaces_file) {
        error = own_as_directory(draft->fd, parent_of(target));
        if (error == 0 && fchmod(draft->fd, mode & ~run_umask()) != 0 && !status_not_stored(errno)) {
            error = errno;
        }
    } else if (draft->replaced.st_nlink > 1) {
        error = EMLINK;  // its other names would keep the old file
    } else {
        error = keep_what_it_was(*draft);
    }
    if (error != 0) {
        drop_draft(draft);
        if (replaces_file && (error == EMLINK || status_not_stored(error))) {
            return begin_in_place(draft);
        }
    }
    return error;
}

int finish_draft(Draft* draft, bool durable) {
    int error = 0;
    if (draft->in_place) {
        off_t end = lseek(draft->fd, 0, SEEK_CUR);
        if (end < 0 || ftruncate(draft->fd, end) != 0 || (durable && fsync(draft->fd) != 0)) {
            error = errno;
        }
        if (close(draft->fd) != 0 && error == 0) {
            error = errno;
        }
        draft->fd = -1;
        draft->placed = error == 0;
        return error;
    }
    if (durable && fsync(draft->fd) != 0) {
        error = errno;
    } else if (!durable) {
        // No lock needed: closed first, so that a late write error shows.
        if (close(draft->fd) != 0) {
            error = errno;
        }
        draft->fd = -1;
    }
    if (error == 0 && rename(draft->path.c_str(), draft->target.c_str()) != 0) {
        error = errno;
    }
    if (error != 0) {
        unlink(draft->path.c_str());
        if (draft->fd >= 0) {
            close_quietly(draft->fd);
            draft->fd = -1;
        }
        return error;
    }
    draft->placed = true;
    if (draft->fd >= 0) {
        close(draft->fd);  // its data is on the disk: the lock goes now
        draft->fd = -1;
    }
    if (durable) {
        draft->unsynced = sync_directory_entries(parent_of(draft->target));
    }
    return 0;
}

void drop_draft(Draft* draft) {
    if (draft->fd >= 0) {
        if (!draft->in_place) {
            unlink(draft->path.c_str());
        }
        close_quietly(draft->fd);
        draft->fd = -1;
    }
}

int remove_stale_drafts(const std::string& target) {
    std::string followed;
    if (int error = followed_target(target, &followed)) {
        return error;
    }
    std::string dir = parent_of(followed);
    std::string prefix = own_draft_prefix(followed);
    std::vector<std::pair<std::string, Writer>> drafts;
    DIR* listing = opendir(dir.c_str());
    if (listing == nullptr) {
        return errno == ENOENT ? 0 : errno;
    }
    while (dirent* entry = readdir(listing)) {
        Writer writer;
        if (is_own_draft(entry->d_name, prefix, &writer)) {
            drafts.emplace_back(entry->d_name, writer);
        }
    }
    closedir(listing);
    struct stat holder;
    uid_t home_owner = stat(dir.c_str(), &holder) == 0 ? holder.st_uid : geteuid();
    std::string beside = (dir == "/" ? "" : dir) + "/";
    for (const auto& draft : drafts) {
        std::string path = beside + draft.first;
        // Open for writing: NFS locks only such a descriptor.
        const int flags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
        int fd = open(path.c_str(), O_RDWR | flags);
        if (fd < 0 && (errno == EACCES || errno == EPERM)) {
            fd = open(path.c_str(), O_RDONLY | flags);
        }
        if (fd < 0) {
            continue;
        }
        struct stat about, now;
        bool users = fstat(fd, &about) == 0 &&
                     (about.st_uid == geteuid() || (geteuid() == 0 && about.st_uid == home_owner));
        // Only the file looked at goes: not one put under its name since.
        if (users && S_ISREG(about.st_mode) && writer_gone(fd, about, draft.second) &&
            lstat(path.c_str(), &now) == 0 && now.st_dev == about.st_dev &&
            now.st_ino == about.st_ino) {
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
    return directory_sync_unsupported(error) ? 0 : error;
}
