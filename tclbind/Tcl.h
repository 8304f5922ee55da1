// Tcl.h: the program's one handle to its one Tcl interpreter.
//
// The handle evaluates texts at global level through writable copies kept
// on a small scratch stack, reports failed evaluations through the Tcl
// command tkerror, and offers Tk's option database under the application's
// name. It is a static object, constructed before main; it is never
// destroyed, and neither is its interpreter.
#pragma once

#include <tcl.h>
#include <tk.h>

#include <cstddef>

class Tcl {
public:
    static constexpr std::size_t buffer_size = 8192;
    // Tcl::eval() refuses a text that ends this far into the buffer.
    static constexpr std::size_t eval_limit = 1024;

    // No interpreter, no main window, no name; an empty scratch stack.
    Tcl();

    // Creates a new interpreter and attaches it under the given name.
    static void init(const char* application);
    // Attaches an existing interpreter; the name is borrowed, not copied.
    // A later call replaces both; the earlier interpreter is not deleted.
    static void init(Tcl_Interp* interp, const char* application);
    // Records Tk's main window; the option database operations need it.
    void main_window(Tk_Window window) { tk_main_window = window; }

    static Tcl& instance() { return instance_; }
    Tcl_Interp* interp() const { return interpreter; }
    bool no_interp() const { return interpreter == nullptr; }
    const char* application() const { return application_name; }
    // Free space of the scratch buffer: a caller may build a short text
    // here; it lives until the next operation that writes at the cursor.
    char* buffer() { return scratch_cursor; }
    // Bytes still free at the cursor.
    std::size_t room() const;
    const char* result() const { return Tcl_GetStringResult(interpreter); }
    // Makes a text that stays alive the interpreter's result, uncopied.
    void result(const char* text);

    // Creates (or replaces) the command name; returns its token, which
    // stays valid when a script renames the command.
    Tcl_Command create_command(const char* name, Tcl_CmdProc* proc,
                               ClientData data, Tcl_CmdDeleteProc* on_delete);
    void delete_command(const char* name);

    // Evaluates a read-only text through a writable copy: on the scratch
    // stack when it fits, else on the heap. Failures go to the error report.
    void evalc(const char* text);
    // Evaluates a writable text at global level; failures go to the error
    // report, and the caller is not told.
    void eval(char* text);
    // Evaluates the text a caller has written at buffer(). Aborts the
    // process when it ends eval_limit or more bytes into the buffer.
    void eval();
    // Fatal: "<app>: "<what>": <result>" on standard error, exit status 1.
    [[noreturn]] void error(const char* what);

    // Option database entries for "<App>.<name>": add_option above the
    // user's X resources (priority 61), add_default below them (41).
    void add_option(const char* name, const char* value);
    void add_default(const char* name, const char* value);
    // The main window's option <name> of class <App>, or null when it is
    // missing or empty.
    const char* attr(const char* name) const;

private:
    // Calls tkerror with "<app>: <text>" as its one literal argument.
    void report_error(const char* text);
    void enter_option(const char* name, const char* value, int priority);
    // Writes the application name, first letter upper-cased, then
    // <suffix>, at the cursor when it fits, else on the heap (*on_heap set).
    char* application_class(const char* suffix, bool* on_heap) const;

    static Tcl instance_;

    Tcl_Interp* interpreter;        // null until init
    Tk_Window tk_main_window;       // null until main_window
    char* scratch_cursor;           // first free byte of scratch
    const char* application_name;   // borrowed; null until init
    char scratch[buffer_size];      // stack of texts under evaluation
};
