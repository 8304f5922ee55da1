# setupproc.tcl --
#
# The vemo installer: builds the "Setup" window and installs the files
# that ./setup.ini describes. The host evaluates this script once at
# start-up, after Tcl's and Tk's libraries, the bitmap "logo" and the
# variable "version" exist.

wm title . "Setup"
wm resizable . 0 0
wm iconbitmap . logo
wm iconname . "setup"
