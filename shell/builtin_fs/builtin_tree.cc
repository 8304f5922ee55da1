// builtin_tree.cc: the tree of files built into the program, as paths.
#include "builtin_tree.h"

#include <cerrno>
#include <cstring>

namespace {

// The directories of the tree from the top: each holds the next one, the
// last holds the tables.
const char* const directories[] = {builtin_root, "/built-in/tcl8.6", encoding_directory};
constexpr std::size_t directory_count = sizeof directories / sizeof directories[0];

constexpr char extension[] = ".enc";
constexpr std::size_t extension_length = sizeof extension - 1;

// same: whether the text of length bytes is the string expected.
bool same(const char* text, std::size_t length, const char* expected) {
    return std::strlen(expected) == length && std::memcmp(text, expected, length) == 0;
}

// below: whether the text of length bytes lies below the directory
// (normalised, so that "/built-in2" is not below "/built-in").
bool below(const char* text, std::size_t length, const char* directory) {
    std::size_t directory_length = std::strlen(directory);
    return length > directory_length && text[directory_length] == '/' &&
           std::memcmp(text, directory, directory_length) == 0;
}

// table: the table named by the file name name (length bytes), or null.
const BuiltinEncoding* table(const char* name, std::size_t length) {
    if (length <= extension_length ||
        std::memcmp(name + length - extension_length, extension, extension_length) != 0) {
        return nullptr;
    }
    length -= extension_length;
    for (std::size_t i = 0; i < builtin_encoding_count; ++i) {
        const char* candidate = builtin_encodings[i].name;
        if (std::strncmp(candidate, name, length) == 0 && candidate[length] == '\0') {
            return &builtin_encodings[i];
        }
    }
    return nullptr;
}

// parent_length: the length of the parent of the normalised path (0 for a
// parent that is the file system's root).
std::size_t parent_length(const char* path, std::size_t length) {
    while (length > 0 && path[length - 1] != '/') {
        --length;
    }
    return length > 0 ? length - 1 : 0;
}

// reach_errno: why nothing below the path can be reached: 0 when it is a
// directory (or outside the tree), else the reason as the kernel gives it.
int reach_errno(const char* path, std::size_t length) {
    switch (tree_entry(path, length).kind) {
    case TreeEntry::outside:
    case TreeEntry::directory:
        return 0;
    case TreeEntry::file:
        return ENOTDIR;
    case TreeEntry::missing:
        break;
    }
    return tree_missing_errno(path, length);
}

}  // namespace

TreeEntry tree_entry(const char* path, std::size_t length) {
    for (std::size_t depth = 0; depth < directory_count; ++depth) {
        if (same(path, length, directories[depth])) {
            return {TreeEntry::directory, depth, nullptr};
        }
    }
    if (!same(path, length, builtin_root) && !below(path, length, builtin_root)) {
        return {TreeEntry::outside, 0, nullptr};
    }
    std::size_t parent = parent_length(path, length);
    if (same(path, parent, encoding_directory)) {
        const BuiltinEncoding* encoding = table(path + parent + 1, length - parent - 1);
        if (encoding != nullptr) {
            return {TreeEntry::file, 0, encoding};
        }
    }
    return {TreeEntry::missing, 0, nullptr};
}

const char* tree_subdirectory(std::size_t depth) {
    if (depth + 1 >= directory_count) {
        return nullptr;
    }
    const char* below_it = directories[depth + 1];
    return below_it + std::strlen(directories[depth]) + 1;
}

int tree_missing_errno(const char* path, std::size_t length) {
    int reason = reach_errno(path, parent_length(path, length));
    return reason != 0 ? reason : ENOENT;
}

int tree_change_errno(const char* path, std::size_t length) {
    int reason = reach_errno(path, parent_length(path, length));
    return reason != 0 ? reason : EROFS;
}
