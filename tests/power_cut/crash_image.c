/* crash_image.c: reads the log of block_recorder and makes the images a
 * disk could hold after a power cut.
 *
 *	crash_image index LOG
 *		One line a record: its number (from 0), its kind (write,
 *		flush or zero), offset and length, and the log's size in
 *		bytes where it ends.
 *	crash_image build BASE LOG OUT RECORDS...
 *		OUT becomes a copy of the image BASE (a reflink where the
 *		file system has them, else a sparse copy of its data) with
 *		the writes and zeroings of the records named applied in the
 *		log's order. RECORDS are numbers and ranges "first-last".
 *
 * The log's format is block_recorder.c's. */
#define _GNU_SOURCE

#include <errno.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "log_format.h"

static void fail(const char *what) {
    fprintf(stderr, "crash_image: %s: %s\n", what, strerror(errno));
    exit(1);
}

/* Reads the next header of the log f into header; 0 at the log's end. A
 * record cut short (the recorder was writing it) counts as the end. */
static int next_record(FILE *f, struct record *header) {
    if (fread(header, sizeof *header, 1, f) != 1) {
        return 0;
    }
    if (header->kind < RECORD_WRITE || header->kind > RECORD_ZERO) {
        fprintf(stderr, "crash_image: not a record at byte %ld\n",
                ftell(f) - (long)sizeof *header);
        exit(1);
    }
    return 1;
}

static const char *kind_name(uint32_t kind) {
    return kind == RECORD_WRITE ? "write" : kind == RECORD_FLUSH ? "flush" : "zero";
}

static int list_records(const char *log) {
    FILE *f = fopen(log, "rb");
    if (!f) {
        fail(log);
    }
    struct record header;
    for (long n = 0; next_record(f, &header); n++) {
        if (header.kind == RECORD_WRITE && fseeko(f, (off_t)header.length, SEEK_CUR) != 0) {
            fail(log);
        }
        printf("%ld %s %llu %llu %lld\n", n, kind_name(header.kind),
               (unsigned long long)header.offset, (unsigned long long)header.length,
               (long long)ftello(f));
    }
    fclose(f);
    return 0;
}

/* Copies the image from to the new file to: a reflink where the file
 * system has them; else its data, region by region, holes left as holes. */
static void copy_image(const char *from, const char *to) {
    int in = open(from, O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        fail(from);
    }
    int out = open(to, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (out < 0) {
        fail(to);
    }
    struct stat about;
    if (fstat(in, &about) != 0) {
        fail(from);
    }
    if (ioctl(out, FICLONE, in) != 0) {
        off_t data = 0;
        while ((data = lseek(in, data, SEEK_DATA)) >= 0) {
            off_t hole = lseek(in, data, SEEK_HOLE);
            if (hole < 0) {
                fail(from);
            }
            off_t at_in = data, at_out = data;
            while (at_in < hole) {
                ssize_t done = copy_file_range(in, &at_in, out, &at_out, hole - at_in, 0);
                if (done <= 0) {
                    fail(to);
                }
            }
            data = hole;
        }
        if (errno != ENXIO) {
            fail(from);
        }
        if (ftruncate(out, about.st_size) != 0) {
            fail(to);
        }
    }
    close(in);
    if (close(out) != 0) {
        fail(to);
    }
}

/* Whether record n is among the ranges (first, last pairs, count pairs). */
static int chosen(long n, const long *ranges, int count) {
    for (int i = 0; i < count; i++) {
        if (n >= ranges[2 * i] && n <= ranges[2 * i + 1]) {
            return 1;
        }
    }
    return 0;
}

static int build_image(const char *base, const char *log, const char *out, int argc,
                       char **argv) {
    long *ranges = calloc(2 * (size_t)argc + 2, sizeof *ranges);
    if (!ranges) {
        fail("memory");
    }
    for (int i = 0; i < argc; i++) {
        char *end;
        ranges[2 * i] = strtol(argv[i], &end, 10);
        ranges[2 * i + 1] = *end == '-' ? strtol(end + 1, &end, 10) : ranges[2 * i];
        if (*end != '\0') {
            fprintf(stderr, "crash_image: not a record or range: %s\n", argv[i]);
            return 2;
        }
    }
    copy_image(base, out);
    int image = open(out, O_WRONLY | O_CLOEXEC);
    if (image < 0) {
        fail(out);
    }
    FILE *f = fopen(log, "rb");
    if (!f) {
        fail(log);
    }
    size_t room = 1 << 20;
    char *data = malloc(room);
    if (!data) {
        fail("memory");
    }
    struct record header;
    for (long n = 0; next_record(f, &header); n++) {
        int apply = chosen(n, ranges, argc);
        if (header.kind == RECORD_WRITE && !apply) {
            if (fseeko(f, (off_t)header.length, SEEK_CUR) != 0) {
                fail(log);
            }
        } else if (header.kind == RECORD_WRITE) {
            if (header.length > room) {
                room = header.length;
                data = realloc(data, room);
                if (!data) {
                    fail("memory");
                }
            }
            if (fread(data, 1, header.length, f) != header.length) {
                break; /* cut short: the recorder was writing it */
            }
            if (pwrite(image, data, header.length, (off_t)header.offset) != (ssize_t)header.length) {
                fail(out);
            }
        } else if (header.kind == RECORD_ZERO && apply) {
            if (fallocate(image, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE,
                          (off_t)header.offset, (off_t)header.length) != 0) {
                fail(out);
            }
        }
    }
    fclose(f);
    free(data);
    free(ranges);
    if (close(image) != 0) {
        fail(out);
    }
    return 0;
}

int main(int argc, char *argv[]) {
    if (argc == 3 && strcmp(argv[1], "index") == 0) {
        return list_records(argv[2]);
    }
    if (argc >= 5 && strcmp(argv[1], "build") == 0) {
        return build_image(argv[2], argv[3], argv[4], argc - 5, argv + 5);
    }
    fprintf(stderr, "usage: crash_image index LOG | crash_image build BASE LOG OUT RECORDS...\n");
    return 2;
}
