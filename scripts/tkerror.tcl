# tkerror.tcl --
#
# Makes tkerror a synonym of Tk's bgerror, which shows the error dialog.
# Tk 8.6's bgerror first offers each error to an application's tkerror;
# this one declines those calls, so bgerror goes on to its own dialog
# instead of calling back here without end. Declining, it arranges for
# that dialog to be transient for the window that was active, which a
# window manager then keeps below it.

proc tkerror {message} {
    if {[uplevel 1 {namespace current}] eq "::tk::dialog::error"} {
        # bgerror next builds .bgerrorDialog and places it; the first idle
        # moment comes inside the placing, while the dialog is still
        # withdrawn.
        after idle [list errorDialogTransient [activeToplevel]]
        return -code error "no application error handler"
    }
    uplevel #0 [list bgerror $message]
}

# activeToplevel --
#	The toplevel the user was dealing with: the one holding the grab (a
#	dialog waiting for an answer), else the one with the focus, else ".".
proc activeToplevel {} {
    foreach w [list [grab current] [focus]] {
        if {$w ne ""} {
            return [winfo toplevel $w]
        }
    }
    return .
}

# errorDialogTransient master --
#	Makes the error dialog transient for master, when both exist and
#	master is on the screen (a window manager may keep a transient of a
#	window that is not shown from being shown at all).
proc errorDialogTransient {master} {
    set dialog .bgerrorDialog
    if {[winfo exists $dialog] && $master ne $dialog
            && [winfo exists $master] && [winfo ismapped $master]} {
        wm transient $dialog $master
    }
}
