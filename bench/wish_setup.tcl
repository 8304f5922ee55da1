# wish_setup.tcl --
#
# The peer of the start-up benchmark: wish evaluating the same setup
# script from disk. wish cannot register a bitmap from data, so "logo"
# is read from an XBM file instead; the version comes first, as in setup.
#
#	wish wish_setup.tcl SETUPPROC LOGO.xbm

lassign $argv script xbm
set argv {}
set argc 0
set f [open $script]
set text [read $f]
close $f
set version 1.8b8
wm iconify .
uplevel #0 [string map [list "-bitmap logo" "-bitmap @$xbm" "iconbitmap . logo" "iconbitmap . @$xbm"] $text]
wm deiconify .
