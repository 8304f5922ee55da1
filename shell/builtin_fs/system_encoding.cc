// system_encoding.cc: Tcl's system encoding, chosen from the locale
// without leaving the built-in tree.
#include "system_encoding.h"

#include <langinfo.h>
#include <tcl.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

// The variables Tcl reads the locale from, in the order it reads them.
const char* const locale_variables[] = {"LC_ALL", "LC_CTYPE", "LANG"};

// plain_name: whether the file name <name>.enc, joined to a directory,
// stays in it.
bool plain_name(const char* name) {
    return name[0] != '~' && std::strchr(name, '/') == nullptr;
}

// locale_names_plain: whether every name Tcl may take from the locale is
// plain. Sets the C library's LC_CTYPE from the environment, as Tcl does
// before it reads the codeset.
bool locale_names_plain() {
    if (std::setlocale(LC_CTYPE, "") != nullptr && !plain_name(nl_langinfo(CODESET))) {
        return false;
    }
    for (const char* variable : locale_variables) {
        const char* value = std::getenv(variable);
        if (value != nullptr && value[0] != '\0') {
            const char* dot = std::strchr(value, '.');
            return plain_name(value) && (dot == nullptr || plain_name(dot + 1));
        }
    }
    return true;
}

}  // namespace

void set_system_encoding() {
    if (locale_names_plain()) {
        Tcl_FindExecutable(nullptr);
        return;
    }
    std::string ctype = std::setlocale(LC_CTYPE, nullptr);
    std::vector<std::pair<const char*, std::string>> hidden;
    for (const char* variable : locale_variables) {
        if (const char* value = std::getenv(variable)) {
            hidden.emplace_back(variable, value);
            unsetenv(variable);
        }
    }
    Tcl_FindExecutable(nullptr);
    for (const auto& [variable, value] : hidden) {
        setenv(variable, value.c_str(), 1);
    }
    std::setlocale(LC_CTYPE, ctype.c_str());
}
