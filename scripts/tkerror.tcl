# tkerror.tcl --
#
# Makes tkerror a synonym of Tk's bgerror, which shows the error dialog.
# Tk 8.6's bgerror first offers each error to an application's tkerror;
# this one declines those calls, so bgerror goes on to its own dialog
# instead of calling back here without end.

proc tkerror {message} {
    if {[uplevel 1 {namespace current}] eq "::tk::dialog::error"} {
        return -code error "no application error handler"
    }
    uplevel #0 [list bgerror $message]
}
