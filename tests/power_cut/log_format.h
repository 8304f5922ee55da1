/* log_format.h: the log that block_recorder writes and crash_image reads:
 * one record a request, in the order the requests came; a write's record
 * is followed by its data (length bytes). */
#ifndef LOG_FORMAT_H
#define LOG_FORMAT_H

#include <stdint.h>

enum { RECORD_WRITE = 1, RECORD_FLUSH = 2, RECORD_ZERO = 3 };

struct record {
    uint32_t kind;
    uint32_t reserved;
    uint64_t offset;
    uint64_t length;
};

#endif
