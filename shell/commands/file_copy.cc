// file_copy.cc: copying regular files inside the program (see file_copy.h).
#include "file_copy.h"

#include <tcl.h>

#include <fcntl.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "durable_file.h"
#include "thread_end.h"

namespace {

// The read/write buffer, taken once and kept for the life of the process.
constexpr std::size_t buffer_size = 1048576;

char* copy_buffer() {
    static std::unique_ptr<char[]> buffer(new char[buffer_size]);
    return buffer.get();
}

// Starts writing the count bytes of out from offset to the disk, without
// waiting: the tree's sync at the end then finds them written. Called for
// whole chunks only, the data of large files: a small file's data waits
// for the sync, with the others' (starting each one's on its own made an
// installation of 10,000 small files twice as slow).
void start_writeback(int out, off_t offset, off_t count) {
    sync_file_range(out, offset, count, SYNC_FILE_RANGE_WRITE);
}

// Tells progress, if any, that done bytes are copied.
void tell(const CopyProgress* progress, off_t done) {
    if (progress != nullptr) {
        progress->report(progress->data, done);
    }
}

// Copies the rest of in to out through the buffer, done bytes being copied
// already. Returns 0 or errno.
int copy_buffered(int in, int out, off_t done, const CopyProgress* progress) {
    char* buffer = copy_buffer();
    for (;;) {
        ssize_t got = read(in, buffer, buffer_size);
        if (got == 0) {
            return 0;
        }
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        for (ssize_t put = 0; put < got;) {
            ssize_t n = write(out, buffer + put, got - put);
            if (n < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return errno;
            }
            put += n;
        }
        if (got == static_cast<ssize_t>(buffer_size)) {
            start_writeback(out, done, got);
        }
        done += got;
        tell(progress, done);
    }
}

// errno values with which copy_file_range says that it cannot serve these
// two files (other file systems, no support), not that the copy failed.
bool kernel_copy_unsupported(int error) {
    return error == EXDEV || error == ENOSYS || error == EOPNOTSUPP ||
           error == EINVAL || error == EPERM || error == ETXTBSY;
}

// "error copying "<source>" to "<target>": <reason>", Tcl's wording.
std::string copy_error(const char* source, const char* target, int error) {
    return std::string("error copying \"") + source + "\" to \"" + target +
           "\": " + Tcl_ErrnoMsg(error);
}

// The refusal to replace the directory at target with the file source,
// in Tcl's words. Returns EISDIR.
int directory_at(const char* source, const char* target, std::string* message) {
    *message = std::string("can't overwrite directory \"") + target + "\" with file \"" +
               source + "\"";
    return EISDIR;
}

// Creates the file target for writing, where no file of that name is,
// with the permission bits of a copy of a file of mode source (see
// new_file_bits). Returns the descriptor, or -1 with errno set (EEXIST:
// the name is taken).
int create_new(const char* target, mode_t source) {
    return open(target, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, new_file_bits(source));
}

// The draft name of a large file beside its target: short, so that it
// fits wherever target's name fits (14 bytes, the least any POSIX file
// system allows).
constexpr char large_draft_name[] = ".partialXXXXXX";

// Gives the new file out the times of the source (its permission bits
// it had when created), where its file system keeps times. Returns 0 or
// errno.
int give_times(int out, const struct stat& about) {
    const struct timespec times[2] = {about.st_atim, about.st_mtim};
    return futimens(out, times) == 0 || status_not_stored(errno) ? 0 : errno;
}

// A copy that runs in a thread of its own (see copy_watched).
struct WatchedCopy {
    int in;                       // the source, read from its offset
    int out;                      // the target, written at its offset
    std::atomic<off_t> done{0};   // bytes copied so far
    ThreadEnd ended;              // set when the copy has ended
    int error = 0;                // its outcome, 0 or errno; read once ended
};

// The copying thread's body: copy_data, counting into the WatchedCopy.
void* run_watched(void* data) {
    auto* copy = static_cast<WatchedCopy*>(data);
    const CopyProgress counter = {
        [](void* counted, off_t done) {
            static_cast<WatchedCopy*>(counted)->done.store(done);
        },
        copy};
    copy->error = copy_data(copy->in, copy->out, true, &counter);
    copy->ended.set();
    return nullptr;
}

// Copies in to out in a thread of its own while this thread tells
// progress every 10 ms how far it is: a read that blocks for long (the
// kernel reads ahead megabytes at a time, a slow disk takes seconds for
// them) does not hold the caller, who keeps the window drawn. Without a
// thread it copies here. Returns 0 or errno.
int copy_watched(int in, int out, const CopyProgress& progress) {
    WatchedCopy copy;
    copy.in = in;
    copy.out = out;
    pthread_t thread;
    if (pthread_create(&thread, nullptr, run_watched, &copy) != 0) {
        return copy_data(in, out, true, &progress);
    }
    while (!copy.ended.wait(10)) {
        progress.report(progress.data, copy.done.load());
    }
    pthread_join(thread, nullptr);
    return copy.error;
}

}  // namespace

