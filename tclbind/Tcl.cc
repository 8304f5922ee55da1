// Tcl.cc: the interpreter handle.
#include "Tcl.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

Tcl::Tcl()
    : interpreter(nullptr),
      tk_main_window(nullptr),
      scratch_cursor(scratch),
      application_name(nullptr) {}

void Tcl::init(const char* application) {
    init(Tcl_CreateInterp(), application);
}

void Tcl::init(Tcl_Interp* interp, const char* application) {
    // Only the handle changes here. Objects constructed while there was no interpreter get their
    // commands later, from TclObject::define.
    instance_.interpreter = interp;
    instance_.application_name = application;
}

std::size_t Tcl::room() const {
    return buffer_size - static_cast<std::size_t>(scratch_cursor - scratch);
}

void Tcl::result(const char* text) {
    // TCL_STATIC: the interpreter takes the text as it is, without freeing it.
    Tcl_SetResult(interpreter, const_cast<char*>(text), TCL_STATIC);
}

Tcl_Command Tcl::create_command(const char* name, Tcl_CmdProc* proc,
                                ClientData data, Tcl_CmdDeleteProc* on_delete) {
    return Tcl_CreateCommand(interpreter, name, proc, data, on_delete);
}

void Tcl::delete_command(const char* name) {
    Tcl_DeleteCommand(interpreter, name);
}

void Tcl::evalc(const char* text) {
    std::size_t n = std::strlen(text) + 1;
    // n counts the terminator, and the strict test leaves at least one byte free behind the copy.
    // On an empty stack n = 8191 still fits, while n = 8192 goes to the heap.
    if (n < room()) {
        // Stack the copy; a nested evalc stacks its own copy behind it.
        char* copy = scratch_cursor;
        std::memcpy(copy, text, n);
        scratch_cursor += n;
        eval(copy);
        // Pops this copy. The line is also reached after a failed script, because eval reports the
        // failure and returns normally.
        scratch_cursor = copy;
        return;
    }
    char* copy = static_cast<char*>(std::malloc(n + 1));
    if (copy == nullptr) {
        error("out of memory");
    }
    std::memcpy(copy, text, n);
    eval(copy);
    std::free(copy);
}

void Tcl::eval(char* text) {
    if (Tcl_GlobalEval(interpreter, text) != TCL_OK) {
        // The text must still be intact here, so evalc releases its copy only after eval has
        // returned. The report evaluates a script of its own, which replaces the failed script's
        // result.
        report_error(text);
    }
}

void Tcl::eval() {
    char* text = scratch_cursor;
    // Moves the cursor past the text before evaluating it, so that nested evaluations and error
    // messages are written behind it.
    scratch_cursor += std::strlen(text) + 1;
    // The limit counts from the start of scratch, including texts already stacked. With the cursor
    // at 1000, a text of 22 characters ends at 1023 and runs; one of 23 ends at 1024 and aborts.
    if (static_cast<std::size_t>(scratch_cursor - scratch) >= eval_limit) {
        std::fputs("bailing in Tcl::eval\n", stderr);
        std::abort();
    }
    eval(text);
    scratch_cursor = text;
}

void Tcl::report_error(const char* text) {
    // The message "<app>: <text>" becomes one word of a proper list, so
    // tkerror receives it literally, whatever the text contains.
    const char* app = application_name != nullptr ? application_name : "";
    std::size_t length = std::strlen(app) + 2 + std::strlen(text) + 1;
    char* message = static_cast<char*>(std::malloc(length));
    if (message == nullptr) {
        return;  // Nothing to report with; the caller goes on regardless.
    }
    std::snprintf(message, length, "%s: %s", app, text);
    const char* words[] = {"tkerror", message};
    char* command = Tcl_Merge(2, words);
    // The report's own outcome is ignored: before tkerror exists it fails.
    Tcl_GlobalEval(interpreter, command);
    // Tcl_Merge allocates with Tcl's allocator, so its string goes back through Tcl_Free, while
    // message came from malloc.
    Tcl_Free(command);
    std::free(message);
}

void Tcl::error(const char* what) {
    std::fprintf(stderr, "%s: \"%s\": %s\n", application_name, what,
                 result());
    std::exit(1);
}

char* Tcl::application_class(const char* suffix, bool* on_heap) const {
    // For the name "demo" and the suffix ".font" this is 4 + 5 + 1 = 10 bytes, and the text
    // becomes "Demo.font". The cursor does not move, so a text in scratch must be used before
    // anything else is written there.
    std::size_t length = std::strlen(application_name) + std::strlen(suffix) + 1;
    *on_heap = length > room();
    char* text = *on_heap ? static_cast<char*>(std::malloc(length))
                          : scratch_cursor;
    if (text != nullptr) {
        std::snprintf(text, length, "%s%s", application_name, suffix);
        // toupper is undefined for negative values other than EOF, hence the cast for characters
        // above 127.
        text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    }
    return text;
}

void Tcl::enter_option(const char* name, const char* value, int priority) {
    // Build ".<name>" behind the capitalised application name.
    std::size_t length = std::strlen(name) + 2;
    // The suffix needs memory of its own: application_class may write its result at the cursor
    // while it is still reading the suffix.
    char* suffix = static_cast<char*>(std::malloc(length));
    if (suffix == nullptr) {
        return;
    }
    std::snprintf(suffix, length, ".%s", name);
    bool on_heap = false;
    char* pattern = application_class(suffix, &on_heap);
    if (pattern != nullptr) {
        Tk_AddOption(tk_main_window, pattern, value, priority);
    }
    // After a failed allocation on_heap is true and pattern is null, which free accepts.
    if (on_heap) {
        std::free(pattern);
    }
    std::free(suffix);
}

void Tcl::add_option(const char* name, const char* value) {
    // Tk's user-default level is 60 and its interactive level is 80, so 61 lies just above the
    // first and below the second.
    enter_option(name, value, 61);
}

void Tcl::add_default(const char* name, const char* value) {
    enter_option(name, value, 41);
}

const char* Tcl::attr(const char* name) const {
    bool on_heap = false;
    char* class_name = application_class("", &on_heap);
    if (class_name == nullptr) {
        return nullptr;
    }
    // The value is a Tk_Uid, held in Tk's own string table, so it stays valid after class_name is
    // freed.
    Tk_Uid value = Tk_GetOption(tk_main_window, name, class_name);
    if (on_heap) {
        std::free(class_name);
    }
    return value != nullptr && *value != '\0' ? value : nullptr;
}
