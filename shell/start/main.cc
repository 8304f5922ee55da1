// main.cc: the installer's entry point and start-up sequence.
//
// shell/start/ holds the start-up: this file, the order of its steps
// (startup.h), the built-in texts, the logo bitmap and the input-method hook.
//
// Creates the interpreter, loads Tcl's and Tk's libraries from built-in
// texts, registers the bitmap and the version, evaluates the setup script
// and hands over to Tk's event loop. Command-line arguments are ignored.
//
// Errors are graded: a failing text goes to the handle's error report and
// start-up goes on; a failed Tk_Init is a warning on standard error; no
// main window after the setup script is fatal (exit status 1).
#include <cstdio>

#include "builtin_texts.h"
#include "encoding_files.h"
#include "file_commands.h"
#include "file_guards.h"
#include "list_parts.h"
#include "logo.h"
#include "screen_monitors.h"
#include "session_user.h"
#include "startup.h"
#include "system_encoding.h"
#include "toplevel_property.h"
#include "tree_commands.h"
#include "whole_file_commands.h"
#include "window_service.h"
#include "tclbind/Tcl.h"

int main(int, char**) {
    serve_encoding_files();  // Tcl's encoding tables, before Tcl looks for one
    set_system_encoding();   // Tcl_FindExecutable: encodings, before the interpreter
    Tcl::init("setup");
    Tcl& tcl = Tcl::instance();
    guard_file_commands(tcl.interp());  // before any script runs

    tcl.evalc(library_settings);
    tcl.evalc(tcl_init);
    tcl.evalc(library_paths);
    tcl.evalc(open_bracket);
    tcl.evalc(tk_init_procedure);
    if (Tk_Init(tcl.interp()) != TCL_OK) {
        std::fprintf(stderr, "Tk_Init failed: %s\n", tcl.result());  // warning
    }
    for (const char* const* text = library_texts; *text != nullptr; ++text) {
        tcl.evalc(*text);
    }
    tcl.evalc(close_bracket);

    tcl.evalc(iconify_main_window);
    Tk_DefineBitmap(tcl.interp(), Tk_GetUid("logo"), logo_bits, logo_width,
                    logo_height);
    tcl.evalc(version);
    register_file_commands(tcl);   // the file step copies with them
    register_list_parts(tcl);        // the file step walks long lists with it
    register_screen_monitors(tcl);   // windows are centred on one monitor with it
    register_session_user(tcl);      // the guide opens as the session's user with it
    register_toplevel_carries(tcl);  // Exit looks with it for a remote-control browser
    register_tree_commands(tcl);     // the file step builds beside and swaps with them
    register_window_service(tcl);    // the run keeps the window drawn with it
    register_whole_file_commands(tcl);  // the home's files are written whole with them
    tcl.evalc(setupproc);

    Tk_Window main_window = Tk_MainWindow(tcl.interp());
    if (main_window == nullptr) {
        std::fprintf(stderr, "%s\n", tcl.result());  // fatal
        return 1;
    }
    tcl.main_window(main_window);
    tcl.evalc(deiconify_main_window);
    Tk_MainLoop();
    return 0;
}