int copy_data(int in, int out, bool in_kernel, const CopyProgress* progress) {
    off_t done = 0;
    while (in_kernel) {
        // The system call itself: glibc's wrapper came only with 2.27,
        // newer than the glibc the shipped binary asks for; a kernel
        // without it answers ENOSYS.
        ssize_t n = syscall(SYS_copy_file_range, in, nullptr, out, nullptr,
                            kernel_chunk, 0u);
        if (n == 0) {
            return 0;
        }
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            if (!kernel_copy_unsupported(errno)) {
                return errno;
            }
            // Both offsets stand where the kernel stopped: the buffer goes on.
            break;
        }
        if (n == static_cast<ssize_t>(kernel_chunk)) {
            start_writeback(out, done, n);
        }
        done += n;
        tell(progress, done);
    }
    return copy_buffered(in, out, done, progress);
}

int copy_regular_file(const char* source, const struct stat& about,
                      const char* target, std::string* message,
                      const CopyProgress* progress) {
    bool large = about.st_size >= large_file_size;
    // A large file is looked at first: a directory there would fail its
    // rename only after all the data is copied. A small one is created
    // first, and only a name already taken is looked at: a call less for
    // every file of a fresh tree.
    struct stat existing;
    if (large && lstat(target, &existing) == 0 && S_ISDIR(existing.st_mode)) {
        return directory_at(source, target, message);
    }
    int in = open(source, O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        int error = errno;
        if (!large && lstat(target, &existing) == 0 && S_ISDIR(existing.st_mode)) {
            return directory_at(source, target, message);
        }
        *message = copy_error(source, target, error);
        return error;
    }
    // A large file is written as a draft and renamed over the target at
    // the end; it is not synced on its own (the whole tree is, later).
    Draft draft;
    int out;
    int error = 0;
    if (large) {
        error = begin_draft(target, large_draft_name, new_file_bits(about.st_mode), &draft);
        out = draft.fd;
    } else {
        out = create_new(target, about.st_mode);
        if (out < 0 && errno == EEXIST) {
            // As file copy does: a directory stays, anything else goes
            // first and a new file is made.
            if (lstat(target, &existing) == 0 && S_ISDIR(existing.st_mode)) {
                close(in);
                return directory_at(source, target, message);
            }
            out = unlink(target) == 0 || errno == ENOENT ? create_new(target, about.st_mode) : -1;
        }
        error = out < 0 ? errno : 0;
    }
    // Only a large file may take long enough to be watched.
    if (error == 0) {
        error = large && progress != nullptr ? copy_watched(in, out, *progress)
                                             : copy_data(in, out, true);
    }
    if (error == 0) {
        error = give_times(out, about);
    }
    close(in);
    if (large) {
        if (error == 0) {
            error = finish_draft(&draft, false);
        } else {
            drop_draft(&draft);
        }
    } else if (out >= 0) {
        if (close(out) != 0 && error == 0) {
            error = errno;
        }
        if (error != 0) {
            unlink(target);  // no partial file is left behind, as with file copy
        }
    }
    if (error != 0) {
        *message = copy_error(source, target, error);
    }
    return error;
}
