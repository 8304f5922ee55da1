/* block_recorder.c: a FUSE file system that serves one file, "disk", with
 * the bytes of an image file, and logs every write to it and every flush,
 * in the order they arrive. A loop device over that file is a disk whose
 * every write and every cache flush (the loop driver turns a file
 * system's flushes and FUA writes into fsync of its backing file) the
 * power-cut test sees.
 *
 *	block_recorder IMAGE LOG MOUNTPOINT
 *
 * The log is a sequence of records, each a header (struct record, host
 * byte order) and, for a write, its data:
 *	write	offset, length, the bytes written
 *	flush	everything written before it was on the disk once it ended
 *	zero	offset, length: discarded or zeroed (the loop driver's
 *		discard and write-zeroes), read back as zeros
 * A record is logged before the request is answered: a write that the
 * kernel saw complete is in the log.
 *
 * It runs in the foreground and single-threaded, so that the log keeps
 * the order in which the requests came, and ends with its parent. */
#define FUSE_USE_VERSION 35
#define _GNU_SOURCE

#include <errno.h>
#include <fcntl.h>
#include <fuse.h>
#include <linux/falloc.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include "log_format.h"

static int image_fd = -1;
static int log_fd = -1;
static const char disk_path[] = "/disk";

/* Writes all of the vector to the log, or fails with -errno. */
static int log_all(struct iovec *parts, int count) {
    while (count > 0) {
        ssize_t done = writev(log_fd, parts, count);
        if (done < 0) {
            if (errno == EINTR) {
                continue;
            }
            return -errno;
        }
        while (count > 0 && (size_t)done >= parts->iov_len) {
            done -= parts->iov_len;
            parts++;
            count--;
        }
        if (count > 0) {
            parts->iov_base = (char *)parts->iov_base + done;
            parts->iov_len -= done;
        }
    }
    return 0;
}

static int log_record(uint32_t kind, uint64_t offset, uint64_t length, const void *data) {
    struct record header = {kind, 0, offset, length};
    struct iovec parts[2] = {{&header, sizeof header}, {(void *)data, data ? length : 0}};
    return log_all(parts, data ? 2 : 1);
}

static int recorder_getattr(const char *path, struct stat *st, struct fuse_file_info *fi) {
    (void)fi;
    memset(st, 0, sizeof *st);
    if (strcmp(path, "/") == 0) {
        st->st_mode = S_IFDIR | 0755;
        st->st_nlink = 2;
        return 0;
    }
    if (strcmp(path, disk_path) != 0) {
        return -ENOENT;
    }
    struct stat image;
    if (fstat(image_fd, &image) != 0) {
        return -errno;
    }
    st->st_mode = S_IFREG | 0600;
    st->st_nlink = 1;
    st->st_size = image.st_size;
    st->st_blocks = image.st_blocks;
    return 0;
}

static int recorder_readdir(const char *path, void *buffer, fuse_fill_dir_t fill, off_t offset,
                            struct fuse_file_info *fi, enum fuse_readdir_flags flags) {
    (void)offset;
    (void)fi;
    (void)flags;
    if (strcmp(path, "/") != 0) {
        return -ENOTDIR;
    }
    fill(buffer, ".", NULL, 0, 0);
    fill(buffer, "..", NULL, 0, 0);
    fill(buffer, disk_path + 1, NULL, 0, 0);
    return 0;
}

static int recorder_open(const char *path, struct fuse_file_info *fi) {
    if (strcmp(path, disk_path) != 0) {
        return -ENOENT;
    }
    /* No page cache between the loop device and us: every write comes
     * here as the loop driver issues it. */
    fi->direct_io = 1;
    return 0;
}

static int recorder_read(const char *path, char *buffer, size_t size, off_t offset,
                         struct fuse_file_info *fi) {
    (void)path;
    (void)fi;
    size_t done = 0;
    while (done < size) {
        ssize_t got = pread(image_fd, buffer + done, size - done, offset + done);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return -errno;
        }
        if (got == 0) {
            break;
        }
        done += got;
    }
    return (int)done;
}

static int recorder_write(const char *path, const char *data, size_t size, off_t offset,
                          struct fuse_file_info *fi) {
    (void)path;
    (void)fi;
    int error = log_record(RECORD_WRITE, offset, size, data);
    if (error != 0) {
        return error;
    }
    size_t done = 0;
    while (done < size) {
        ssize_t put = pwrite(image_fd, data + done, size - done, offset + done);
        if (put < 0) {
            if (errno == EINTR) {
                continue;
            }
            return -errno;
        }
        done += put;
    }
    return (int)size;
}

static int recorder_fsync(const char *path, int datasync, struct fuse_file_info *fi) {
    (void)path;
    (void)datasync;
    (void)fi;
    return log_record(RECORD_FLUSH, 0, 0, NULL);
}

static int recorder_fallocate(const char *path, int mode, off_t offset, off_t length,
                              struct fuse_file_info *fi) {
    (void)path;
    (void)fi;
    if (!(mode & (FALLOC_FL_PUNCH_HOLE | FALLOC_FL_ZERO_RANGE)) || !(mode & FALLOC_FL_KEEP_SIZE)) {
        return -EOPNOTSUPP;
    }
    int error = log_record(RECORD_ZERO, offset, length, NULL);
    if (error != 0) {
        return error;
    }
    if (fallocate(image_fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, offset, length) != 0) {
        return -errno;
    }
    return 0;
}

static const struct fuse_operations operations = {
    .getattr = recorder_getattr,
    .readdir = recorder_readdir,
    .open = recorder_open,
    .read = recorder_read,
    .write = recorder_write,
    .fsync = recorder_fsync,
    .fallocate = recorder_fallocate,
};

int main(int argc, char *argv[]) {
    if (argc != 4) {
        fprintf(stderr, "usage: block_recorder IMAGE LOG MOUNTPOINT\n");
        return 2;
    }
    /* A test that ends however it ends takes the recorder with it. */
    pid_t parent = getppid();
    if (prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || getppid() != parent) {
        return 1;
    }
    image_fd = open(argv[1], O_RDWR | O_CLOEXEC);
    if (image_fd < 0) {
        perror(argv[1]);
        return 1;
    }
    log_fd = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0600);
    if (log_fd < 0) {
        perror(argv[2]);
        return 1;
    }
    /* Foreground, one thread. A recorder that ends abruptly leaves its
     * mount in the test's mount namespace, which goes with the test. */
    char *fuse_argv[] = {argv[0], "-f", "-s", "-o", "fsname=block_recorder", argv[3], NULL};
    return fuse_main(6, fuse_argv, &operations, NULL);
}
