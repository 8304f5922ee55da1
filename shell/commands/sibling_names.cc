// sibling_names.cc: the names setup gives beside an installation path (see
// sibling_names.h).
#include "sibling_names.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "command_words.h"

namespace {

// The ending of the n-th name beside a path: suffix, suffix2, ...
std::string ending_of(const std::string& suffix, int n) {
    return suffix + (n == 1 ? "" : std::to_string(n));
}

// The suffixes of the names that setup gives beside a path.
const char* const sibling_suffixes[] = {".new", ".old"};

}  // namespace

bool is_free(const std::string& path) {
    struct stat about;
    return lstat(path.c_str(), &about) != 0 && errno == ENOENT;
}

std::string shortened(std::string name, std::size_t size) {
    while (name.size() > size) {
        // A character's continuation bytes go with the byte that starts it.
        unsigned char last;
        do {
            last = static_cast<unsigned char>(name.back());
            name.pop_back();
        } while (!name.empty() && (last & 0xC0) == 0x80);
    }
    return name;
}

bool is_sibling_name(const std::string& entry, const std::string& base) {
    for (const char* suffix : sibling_suffixes) {
        std::size_t at = entry.rfind(suffix);
        if (at == std::string::npos) {
            continue;
        }
        std::string number = entry.substr(at + std::strlen(suffix));
        bool counted = number.empty() ||
                       (number.size() < 10 && number[0] >= '2' && number[0] <= '9' &&
                        number.find_first_not_of("0123456789") == std::string::npos);
        if (counted && entry.size() <= name_max && entry != base &&
            entry.compare(0, at, shortened(base, name_max - (entry.size() - at))) == 0) {
            return true;
        }
    }
    return false;
}

std::string free_sibling(const std::string& place, const std::string& suffix, int n) {
    std::string dir = parent_of(place);
    std::string base = tail_of(place);
    for (;; ++n) {
        std::string ending = ending_of(suffix, n);
        if (ending.size() >= name_max) {
            return "";
        }
        std::string name = shortened(base, name_max - ending.size()) + ending;
        if (name == base) {
            continue;  // a path whose name ends like this: never itself
        }
        std::string candidate = (dir == "/" ? "" : dir) + "/" + name;
        if (is_free(candidate)) {
            return candidate;
        }
    }
}
