// tree_marks.cc: the mark that makes a directory one of setup's trees (see
// tree_marks.h).
#include "tree_marks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <vector>

#include "command_words.h"
#include "durable_file.h"
#include "sibling_names.h"

namespace {

// The first line of a mark, before the token.
constexpr char mark_head[] = "made by setup: ";
constexpr std::size_t token_size = 32;

// text as hexadecimal digits: a name of any bytes on one line.
std::string hex(const std::string& text) {
    static const char digits[] = "0123456789abcdef";
    std::string result;
    for (unsigned char c : text) {
        result += digits[c >> 4];
        result += digits[c & 15];
    }
    return result;
}

// Turns two hexadecimal digits per byte back into the bytes; false when
// hex is not such a text.
bool unhex(const std::string& hex, std::string* text) {
    if (hex.size() % 2 != 0) {
        return false;
    }
    text->clear();
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        char pair[3] = {hex[i], hex[i + 1], '\0'};
        char* end;
        unsigned long byte = std::strtoul(pair, &end, 16);
        if (*end != '\0' || !std::isxdigit(static_cast<unsigned char>(pair[0]))) {
            return false;
        }
        *text += static_cast<char>(byte);
    }
    return true;
}

// The mark's text: its token, the tree's role, its name in its directory
// and the installation path's last component.
std::string mark_text(const std::string& token, const std::string& role,
                      const std::string& name, const std::string& place) {
    return mark_head + token + "\n" + role + "\n" + hex(name) + "\n" + hex(place) + "\n";
}

// The roles a mark may give.
bool is_role(const std::string& role) {
    return role == "building" || role == "complete" || role == "previous" ||
           role == "deleting";
}

// Reads the file name in the directory dir as a mark: a regular file of
// this user's holding a mark's text. Returns false when it is none.
bool read_mark_file(const std::string& dir, const char* name, Mark* mark) {
    // Without blocking: a FIFO put there is not waited on.
    int fd = open((dir + "/" + name).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    struct stat about;
    char text[2048];
    ssize_t got = -1;
    if (fstat(fd, &about) == 0 && S_ISREG(about.st_mode) && about.st_uid == geteuid()) {
        got = read(fd, text, sizeof text);
    }
    close(fd);
    if (got <= 0) {
        return false;
    }
    std::string content(text, got);
    // Token, role, name, place: four lines.
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < content.size();) {
        std::size_t end = content.find('\n', start);
        if (end == std::string::npos) {
            return false;
        }
        lines.push_back(content.substr(start, end - start));
        start = end + 1;
    }
    if (lines.size() != 4 || lines[0].rfind(mark_head, 0) != 0 ||
        !unhex(lines[2], &mark->name) || !unhex(lines[3], &mark->place)) {
        return false;
    }
    mark->token = lines[0].substr(sizeof mark_head - 1);
    mark->role = lines[1];
    std::string digits;
    return mark->token.size() == token_size && unhex(mark->token, &digits) &&
           is_role(mark->role) && content == mark_text(mark->token, mark->role, mark->name,
                                                       mark->place);
}

// Reads the mark of the directory dir: its mark file, or, where there is
// none at all, a draft of a first mark ("building") that a power cut left
// without its rename.
bool read_tree_mark(const std::string& dir, Mark* mark) {
    if (read_mark_file(dir, mark_name, mark)) {
        return true;
    }
    return is_free(dir + "/" + mark_name) && read_mark_file(dir, mark_draft, mark) &&
           mark->role == "building";
}

}  // namespace

std::string mark_token(const std::string& dir) {
    Mark mark;
    return read_tree_mark(dir, &mark) ? mark.token : "";
}

Mark read_mark(const std::string& path) {
    Mark mark;
    struct stat about;
    if (lstat(path.c_str(), &about) != 0 || !S_ISDIR(about.st_mode) ||
        about.st_uid != geteuid() || !read_tree_mark(path, &mark)) {
        return Mark();
    }
    mark.counts = mark.name == tail_of(path);
    return mark;
}

// A new random token: 16 bytes from the kernel's generator, in hex; ""
// when it cannot be had.
std::string new_token() {
    unsigned char bytes[token_size / 2];
    int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return "";
    }
    ssize_t got = read(fd, bytes, sizeof bytes);
    close(fd);
    if (got != static_cast<ssize_t>(sizeof bytes)) {
        return "";
    }
    return hex(std::string(reinterpret_cast<char*>(bytes), sizeof bytes));
}

int write_mark_file(const std::string& dir, const std::string& token, const std::string& role,
                    const std::string& name, const std::string& place, bool* placed) {
    *placed = false;
    Draft draft;
    int error = begin_draft(dir + "/" + mark_name, mark_draft, 0644, &draft);
    if (error != 0) {
        return error;
    }
    error = write_all(draft.fd, mark_text(token, role, tail_of(name), tail_of(place)));
    if (error != 0) {
        drop_draft(&draft);
        return error;
    }
    error = finish_draft(&draft, true);
    *placed = draft.placed;
    return error != 0 ? error : draft.unsynced;
}

bool marked_with(const std::string& dir, const std::string& token) {
    Mark mark;
    return !token.empty() && read_tree_mark(dir, &mark) && mark.token == token;
}

void remove_mark_draft(const std::string& dir, const std::string& token) {
    std::string draft = dir + "/" + mark_draft;
    std::string draft_head = mark_head + token + "\n";
    int fd = open(draft.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
        char text[token_size + sizeof mark_head];
        ssize_t got = read(fd, text, sizeof text);
        close(fd);
        if (got >= static_cast<ssize_t>(draft_head.size()) &&
            std::string(text, draft_head.size()) == draft_head) {
            unlink(draft.c_str());
        }
    }
}
