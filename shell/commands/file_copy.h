// file_copy.h: copying regular files inside the program, as Tcl's
// "file copy -force" does, without a child process.
//
// The data goes through the kernel's in-kernel copy where the file systems
// allow it, else through a buffer. Large files are written under a short
// temporary name beside the target and renamed over it at the end, so that
// no partial file ever stands under the target's name.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <string>

// Files from this size on go through a temporary name.
constexpr off_t large_file_size = 1048576;

// Told, between chunks of data, how many bytes of a file are copied; what
// it does (showing it, handling window events) happens in the copy's
// thread, so a chunk is small enough to keep a slow copy answering.
struct CopyProgress {
    void (*report)(void* data, off_t done);  // called after each chunk
    void* data;                              // passed to report
};

// The most that one in-kernel call moves: about a tenth of a second of a
// slow disk, so that progress is heard often enough. Larger files take
// several calls.
constexpr std::size_t kernel_chunk = 1048576;

// Writes everything from the file offset of in to its end at the file offset
// of out. With in_kernel, copy_file_range moves the data and a buffer takes
// over where it cannot; without, only the buffer is used. progress, when
// given, hears of every chunk. Returns 0 or an errno value.
int copy_data(int in, int out, bool in_kernel,
              const CopyProgress* progress = nullptr);

// Copies the regular file source, whose lstat data is about, to the path
// target as "file copy -force" does: an existing non-directory target is
// replaced, the permission bits are the source's less the umask (as cp
// without -p gives them), the times the source's where the file system
// keeps them. Returns 0, or an
// errno value with *message set to a text in Tcl's style. An existing
// directory target is not touched (EISDIR). progress, when given, hears
// every 10 ms how far the data of a large file is, while another thread
// copies it.
int copy_regular_file(const char* source, const struct stat& about,
                      const char* target, std::string* message,
                      const CopyProgress* progress = nullptr);
