# setupproc.tcl --
#
# The vemo installer. The host evaluates this script once at start-up,
# after Tcl's and Tk's libraries, the bitmap "logo" and the variable
# "version" exist. Its top level sets up the main window ".", defines the
# installer's procedures, reads ./setup.ini (the distribution's
# installation description: the globals "installation" and "webbrowser"),
# builds the "Setup" window and shows it. From then on the Install and
# Exit buttons drive everything.
#
# Procedures return 1 for success and 0 for failure unless they say
# otherwise. Every message box is titled "Setup ..." and names the window
# it blocks as its parent; every dialog is transient for the window it
# blocks: a window manager keeps such a window above that one.

wm title . "Setup"
wm resizable . 0 0
wm iconbitmap . logo
wm iconname . "setup"

option add *Entry*background white
option add *Entry*selectForeground white
option add *Entry*selectBackground black
option add *Entry*selectBorderWidth 0

# Every entry answers the keys of today's desktop programs: Ctrl+A selects
# the whole text (as Tab into an entry does), and a paste from the
# clipboard (Ctrl+V, Shift+Insert, any <<Paste>>) replaces the selected
# text. A binding of a key itself wins over a virtual event of the same
# key: Ctrl+A is Tk's <<LineStart>>, Shift+Insert would meet Insert's
# paste of the primary selection. The rest of Tk's bindings stays: typing
# over a selection replaces it, the middle button pastes the primary
# selection at the pointer.
foreach key {<Control-Key-a> <Control-Lock-Key-A>} {
    bind Entry $key {%W selection range 0 end; %W icursor end}
}
foreach event {<<Paste>> <Shift-Key-Insert>} {
    bind Entry $event {pasteOver %W}
}

#
# Looking for programs
#

# CheckPath app_name --
#	Looks for app_name in the current directory and in every directory of
#	PATH; only existence counts. Returns 1 when found anywhere, else 0. A
#	missing PATH counts as an empty one.
proc CheckPath {app_name} {
    global env
    set rest ""
    if {[info exists env(PATH)]} {
	set rest $env(PATH)
    }
    set found 0
    if {[file exists ./$app_name]} {
	set found 1
    }
    while {$rest ne ""} {
	set colon [string first : $rest]
	if {$colon < 0} {
	    set component $rest
	    set rest ""
	} else {
	    set component [string range $rest 0 [expr {$colon - 1}]]
	    set rest [string range $rest [expr {$colon + 1}] end]
	}
	if {[file exists $component/$app_name]} {
	    set found 1
	}
    }
    return $found
}

#
# RTP participant defaults: X resources rtpName and rtpEmail, or the file
# ~/.RTPdefaults ("*key: value" lines), else asked for in a dialog.
#

# CheckRTPdefaults --
#	Makes sure the user has RTP defaults. Returns 0 when they were created
#	through the dialog, 1 when they were found, 2 when neither worked.
proc CheckRTPdefaults {} {
    global rtp_dialog
    set name [option get . rtpName ""]
    set email [option get . rtpEmail ""]
    if {$name ne "" && $email ne ""} {
	return 1
    }
    if {[file exists ~/.RTPdefaults]} {
	if {[ParseRTPdefaults]} {
	    return 1
	}
	return 2
    }
    QueryRTPdefaults
    if {$rtp_dialog} {
	return 0
    }
    return 2
}

# QueryRTPdefaults --
#	Shows the modal RTP defaults dialog and returns when it has closed;
#	the outcome is in rtp_dialog (1 written, 0 not).
proc QueryRTPdefaults {} {
    set w .queryRTPdefaults
    toplevel $w
    wm title $w "Please enter RTP default values ..."
    # Closing the window through the window manager counts as Cancel.
    wm protocol $w WM_DELETE_WINDOW [list QueryRTPdefaultsCancel $w]

    frame $w.f0 -relief groove -bd 2
    frame $w.f0.f1
    frame $w.f0.f2
    frame $w.f0.f3
    frame $w.f4
    frame $w.f5
    label $w.f0.f1.l1 -text "Name:" -width 10
    label $w.f0.f2.l2 -text "Email:" -width 10
    label $w.f0.f3.l3 -text "Fon:" -width 10
    label $w.f5.l4 -bitmap questhead
    label $w.f5.l5 -wraplength 200 -justify left -text "Could not find a\
	    .RTPdefaults file in your  home directory! Please enter RTP\
	    participant infos for generating  a new .RTPdefaults file!"
    entry $w.f0.f1.name -textvariable rtpName -width 30
    entry $w.f0.f2.email -textvariable rtpEmail -width 30
    entry $w.f0.f3.phone -textvariable rtpPhone -width 20
    button $w.f4.ok -text "Ok" -command [list QueryRTPdefaultsOK $w]
    button $w.f4.cancel -text "Cancel" -command [list QueryRTPdefaultsCancel $w]

    pack $w.f5 $w.f0 $w.f4 -side top -padx 5 -pady 5
    pack $w.f5.l4 $w.f5.l5 -side left -padx 5 -pady 5
    pack $w.f0.f1 $w.f0.f2 $w.f0.f3 -side top -anchor w
    foreach {row field} {f1 name f2 email f3 phone} {
	set label $w.f0.$row.l[string index $row 1]
	pack $label $w.f0.$row.$field -side left -anchor w -in $w.f0.$row
    }
    pack $w.f4.cancel $w.f4.ok -side right -padx 5

    # 1. transient for the main window, which it blocks, so that a window
    # manager keeps it above; 2. position, 3. wait until visible, 4. grab,
    # 5. wait, 6. release.
    wm transient $w .
    centerScreen $w
    tkwait visibility $w
    grab $w
    tkwait window $w
    grab release $w
}

# QueryRTPdefaultsOK w --
#	The dialog's Ok: insists on a name, writes the file and closes w.
proc QueryRTPdefaultsOK {w} {
    global rtpName rtp_dialog
    if {$rtpName eq ""} {
	# Over the dialog, which it blocks, not over the main window.
	tk_messageBox -parent $w -type ok -icon info \
		-message "You have to specify at least a participant name!"
	return
    }
    set rtp_dialog [WriteRTPdefaults]
    destroy $w
}

# QueryRTPdefaultsCancel w --
#	The dialog's Cancel: nothing is written; closes w.
proc QueryRTPdefaultsCancel {w} {
    global rtp_dialog
    set rtp_dialog 0
    destroy $w
}

# WriteRTPdefaults --
#	Writes rtpName, rtpEmail and rtpPhone, those not empty, to
#	~/.RTPdefaults, whole or not at all (writeWhole: a stopped run leaves
#	no short file, which a later run would take as found). Returns 1, or
#	0 when it could not be written (an open that fails, a full disk, a
#	sync that fails): then the file is as it was.
proc WriteRTPdefaults {} {
    global rtpName rtpEmail rtpPhone
    set text ""
    foreach {key value} [list rtpName $rtpName rtpEmail $rtpEmail rtpPhone $rtpPhone] {
	if {$value ne ""} {
	    append text "*$key: $value\n"
	}
    }
    if {[catch {writeWhole ~/.RTPdefaults $text} message options]} {
	if {[lrange [dict get $options -errorcode] 0 1] eq {SETUP OPEN}} {
	    puts stderr "cannot open ~/.RTPdefaults"
	} else {
	    puts stderr "cannot write ~/.RTPdefaults: $message"
	}
	return 0
    }
    return 1
}

# ParseRTPdefaults --
#	Sets rtpName, rtpEmail and rtpPhone from the lines of ~/.RTPdefaults
#	that mention them: the value is what follows the line's first colon,
#	without leading white space; a later line wins. Returns 0 when the
#	file is not a regular file or does not open, and when it cannot be
#	read as text (a read error, bytes invalid in the system encoding).
proc ParseRTPdefaults {} {
    global rtpName rtpEmail rtpPhone
    # Only a regular file is opened: opening a FIFO would wait for a
    # writer for ever, and a directory opens but cannot be read. Opening
    # without blocking also covers a FIFO put there after the look.
    if {![file isfile ~/.RTPdefaults]
	    || [catch {open ~/.RTPdefaults {RDONLY NONBLOCK}} f]} {
	puts stderr "cannot open ~/.RTPdefaults"
	return 0
    }
    try {
	fconfigure $f -blocking 1
	while {[gets $f line] >= 0} {
	    set start [expr {[string first : $line] + 1}]
	    set value [string trimleft [string range $line $start end]]
	    if {[string match *rtpName:* $line]} {
		set rtpName $value
	    }
	    if {[string match *rtpEmail:* $line]} {
		set rtpEmail $value
	    }
	    if {[string match *rtpPhone:* $line]} {
		set rtpPhone $value
	    }
	}
    } on error {} {
	return 0
    } finally {
	catch {close $f}
    }
    return 1
}

#
# Dialog construction kit. Numbered widgets are named with wid; options
# are trailing "-word value" pairs (see dialogOptions). Result buttons
# store their code in dialog_result (Ok 1, Cancel 0, Dismiss 2) and close
# their dialog.
#

# centerScreen w --
#	Shows the toplevel w centred at its requested size on the screen, or,
#	on a screen of several monitors, on one of them: the one of the
#	window it is transient for, else the pointer's (see screenArea).
proc centerScreen {w} {
    wm withdraw $w
    update idletasks
    lassign [screenArea $w] left top width height
    set x [expr {$left + $width / 2 - [winfo reqwidth $w] / 2}]
    set y [expr {$top + $height / 2 - [winfo reqheight $w] / 2}]
    wm geometry $w +$x+$y
    wm deiconify $w
}

# screenArea w --
#	Where the new toplevel w belongs (see monitorAt): with the window it
#	is transient for, where that is shown (a dialog over the window it
#	blocks); else where the pointer is. Returns its x, y, width and
#	height.
proc screenArea {w} {
    set master [wm transient $w]
    if {$master ne "" && [winfo exists $master] && [winfo ismapped $master]} {
	return [monitorOf $master]
    }
    monitorAt $w {*}[winfo pointerxy $w]
}

# monitorOf w --
#	The monitor (see monitorAt) that holds the middle of the shown
#	window w.
proc monitorOf {w} {
    monitorAt $w [expr {[winfo rootx $w] + [winfo width $w] / 2}] \
	    [expr {[winfo rooty $w] + [winfo height $w] / 2}]
}

# monitorAt w x y --
#	On a screen of several monitors side by side (whose middle is the
#	bezel), the monitor of w's screen that holds the point x y, else the
#	primary one, else the first one listed; on a screen of one, the whole
#	screen. Returns its x, y, width and height.
proc monitorAt {w px py} {
    if {[catch {screenMonitors $w} monitors] || [llength $monitors] < 2} {
	return [list 0 0 [winfo screenwidth $w] [winfo screenheight $w]]
    }
    set chosen [lindex $monitors 0]
    foreach monitor $monitors {
	lassign $monitor x y width height primary
	if {$px >= $x && $px < $x + $width && $py >= $y && $py < $y + $height} {
	    return [lrange $monitor 0 3]
	}
	if {$primary && ![lindex $chosen 4]} {
	    set chosen $monitor
	}
    }
    return [lrange $chosen 0 3]
}

# placeWindow w ?place? ?anchor? --
#	Tk's ::tk::PlaceWindow, with which every message box places itself:
#	centred over its parent (place "widget", anchor the parent) and kept
#	within the whole screen. On a screen of several monitors the box is
#	kept within the monitor that holds the parent's middle instead, lest
#	it straddle the bezel; every other placement is Tk's own
#	(placeOnScreen).
proc placeWindow {w {place ""} {anchor ""}} {
    if {$place ne "widget" || ![winfo exists $anchor] || ![winfo ismapped $anchor]
	    || [catch {screenMonitors $w} monitors] || [llength $monitors] < 2} {
	return [placeOnScreen $w $place $anchor]
    }
    wm withdraw $w
    update idletasks
    set width [winfo reqwidth $w]
    set height [winfo reqheight $w]
    set x [expr {[winfo rootx $anchor] + ([winfo width $anchor] - $width) / 2}]
    set y [expr {[winfo rooty $anchor] + ([winfo height $anchor] - $height) / 2}]
    lassign [monitorOf $anchor] mx my mw mh
    # The geometry places a window manager's frame, which the box will
    # have as its parent's toplevel has it: a border on each side, as wide
    # as the left one, and the title bar on top. The frame's top left
    # corner stays on the monitor, as in Tk's own.
    set top [winfo toplevel $anchor]
    scan [wm geometry $top] %*dx%*d+%d+%d frame_x frame_y
    set side [expr {max(0, [winfo rootx $top] - $frame_x)}]
    set title [expr {max(0, [winfo rooty $top] - $frame_y)}]
    set x [expr {max($mx, min($x, $mx + $mw - $width - 2 * $side))}]
    set y [expr {max($my, min($y, $my + $mh - $height - $title - $side))}]
    wm maxsize $w [winfo vrootwidth $w] [winfo vrootheight $w]
    wm geometry $w +$x+$y
    wm deiconify $w
}
rename ::tk::PlaceWindow placeOnScreen
interp alias {} ::tk::PlaceWindow {} placeWindow

# pasteOver w --
#	Pastes the clipboard into the entry w at its insertion cursor, in
#	place of its selected text, if any. Without a clipboard nothing
#	changes; an entry that is not editable stays as it is.
proc pasteOver {w} {
    if {[catch {::tk::GetSelection $w CLIPBOARD} text]} {
	return
    }
    catch {$w delete sel.first sel.last}
    $w insert insert $text
    ::tk::EntrySeeInsert $w
}

# wid --
#	Returns the next number for a widget name: 1, 2, ...
proc wid {} {
    global window_id
    incr window_id
}

# dialogOptions optlist defaults --
#	The option scan of the kit. defaults is a list of option words and
#	their default values; each element of optlist that equals a word sets
#	it to the element after it ("" past the end). Every element is
#	examined, also one just taken as a value; unknown words are passed
#	over; the last occurrence wins. Returns the words with their values.
proc dialogOptions {optlist defaults} {
    array set value $defaults
    set n [llength $optlist]
    for {set i 0} {$i < $n} {incr i} {
	set word [lindex $optlist $i]
	if {[dict exists $defaults $word]} {
	    set value($word) [lindex $optlist [expr {$i + 1}]]
	}
    }
    return [array get value]
}

# DialogCreate name title ?-icon bitmap? ?-iconname text? --
#	Makes the toplevel name titled title; each option is applied as met.
#	Returns the toplevel.
proc DialogCreate {name title args} {
    set top [toplevel $name]
    wm title $top $title
    set n [llength $args]
    for {set i 0} {$i < $n} {incr i} {
	set value [lindex $args [expr {$i + 1}]]
	switch -exact -- [lindex $args $i] {
	    -icon {wm iconbitmap $top $value}
	    -iconname {wm iconname $top $value}
	}
    }
    return $top
}

# DialogActivate w1 w2 cmd ?-nograb? ?-position geometry? --
#	Makes a dialog w1 transient for the window it blocks (see
#	blockedWindow), places it (at -position, else centred), binds
#	<Return> on w2 to cmd, gives w2 the focus. With -nograb returns at
#	once; otherwise waits, modal, until w1 is destroyed and returns
#	dialog_result.
proc DialogActivate {w1 w2 cmd args} {
    global dialog_result
    array set opt [dialogOptions $args {-position {}}]
    if {$w1 ne "."} {
	wm transient $w1 [blockedWindow $w1]
    }
    if {$opt(-position) ne ""} {
	wm geometry $w1 $opt(-position)
    } else {
	centerScreen $w1
    }
    bind $w2 <Return> $cmd
    focus $w2
    if {[lsearch -exact $args -nograb] >= 0} {
	return
    }
    # 1. wait until visible, 2. grab, 3. wait, 4. release, 5. result.
    tkwait visibility $w1
    grab $w1
    tkwait window $w1
    grab release $w1
    return $dialog_result
}

# blockedWindow w --
#	The toplevel that the dialog w keeps the user from: the one holding
#	the grab (a dialog waiting for an answer), else the toplevel of w's
#	parent.
proc blockedWindow {w} {
    set holder [grab current]
    if {$holder ne "" && [winfo toplevel $holder] ne $w} {
	return [winfo toplevel $holder]
    }
    return [winfo toplevel [winfo parent $w]]
}

# DialogButton w text cmd ?-side left? ?-border 5? ?-width 6? --
#	A numbered button in w running cmd. Returns the button.
proc DialogButton {w text cmd args} {
    array set opt [dialogOptions $args {-side left -border 5 -width 6}]
    set b [button $w.[wid] -text $text -command $cmd -width $opt(-width)]
    pack $b -side $opt(-side) -padx $opt(-border) -pady $opt(-border)
    return $b
}

# DialogOkButton d1 d2 cmd --
#	An Ok button in d2: runs cmd, sets dialog_result 1, destroys d1.
proc DialogOkButton {d1 d2 cmd} {
    DialogXButton $d1 $d2 $cmd Ok 1
}

# DialogCancelButton d1 d2 cmd --
#	A Cancel button in d2: runs cmd, sets dialog_result 0, destroys d1.
proc DialogCancelButton {d1 d2 cmd} {
    DialogXButton $d1 $d2 $cmd Cancel 0
}

# DialogDismissButton d1 d2 cmd --
#	A Dismiss button in d2: runs cmd, sets dialog_result 2, destroys d1.
proc DialogDismissButton {d1 d2 cmd} {
    DialogXButton $d1 $d2 $cmd Dismiss 2
}

# DialogXButton d1 d2 cmd text result --
#	A result button labelled text in d2: runs cmd (inserted as text, so
#	substituted when pressed), sets dialog_result, destroys d1.
proc DialogXButton {d1 d2 cmd text result} {
    DialogButton $d2 $text "$cmd; set dialog_result $result; destroy $d1"
}

# DialogHead w text --
#	A heading label "head" at the top of w. Returns the label.
proc DialogHead {w text} {
    set l [label $w.head -text $text]
    pack $l -side top -anchor center -fill x
    return $l
}

# DialogBody d ?-side top? --
#	A numbered, grooved frame in d. Returns the frame.
proc DialogBody {d args} {
    array set opt [dialogOptions $args {-side top}]
    set f [frame $d.[wid] -relief groove -bd 2]
    pack $f -side $opt(-side) -padx 10 -pady 10 -ipadx 10 -ipady 10 \
	    -fill both -expand 1
    return $f
}

# DialogContainer d ?-side top? ?-border 0? --
#	A numbered, plain frame in d. Returns the frame.
proc DialogContainer {d args} {
    array set opt [dialogOptions $args {-side top -border 0}]
    set f [frame $d.[wid]]
    pack $f -side $opt(-side) -fill both -expand 1 \
	    -padx $opt(-border) -pady $opt(-border)
    return $f
}

# DialogFoot d --
#	The frame "foot" at the bottom of d, for buttons. Returns the frame.
proc DialogFoot {d} {
    set f [frame $d.foot]
    pack $f -side bottom -anchor center
    return $f
}

# DialogMessage w bitmap text --
#	The frame "message" in w: bitmap left of text. Returns the frame.
proc DialogMessage {w bitmap text} {
    set f [frame $w.message]
    label $f.bmp -bitmap $bitmap
    label $f.text -text $text -justify left -anchor w
    pack $f.bmp $f.text -side left -anchor w -padx 10 -pady 10 -fill both
    pack $f -side top
    return $f
}

# DialogLabel w label lsize ?-relief flat? ?-anchor w? ?-border 0? --
#	A numbered label lsize characters wide. Returns the label.
proc DialogLabel {w label lsize args} {
    array set opt [dialogOptions $args {-relief flat -anchor w -border 0}]
    set l [label $w.[wid] -text $label -width $lsize \
	    -anchor $opt(-anchor) -relief $opt(-relief)]
    pack $l -side top -padx 5 -fill x -pady $opt(-border)
    return $l
}

# captionRow w label lsize --
#	A numbered row frame in w holding a numbered caption label, right
#	aligned; the caller adds the row's field. Returns the row.
proc captionRow {w label lsize} {
    set row [frame $w.[wid]]
    pack [label $row.[wid] -text $label -width $lsize -anchor e] \
	    -side left -padx 5 -fill x
    return $row
}

# DialogEntry w label lsize varname esize ?-state normal? ?-show {}?
#	?-side top? --
#	A captioned entry for the global varname. Returns the entry.
proc DialogEntry {w label lsize varname esize args} {
    array set opt [dialogOptions $args {-state normal -show {} -side top}]
    set row [captionRow $w $label $lsize]
    set e [entry $row.[wid] -textvariable $varname -width $esize \
	    -state $opt(-state) -show $opt(-show)]
    pack $e -side left -padx 5 -fill x
    pack $row -side $opt(-side) -fill x -pady 4
    return $e
}

# DialogInfo w label lsize info isize --
#	A captioned, read-only value. Returns the row frame.
proc DialogInfo {w label lsize info isize} {
    set row [captionRow $w $label $lsize]
    pack [label $row.[wid] -text $info -width $isize -anchor w -relief sunken] \
	    -side left -padx 5 -fill x
    pack $row -side top -fill x -pady 4
    return $row
}

# scrolledField w label lsize class name width height --
#	A numbered frame in w with a caption above a scrolled field of the
#	given widget class, named name. Returns the field.
proc scrolledField {w label lsize class name width height} {
    set f [frame $w.[wid]]
    set caption [label $f.[wid] -text $label -width $lsize -anchor w]
    set g [frame $f.[wid]]
    set field [$class $g.$name -width $width -height $height -bg white \
	    -yscrollcommand [list $g.sb set]]
    scrollbar $g.sb -orient vertical -command [list $field yview]
    pack $caption $g -side top -anchor w
    pack $field -side left -fill both -expand 1
    pack $g.sb -side right -fill y -expand 1
    pack $f -side top -fill x -pady 5 -padx 5
    return $field
}

# DialogList w label lsize list ?-width 15? ?-height 10? ?-command1 NOP? --
#	A captioned, scrolled listbox holding the elements of list. A click
#	sets dialog(selected) and runs dialog(cmd); both refer to the list
#	made last. Returns the listbox.
proc DialogList {w label lsize list args} {
    global dialog
    array set opt [dialogOptions $args {-width 15 -height 10 -command1 NOP}]
    set lb [scrolledField $w $label $lsize listbox lb $opt(-width) $opt(-height)]
    set dialog(lbw) $lb
    set dialog(cmd) $opt(-command1)
    bind $lb <Button-1> {
	set dialog(selected) [$dialog(lbw) nearest %y]
	eval $dialog(cmd)
    }
    foreach item $list {
	$lb insert end $item
    }
    return $lb
}

# DialogText w label lsize text ?-width 15? ?-height 1? ?-state normal? --
#	A captioned, scrolled text area showing text. Returns the text widget.
proc DialogText {w label lsize text args} {
    array set opt [dialogOptions $args {-width 15 -height 1 -state normal}]
    set t [scrolledField $w $label $lsize text text $opt(-width) $opt(-height)]
    $t insert end $text
    $t configure -state $opt(-state)
    return $t
}

# DialogOption w label lsize varname osize olist --
#	A captioned option menu over the values of olist for the global
#	varname. Returns the row frame.
proc DialogOption {w label lsize varname osize olist} {
    set row [captionRow $w $label $lsize]
    set menubutton $row.[wid]
    tk_optionMenu $menubutton $varname {*}$olist
    $menubutton configure -width $osize -bd 1
    pack $menubutton -side left -padx 5 -fill x
    pack $row -side top -fill x -pady 4
    return $row
}

# DialogCheck w label varname ?-side top? --
#	A check button for the global varname. Returns the row frame.
proc DialogCheck {w label varname args} {
    array set opt [dialogOptions $args {-side top}]
    set row [frame $w.[wid]]
    pack [checkbutton $row.[wid] -variable $varname -text $label] \
	    -side left -padx 5 -fill x
    pack $row -side $opt(-side) -fill x -pady 4
    return $row
}

# DialogRadio w label varname value ?-command NOP? ?-state normal? --
#	A radio button setting the global varname to value. Returns the row.
proc DialogRadio {w label varname value args} {
    array set opt [dialogOptions $args {-command NOP -state normal}]
    set row [frame $w.[wid]]
    pack [radiobutton $row.[wid] -variable $varname -text $label \
	    -value $value -command $opt(-command) -state $opt(-state)] \
	    -side left -padx 5 -fill x
    pack $row -side top -fill x -pady 4
    return $row
}

# MessageDialog type default title bitmap text --
#	A modal message in .message_dialog with the buttons of type
#	(okcancel, dismiss or retrycancel); default names the button with
#	the focus. Returns the code of the button pressed (Ok and Retry 1,
#	Cancel 0, Dismiss 2), or "" for an unknown type or default.
proc MessageDialog {type default title bitmap text} {
    set d [DialogCreate .message_dialog $title]
    set body [DialogBody $d]
    set foot [DialogFoot $d]
    switch -exact -- $type {
	okcancel {
	    set button(ok) [DialogOkButton $d $foot {}]
	    set button(cancel) [DialogCancelButton $d $foot {}]
	}
	dismiss {
	    set button(dismiss) [DialogDismissButton $d $foot {}]
	}
	retrycancel {
	    set button(retry) [DialogXButton $d $foot {} Retry 1]
	    set button(cancel) [DialogCancelButton $d $foot {}]
	}
	default {
	    puts "MessageDialog {} : unsupported dialog type"
	    return
	}
    }
    DialogMessage $body $bitmap $text
    foreach name {ok dismiss cancel retry} {
	if {$default eq $name} {
	    return [DialogActivate $d $button($name) {}]
	}
    }
    return
}

# NOP --
#	Does nothing.
proc NOP {} {}

set window_id 0

#
# The main window's commands and the installation run
#

# absolutePath path --
#	path as the file commands take it, made absolute: a leading "~" is
#	expanded to the home directory and a relative path is taken from the
#	current directory, so that a program started elsewhere finds it.
proc absolutePath {path} {
    if {[catch {file normalize $path} absolute]} {
	# "~name" of a user who does not exist: a plain relative name.
	set absolute [file normalize ./$path]
    }
    return $absolute
}

# fileURL path --
#	The file URL of the absolute path: "file://" and the path, each byte
#	of its name on disk that is not an unreserved character or "/"
#	written as "%" and two hex digits. Blanks, "#", "%" and the brackets
#	and comma of a remote-control request are all encoded.
proc fileURL {path} {
    set url file://
    foreach char [split [encoding convertto [encoding system] $path] ""] {
	if {[regexp {^[A-Za-z0-9/._~-]$} $char]} {
	    append url $char
	} else {
	    append url [format %%%02X [scan $char %c]]
	}
    }
    return $url
}

# remoteBrowser --
#	1 when a web browser that takes requests through the properties of
#	its window runs on the display (a top-level window carries
#	_MOZILLA_VERSION), else 0. Only such a browser understands the
#	remote-control form; any other browser takes its words for pages.
proc remoteBrowser {} {
    expr {![catch {topLevelCarries _MOZILLA_VERSION} found] && $found}
}

# remoteControl browser url --
#	Asks the running web browser to show url: runs "browser -raise
#	-remote openURL(url)" as the session's user (see openInSession) and
#	waits until it has ended, at most
#	remote_wait ms. The event loop goes on meanwhile, so the window keeps
#	redrawing; the Exit button is disabled until the wait ends. When the
#	main window is closed meanwhile, the process ends at once. Returns 1
#	when the program could be started, ended with status 0 and wrote
#	nothing on its standard error, else 0 (a program still running after
#	remote_wait is left to itself).
proc remoteControl {browser url} {
    global b1 remote_control remote_wait
    if {[catch {chan pipe} pipe]} {
	return 0
    }
    lassign $pipe errors error_end
    set command [list $browser -raise -remote "openURL($url)" 2>@ $error_end]
    set started [expr {![catch {openInSession $command r} output]}]
    close $error_end
    if {!$started} {
	close $errors
	return 0
    }
    set state [$b1 cget -state]
    $b1 configure -state disabled
    array set remote_control {open 2 stderr ""}
    foreach {channel kept} [list $output 0 $errors 1] {
	fconfigure $channel -blocking 0 -translation binary
	fileevent $channel readable [list remoteControlRead $channel $kept]
    }
    # Both the program's output and its standard error reach their end
    # when it ends, as exec waits for them. A remote control that hangs
    # ends the wait after remote_wait ms, a closed main window at once.
    set timer [after $remote_wait {set remote_control(open) -1}]
    bind . <Destroy> {if {"%W" eq "."} {set remote_control(open) -1}}
    while {$remote_control(open) > 0} {
	vwait remote_control(open)
    }
    after cancel $timer
    if {![winfo exists .]} {
	exit
    }
    bind . <Destroy> {}
    $b1 configure -state $state
    if {$remote_control(open) < 0} {
	# Closed without blocking, neither channel waits for the program.
	close $errors
	close $output
	return 0
    }
    close $errors
    # A blocking close waits for the program and fails on a status but 0.
    fconfigure $output -blocking 1
    set ended [expr {![catch {close $output}]}]
    expr {$ended && $remote_control(stderr) eq ""}
}

# remoteControlRead channel kept --
#	Reads what the remote-control program wrote on channel, adding it to
#	remote_control(stderr) when kept is 1, and counts the channel's end.
proc remoteControlRead {channel kept} {
    global remote_control
    if {[catch {read $channel} text]} {
	set text ""
	set ended 1
    } else {
	set ended [eof $channel]
    }
    if {$kept} {
	append remote_control(stderr) $text
    }
    if {$ended} {
	fileevent $channel readable {}
	incr remote_control(open) -1
    }
}

# openInSession words mode --
#	Opens the pipeline of words (a program, its arguments and
#	redirections) for mode r or w, the program run as the user whose
#	desktop session setup serves (sessionUser): as it is where setup runs
#	as that user; as root for another user through setpriv, with that
#	user's ids and groups, and that user's HOME, USER and LOGNAME, without
#	sudo's variables, root's mailbox or a runtime directory not the
#	user's. Returns the channel. Errors: the program cannot be started;
#	with the error code {SETUP SESSION}, it cannot be run as that user
#	(no setpriv, or no such user).
proc openInSession {words mode} {
    if {[catch {sessionUser} user]} {
	return -code error -errorcode {SETUP SESSION} $user
    }
    if {$user eq ""} {
	return [open |$words $mode]
    }
    lassign $user uid gid name home
    set setpriv [auto_execok setpriv]
    if {$setpriv eq ""} {
	return -code error -errorcode {SETUP SESSION} "no setpriv to run as $name"
    }
    set settings [list HOME $home USER $name LOGNAME $name]
    set removed {SUDO_COMMAND SUDO_USER SUDO_UID SUDO_GID MAIL}
    if {[info exists ::env(XDG_RUNTIME_DIR)] && ([catch {file stat $::env(XDG_RUNTIME_DIR) \
	    runtime}] || $runtime(uid) != $uid)} {
	lappend removed XDG_RUNTIME_DIR
    }
    # The program inherits the environment as it is when it starts;
    # setup's own is put back at once.
    set changed [list {*}[dict keys $settings] {*}$removed]
    set saved [array get ::env]
    foreach variable $changed {
	unset -nocomplain ::env($variable)
    }
    array set ::env $settings
    try {
	open |[list {*}$setpriv --reuid=$uid --regid=$gid --init-groups -- {*}$words] $mode
    } finally {
	foreach variable $changed {
	    unset -nocomplain ::env($variable)
	}
	foreach variable $changed {
	    if {[dict exists $saved $variable]} {
		set ::env($variable) [dict get $saved $variable]
	    }
	}
    }
}

# launchBrowser browser guide --
#	Starts the web browser with the guide's path as the session's user
#	(see openInSession). Returns "unstarted" when the program could not
#	be started, "failed" when it cannot be run as the session's user,
#	else "started": then it is watched for launch_wait ms (watchBrowser).
proc launchBrowser {browser guide} {
    global launch launch_wait
    # Its standard input is a pipe of setup's, which it may ignore; its
    # output goes where setup's goes.
    if {[catch {openInSession [list $browser $guide >@ stdout 2>@ stderr] w} \
	    channel options]} {
	if {[dict get $options -errorcode] eq {SETUP SESSION}} {
	    return failed
	}
	return unstarted
    }
    array set launch {watching 1 failed 0}
    watchBrowser $channel [lindex [pid $channel] end] \
	    [expr {[clock milliseconds] + $launch_wait}]
    return started
}

# watchBrowser channel process deadline --
#	Looks every 50 ms, until the deadline (in clock milliseconds), whether
#	the browser's process (of the pipeline channel) has ended; once it
#	has, with a status but 0 or by a signal, sets launch(failed) and
#	closes the message box that says that it is being launched. A
#	browser that ended with status 0 has handed the guide to a running
#	one. launch(watching) is 0 once the watch is over.
proc watchBrowser {channel process deadline} {
    global launch
    if {![processEnded $process]} {
	if {[clock milliseconds] < $deadline} {
	    after 50 [list watchBrowser $channel $process $deadline]
	} else {
	    set launch(watching) 0
	}
	return
    }
    # A blocking close collects the ended program's status.
    fconfigure $channel -blocking 1
    if {[catch {close $channel}]} {
	set launch(failed) 1
	catch {destroy .__tk__messagebox}
    }
    set launch(watching) 0
}

# processEnded process --
#	1 once the child process has ended (and waits to be collected), else
#	0; a process that cannot be looked at counts as running.
proc processEnded {process} {
    if {[catch {open /proc/$process/stat r} channel]} {
	return 0
    }
    set stat [read $channel]
    close $channel
    # The state follows the command's name, in parentheses.
    expr {[lindex [regsub {^.*\) } $stat {}] 0] in {Z X}}
}

# Exit --
#	Ends the program, once the deletions under way are done
#	(finishRemovals). After a completed installation it first offers the
#	user guide in the web browser that setup.ini names: through the
#	remote control of a running browser that understands it, otherwise by
#	starting the browser with the guide's absolute path; the browser runs
#	as the user whose session it is (see openInSession). Where it cannot
#	be run so, or ends at once with a failure, the message says where the
#	guide lies.
proc Exit {} {
    global completed dest_dir launch webbrowser
    finishRemovals
    if {$completed == 0} {
	exit
    }
    set answer [tk_messageBox -parent . -type yesno -default no \
	    -icon question -title "Setup ..." \
	    -message "The installation of vemo has been successfully\
	    completed. Would you like to read vemo's user guide?"]
    update idletasks
    if {$answer ne "yes"} {
	exit
    }
    set guide [absolutePath ${dest_dir}/doc/help/index.html]
    if {[remoteBrowser] && [remoteControl $webbrowser [fileURL $guide]]} {
	tk_messageBox -parent . -type ok -icon info -title "Setup ..." \
		-message "Check your web browser!"
	exit
    }
    set outcome [launchBrowser $webbrowser $guide]
    if {$outcome eq "started"} {
	# Shown at once, before the browser's window covers it; closed
	# again when the browser fails meanwhile.
	if {!$launch(failed)} {
	    tk_messageBox -parent . -type ok -icon info -title "Setup ..." \
		    -message "Launching your web browser!"
	}
	if {!$launch(failed)} {
	    exit
	}
	set outcome failed
    }
    if {$outcome eq "unstarted"} {
	set message "Could not launch $webbrowser.  Check setup.ini file!"
    } else {
	set message "Could not open vemo's user guide in $webbrowser. The\
		guide is the file $guide"
    }
    tk_messageBox -parent . -type ok -icon info -title "Setup ..." -message $message
    exit
}

# Install w --
#	The Install button: runs the four steps, logging into the text
#	widget w, and reports the outcome.
proc Install {w} {
    global result
    $w delete 0.0 end
    array set result {files 1 rtp 1 plugin 1 gs 1}
    # The log is brought up to date at the end of every step, also of one
    # that ends with an error.
    foreach {step procedure} {files InstallFiles rtp CheckRTP plugin InstallPlugin gs CheckGS} {
	try {
	    if {[$procedure $w] == 0} {
		set result($step) 0
	    }
	} finally {
	    showLog $w
	}
    }
    CheckResult
}

# eachPart list size name body --
#	Runs body in the caller for each part of list in turn, its next size
#	elements, as a list in the caller's variable name; break, continue,
#	return and errors in body act as in a loop of the caller's. The
#	installation list is read this way: a list of a million files in
#	Tcl's list form would take more memory than the log. Raises Tcl's
#	error for a list that is not well formed before the first part.
proc eachPart {list size name body} {
    upvar 1 $name part
    set next 0
    while {$next ne ""} {
	lassign [listPart $list $next $size] next part
	switch -- [catch {uplevel 1 $body} result options] {
	    0 - 4 {}
	    3 {
		return
	    }
	    default {
		dict incr options -level
		return -options $options $result
	    }
	}
    }
}

# realPath path --
#	path made absolute, with links resolved in every component.
proc realPath {path} {
    # Normalizing leaves the last component as it is; a name joined to
    # it and taken off again makes the last one resolved too.
    file dirname [file normalize [file join $path x]]
}

# within inner outer --
#	1 when the real path inner is outer or lies below it, else 0.
proc within {inner outer} {
    expr {$inner eq $outer || [string first $outer/ $inner/] == 0 || $outer eq "/"}
}

#
# What an existing installation path may hold before it is replaced. A
# file is recognised by its identity (device and inode), whatever path
# reaches it: through links, "..", or a bind mount of it elsewhere.
#

# fileId path --
#	The identity of the file path (links followed), or "" when it has
#	none.
proc fileId {path} {
    if {[catch {file stat $path about}]} {
	return ""
    }
    list $about(dev) $about(ino)
}

# holdsWhat id --
#	How the directory with identity id relates to the root, the home
#	directory and this distribution: "it is ..." or "it holds ...", or
#	"" when it is none of them and holds none of them.
proc holdsWhat {id} {
    if {$id eq [fileId /]} {
	return "it is the root directory"
    }
    foreach {path what} [list ~ "your home directory" [pwd] "this distribution"] {
	if {$id eq [fileId $path]} {
	    return "it is $what"
	}
	if {[firstInside $id $path] ne ""} {
	    return "it holds $what"
	}
    }
    return ""
}

# heldSource id --
#	The first file that an installation copies from, as named, that is
#	or lies in the directory with identity id, or "": setup.ini, the
#	plug-in file, this program, then the listed files and directories.
proc heldSource {id} {
    global installation
    set program [info nameofexecutable]
    if {$program eq ""} {
	catch {file readlink /proc/self/exe} program
    }
    set held [firstInside $id ./setup.ini ./sdr2.plugin.S22.whiteboard.udp.vemo.vemo $program]
    if {$held ne ""} {
	return $held
    }
    eachPart $installation 1 pairs {
	foreach pair $pairs {
	    eachPart [lindex $pair 1] 1000 sources {
		set held [firstInside $id {*}$sources]
		if {$held ne ""} {
		    return $held
		}
	    }
	}
    }
    return ""
}

# mountPoints --
#	Every mount point of this process, from the system's mount table.
#	Raises an error when no table can be read.
proc mountPoints {} {
    # mountinfo: the fifth field; mounts: the second. Blanks, tabs, line
    # ends and backslashes in a path stand there as octal escapes.
    foreach {table field} {/proc/self/mountinfo 4 /proc/mounts 1 /etc/mtab 1} {
	if {![catch {open $table r} f]} {
	    set points {}
	    foreach line [split [read $f] \n] {
		set point [lindex [split $line " "] $field]
		if {$point ne ""} {
		    lappend points [subst -nocommands -novariables $point]
		}
	    }
	    close $f
	    return $points
	}
    }
    error "no mount table"
}

# heldMountPoint path --
#	The first mount point at the real path path or below it, or "".
proc heldMountPoint {path} {
    set real [realPath $path]
    foreach point [mountPoints] {
	if {[within $point $real]} {
	    return $point
	}
    }
    return ""
}

# installedNames --
#	The names that an installation creates at the top level of the
#	installation path: the first component of each pair's directory,
#	and the last components of the files of a pair whose directory is
#	the installation path itself.
proc installedNames {} {
    global installation
    set names {}
    eachPart $installation 1 pairs {
	foreach pair $pairs {
	    set parts [lsearch -all -inline -not -regexp [split [lindex $pair 0] /] {^\.?$}]
	    if {[llength $parts] > 0} {
		dict set names [lindex $parts 0] 1
		continue
	    }
	    eachPart [lindex $pair 1] 1000 sources {
		foreach source $sources {
		    dict set names [file tail $source] 1
		}
	    }
	}
    }
    return $names
}

# foreignEntries path --
#	The entries at the top level of the directory path that neither this
#	installation creates, nor the installation at path lists in its
#	manifest (an older layout of vemo), nor are setup's own files there,
#	sorted.
proc foreignEntries {path} {
    set names [installedNames]
    foreach name [list .setup-manifest .setup-tree .setup-tree-new {*}[manifestNames $path]] {
	dict set names $name 1
    }
    set foreign {}
    foreach entry [glob -nocomplain -tails -directory $path * .*] {
	if {$entry ni {. ..} && ![dict exists $names $entry]} {
	    lappend foreign $entry
	}
    }
    lsort $foreign
}

# protectedReason path --
#	Why the existing directory path must not be deleted, to be replaced
#	by an installation or as a tree of setup's, or "" when it may be: it
#	is or holds the root, the home directory or this distribution, a
#	file that the installation copies from or a mount point, or it holds
#	entries that are not the installation's own.
proc protectedReason {path} {
    set reason [identityReason $path]
    if {$reason eq ""} {
	set reason [foreignReason $path]
    }
    return $reason
}

# identityReason path --
#	Why the existing directory path must not be deleted for what it is,
#	whatever it holds of vemo's: it is or holds the root, the home
#	directory, this distribution, a mount point or a file that the
#	installation copies from (see reachReason, sourceReason); else "".
#	No run of setup changes any of that, so it is known without a lock.
proc identityReason {path} {
    set reason [reachReason $path]
    if {$reason eq ""} {
	set reason [sourceReason $path]
    }
    return $reason
}

# foreignReason path --
#	"it holds files that are not part of vemo (...)" when the directory
#	path holds entries that are not the installation's (see
#	foreignEntries), "its content cannot be read" when it cannot be
#	listed, else "".
proc foreignReason {path} {
    if {[catch {foreignEntries $path} foreign]} {
	return "its content cannot be read"
    }
    if {[llength $foreign] == 0} {
	return ""
    }
    set shown [join [lrange $foreign 0 2] ", "]
    if {[llength $foreign] > 3} {
	append shown ", ..."
    }
    return "it holds files that are not part of vemo ($shown)"
}

# reachReason path --
#	Why deleting the directory path could reach what is not vemo's, or
#	"": it is or holds the root, the home directory or this distribution,
#	or a mount point (or the mount table cannot be read).
proc reachReason {path} {
    set reason [holdsWhat [fileId $path]]
    if {$reason ne ""} {
	return $reason
    }
    if {[catch {heldMountPoint $path} point]} {
	return "the system's mount table cannot be read"
    }
    if {$point eq [realPath $path]} {
	return "it is a mount point"
    }
    if {$point ne ""} {
	return "it holds the mount point $point"
    }
    return ""
}

# sourceReason path --
#	"it holds X, which setup installs from" when the directory path is
#	or holds a file that the installation copies from, else "".
proc sourceReason {path} {
    set source [heldSource [fileId $path]]
    if {$source ne ""} {
	return "it holds $source, which setup installs from"
    }
    return ""
}

#
# The trees beside the installation path. A new installation is built in a
# tree beside the path (makeMarkedTree) and takes the path's place in one
# step at the end (swapTrees, moveTree). A file ".setup-tree" in a tree
# marks it as setup's: it holds the tree's identity, its role ("building",
# "complete", "previous": the installation replaced, or "deleting": no
# longer whole), the name it has beside the path and the path it belongs
# to; a tree the user renamed is no longer marked. A run locks the trees
# it works on and the installation it may replace (lockTree): a second
# run on the same path sees them in use and changes nothing. A run
# stopped anywhere leaves the path whole, old or new, or missing or
# partly deleted with a whole installation beside it, which the next run
# puts back first (recoverPlace, after recovery_table); it then deletes
# the marked trees beside the path that the table allows. An
# installation lists what it installed at its top level in
# ".setup-manifest".
#

# manifestNames path --
#	The names that the manifest of the installation at path lists, or
#	none when it has no readable manifest.
proc manifestNames {path} {
    set manifest $path/.setup-manifest
    # Only a regular file is read; opening without blocking also covers a
    # FIFO put there after the look.
    if {[catch {file lstat $manifest about}] || $about(type) ne "file"
	    || [catch {open $manifest {RDONLY NONBLOCK}} f]} {
	return {}
    }
    try {
	fconfigure $f -blocking 1
	set names {}
	if {[gets $f] eq "vemo setup manifest"} {
	    set names [read $f]
	}
	if {![string is list $names]} {
	    set names {}
	}
    } on error {} {
	set names {}
    } finally {
	close $f
    }
    return $names
}

# writeManifest tree --
#	Writes the manifest of the installation built in tree: the names it
#	creates at its top level, the manifest among them.
proc writeManifest {tree} {
    set names [list .setup-manifest {*}[dict keys [installedNames]]]
    set f [open $tree/.setup-manifest {WRONLY CREAT EXCL}]
    try {
	puts $f "vemo setup manifest"
	foreach name $names {
	    puts $f [list $name]
	}
    } finally {
	close $f
    }
}

# What an earlier run left at and beside the installation path, and what
# the file step does about it, by what stands at the path (placeState):
# where no whole installation stands there, the whole one beside it is put
# back, the new one that run completed first; where one stands, the trees
# beside the path are leftovers, deleted once the user agreed to replace
# it. Trees being built or deleted are never whole and may always go;
# complete and previous trees are deleted only where an installation
# stands at the path. A tree that another run holds stops everything
# before this table is read (claimPlace).
#
#	state at the path	{restored from		leftovers deleted}
set recovery_table {
    missing		{{complete previous}	{building deleting}}
    remnant		{{complete previous}	{building deleting}}
    installation	{{}			{building deleting complete previous}}
    other		{{}			{building deleting}}
}

# What the log calls the installation in a tree of each role that is put
# back.
set restored_from {
    complete "the new installation that an earlier run had completed"
    previous "the previous installation left beside it by an earlier run"
}

# placeState place --
#	What stands at the installation path place: "missing" (nothing, not
#	even a dangling link), "remnant" (an installation that a run was
#	deleting in place, marked so), "installation" (any other directory)
#	or "other" (a file, a link, or what cannot be looked at).
proc placeState {place} {
    if {[catch {file lstat $place about} message options]} {
	if {[lindex [dict get $options -errorcode] 1] eq "ENOENT"} {
	    return missing
	}
	return other
    }
    if {$about(type) ne "directory"} {
	return other
    }
    if {[treeMark $place] eq [list deleting [file tail $place]]} {
	return remnant
    }
    return installation
}

# claimPlace w place --
#	Locks the installation path place and the marked trees beside it
#	for this run. Returns 1, or 0 after saying so when another run
#	holds one of them (the log w is brought up to date first).
proc claimPlace {w place} {
    global dest_dir
    set trees [dict keys [treesBeside $place]]
    if {[file isdirectory $place]} {
	lappend trees $place
    }
    foreach tree $trees {
	# One that cannot be opened cannot be another run's either.
	if {![catch {lockTree $tree} free] && !$free} {
	    return [refuse $w "Another setup is installing to $dest_dir.\
		    Please wait until it has finished, or choose another\
		    installation path."]
	}
    }
    return 1
}

# refuse w message --
#	Ends the file step before anything is copied: lets go of the trees
#	this run holds (another run need not wait for the user to read the
#	message), shows message over the main window (the log w brought up
#	to date first), and has the completion message say that nothing was
#	copied. Returns 0.
proc refuse {w message} {
    global file_outcome
    unlockTrees
    showLog $w
    tk_messageBox -parent . -type ok -default ok -icon info \
	    -title "Setup ..." -message $message
    lappend file_outcome "Nothing has been copied."
    return 0
}

# reasonOf errorcode message --
#	The system's words for the POSIX error in errorcode, or message for
#	another error.
proc reasonOf {errorcode message} {
    set at [lsearch -exact $errorcode POSIX]
    if {$at < 0} {
	return $message
    }
    string tolower [lindex $errorcode [expr {$at + 2}]]
}

# recoverPlace w place --
#	Puts right what an earlier run stopped at the installation path
#	place left (see recovery_table), and says in the log w what it
#	restored. Returns 1, or 0 when a whole installation beside the path
#	could not be put back: then nothing else is changed, and the log
#	and file_outcome say what was found and where it lies.
proc recoverPlace {w place} {
    global dest_dir recovery_table restored_from file_outcome
    set state [placeState $place]
    set trees [treesBeside $place]
    foreach role [lindex [dict get $recovery_table $state] 0] {
	set tree [lindex [dict keys [dict filter $trees value $role]] 0]
	if {$tree eq ""} {
	    continue
	}
	set text [dict get $restored_from $role]
	if {[catch {restoreTree $tree $place $state} message options]} {
	    set found [expr {$state eq "missing" ? "missing" : "partly deleted"}]
	    Info $w "Found $dest_dir $found and $text in $tree,\
		    but could not put it in place:\
		    [reasonOf [dict get $options -errorcode] $message].\n"
	    set whole [dict keys [dict filter $trees script {tree role} {
		expr {$role in {complete previous}}
	    }]]
	    lappend file_outcome "Nothing has been deleted: the whole\
		    installations that an earlier run left lie in\
		    [join $whole {, }]."
	    return 0
	}
	Info $w "Restored $dest_dir from $text.\n"
	return 1
    }
    return 1
}

# restoreTree tree place state --
#	Puts the whole installation in the marked tree at the installation
#	path place, where state (see placeState) stands: a remnant there is
#	deleted first. The tree is moved as it is, its mark untouched, so
#	that no free space is needed; the mark goes once the move is on the
#	disk. Raises an error when it could not be put there.
proc restoreTree {tree place state} {
    if {$state eq "remnant"} {
	removeTree $place
    }
    moveTree $tree $place
    if {![catch {syncDirectory [file dirname $place]}]} {
	catch {unmarkTree $place}
    }
}

# removeTree tree --
#	Deletes the marked tree, marking it as being deleted first and
#	removing its mark last, so that a tree only partly deleted is still
#	known as setup's own and never taken for a whole one. Raises an
#	error, deleting nothing, when it may not be deleted (see
#	removalCheck).
proc removeTree {tree} {
    set mark [removalCheck $tree]
    if {[lindex $mark 0] ni {building deleting}} {
	markTree $tree deleting $tree [lindex $mark 1]
    }
    emptyTree $tree
    # The mark and the directory go together: no empty, unmarked tree is
    # ever left on the disk.
    dropEmptyTree $tree
}

# removalCheck tree --
#	The mark of tree (see treeMark) when it may be deleted. Raises an
#	error when tree is not marked, when a deletion could reach what is
#	not vemo's (see reachReason) or a file that setup installs from, or,
#	for the installation replaced, when it holds entries that are not
#	vemo's (saved there by the user while the new one was copied, say).
proc removalCheck {tree} {
    set mark [treeMark $tree]
    if {$mark eq ""} {
	error "$tree is not a tree of setup's"
    }
    set reason [identityReason $tree]
    if {$reason eq "" && [lindex $mark 0] eq "previous"} {
	set reason [foreignReason $tree]
    }
    if {$reason ne ""} {
	error "$tree: $reason"
    }
    return $mark
}

# removeBehind w tree --
#	Deletes the previous installation in the marked tree as removeTree
#	does, but behind the run, once the new one is in place: it is marked
#	as being deleted here, then deleted in a thread of the program's own
#	(startTreeRemoval), which keeps it locked until it is gone, while the
#	run goes on and the window answers. Its line in the log w shows how
#	far it is (watchRemoval); setup does not end before it is gone
#	(finishRemovals). Raises an error, deleting nothing, as removeTree
#	does.
proc removeBehind {w tree} {
    global removals removal_count
    set mark [removalCheck $tree]
    markTree $tree deleting $tree [lindex $mark 1]
    startTreeRemoval $tree
    # The line's figure, after a mark that stays where it is.
    showLog $w
    $w insert end "Deleting the previous installation in $tree ... "
    set at removal[incr removal_count]
    $w mark set $at "end -1c"
    $w mark gravity $at left
    $w insert end "\n"
    $w see end
    dict set removals $tree $at
    watchRemoval $w $tree
}

# watchRemoval w tree --
#	Follows the deletion of tree that removeBehind began: shows on its
#	line in the log w how many entries are gone, every tenth of a
#	second, and at its end whether it succeeded; a failure is also said
#	in the log and in file_outcome. Once it has ended, tree leaves
#	removals.
proc watchRemoval {w tree} {
    global removals file_outcome
    set at [dict get $removals $tree]
    lassign [treeRemoval $tree] state count reason
    switch -- $state {
	running {
	    $w replace $at "$at lineend" "$count entries deleted"
	    after 100 [list watchRemoval $w $tree]
	    return
	}
	done {
	    $w replace $at "$at lineend" "ok."
	}
	default {
	    $w replace $at "$at lineend" "failed."
	    set text "Could not delete the previous installation in $tree\
		    ($reason); the next run of setup deletes it."
	    Info $w "$text\n"
	    lappend file_outcome $text
	}
    }
    $w mark unset $at
    dict unset removals $tree
}

# finishRemovals --
#	Before setup ends: while previous installations are still being
#	deleted (removeBehind), says in the log what it is finishing and
#	waits, the window drawn and answering, its buttons disabled, until
#	they are gone. A kill meanwhile leaves a tree marked as being deleted
#	beside the path, which the next run deletes.
proc finishRemovals {} {
    global removals finishing b1 t0
    if {[dict size $removals] == 0} {
	return
    }
    set finishing 1
    set state [$b1 cget -state]
    $b1 configure -state disabled
    Info $t0 "\nFinishing the deletion of the previous installation in\
	    [join [dict keys $removals] {, }] before setup ends ...\n"
    showLog $t0
    while {[dict size $removals] > 0} {
	vwait removals
    }
    $b1 configure -state $state
    set finishing 0
}

# closeMain --
#	The window manager's request to close the main window: ends setup,
#	once the deletions under way are done (finishRemovals). A request
#	while setup waits for them adds nothing.
proc closeMain {} {
    global finishing
    if {$finishing} {
	return
    }
    finishRemovals
    destroy .
}

# removeLeftovers w place --
#	Deletes the leftovers of earlier runs beside the installation path
#	place that what stands there allows (see recovery_table), saying in
#	the log w what was removed.
proc removeLeftovers {w place} {
    global recovery_table
    set roles [lindex [dict get $recovery_table [placeState $place]] 1]
    dict for {tree role} [treesBeside $place] {
	if {$role ni $roles} {
	    continue
	}
	if {![heldTree $tree] || [catch {removeTree $tree}]} {
	    Info $w "Could not remove $tree, left by an earlier run.\n"
	} else {
	    Info $w "Removed $tree, left by an earlier run.\n"
	}
    }
}

# prepareMessageBoxes --
#	Sets up, once, what a message box otherwise sets up as it opens:
#	Tk's message box script and themed widgets at the first box, and its
#	caption font at every box after the event loop has run (Tk closes a
#	font that no widget uses; opening it again takes some 15 ms). The
#	widgets made here are kept, never shown, and keep the font open. Run
#	while the installation is written to the disk, so that the
#	completion message comes at once. A failure here only leaves that to
#	the box.
proc prepareMessageBoxes {} {
    if {[winfo exists .messageBoxParts]} {
	return
    }
    catch {
	auto_load ::tk::MessageBox
	set f [ttk::frame .messageBoxParts]
	ttk::label $f.msg -font TkCaptionFont -text "Setup ..." \
		-image ::tk::icons::information
	ttk::button $f.ok -text OK
	update idletasks
    }
}

# putInPlace w tree place replacing --
#	Makes the complete installation built in tree the one at place: its
#	manifest is written and its data put on the disk, then it takes
#	place's name, in one step where the file system can, and the
#	previous installation is deleted behind the run when replacing
#	(removeBehind). Returns 1, or 0
#	when the tree could not be put in place. Problems are said in the
#	log w and added to file_outcome.
proc putInPlace {w tree place replacing} {
    global file_outcome
    set previous ""
    if {[catch {
	writeManifest $tree
	# Once, for all the files: cheaper than one fsync a file.
	syncTree $tree prepareMessageBoxes
	markTree $tree complete $tree $place
	if {!$replacing} {
	    moveTree $tree $place
	} elseif {[catch {swapTrees $tree $place} previous options]} {
	    if {[lindex [dict get $options -errorcode] 1] ne "EXDEV"} {
		return -options $options $previous
	    }
	    # No rename moves the previous installation (an overlay's
	    # lower layer): it is deleted in place, then the new one moves
	    # in. A run stopped between finds the new one complete beside
	    # the path and finishes.
	    set previous ""
	    set reason [protectedReason $place]
	    if {$reason ne ""} {
		error $reason
	    }
	    markTree $place deleting $place $place
	    removeTree $place
	    moveTree $tree $place
	}
    } message options]} {
	Info $w "Could not put the new installation in place:\
		[reasonOf [dict get $options -errorcode] $message].\n"
	return 0
    }
    if {![catch {syncDirectory [file dirname $place]}]} {
	catch {unmarkTree $place}
    }
    if {$previous ne "" && [catch {removeBehind $w $previous}]} {
	set text "Could not delete the previous installation in $previous."
	Info $w "$text\n"
	lappend file_outcome $text
    }
    return 1
}

# dropPartial w tree place replacing --
#	After a failed file step: deletes the partial installation in tree,
#	unless no whole installation stands at place any more and the tree
#	is complete (it then stays for the next run to put in place), and
#	says in the log w and in file_outcome what stays and what went.
proc dropPartial {w tree place replacing} {
    global file_outcome dest_dir
    set state [placeState $place]
    if {$state ne "installation" && [lindex [treeMark $tree] 0] eq "complete"} {
	lappend file_outcome "The new installation lies in $tree;\
		the next run of setup puts it in place."
    } else {
	if {$replacing && $state eq "installation"} {
	    lappend file_outcome "The previous installation in $dest_dir is unchanged."
	}
	if {[catch {removeTree $tree}]} {
	    lappend file_outcome "Could not delete the partial copy in $tree;\
		    the next run of setup deletes it."
	} else {
	    lappend file_outcome "The partial copy has been deleted."
	}
    }
    foreach text $file_outcome {
	Info $w "$text\n"
    }
}

#
# Copying
#

# copyFiles w sources directory --
#	Copies each of sources into directory under its own name, as "file
#	copy -force" does one after the other, and logs a line for each in
#	w; returns 1, or 0 after the first that failed. Regular files are
#	copied by the program itself (copyRegularFiles), many to a call;
#	anything else goes to copyOther. A file that takes long shows how far
#	it is meanwhile (copyProgress). The sources are taken from their
#	list a group at a time (listPart).
proc copyFiles {w sources directory} {
    global copy_group
    # The group: the sources taken from the list and not copied yet.
    set group {}
    set next 0
    while {[llength $group] > 0 || $next ne ""} {
	if {[llength $group] < 64 && $next ne ""} {
	    lassign [listPart $sources $next [expr {64 - [llength $group]}]] next more
	    lappend group {*}$more
	}
	set copy_group [dict create w $w sources $group logged 0 shown 0]
	lassign [copyRegularFiles -progress copyProgress $directory {*}$group] \
		copied status
	logCopied $copied
	set group [lrange $group $copied end]
	switch -- $status {
	    failed {
		Info $w "\t[lindex $group 0] ... failed\n"
		return 0
	    }
	    other {
		if {![copyOther $w [lindex $group 0] $directory]} {
		    return 0
		}
		set group [lrange $group 1 end]
	    }
	}
    }
    return 1
}

# copyProgress index done total --
#	Called by copyRegularFiles while one file of the group being copied
#	takes long: the file index of the group has done of its total bytes.
#	Logs the files before it, shows how far it is on a last log line of
#	its own, which the next call replaces, and redraws the window.
proc copyProgress {index done total} {
    global copy_group
    logCopied $index
    set w [dict get $copy_group w]
    showLog $w
    if {[dict get $copy_group shown]} {
	$w delete progress "end -1c"
    } else {
	$w mark set progress "end -1c"
	$w mark gravity progress left
	dict set copy_group shown 1
    }
    set percent [expr {$total > 0 ? $done * 100 / $total : 100}]
    $w insert end "\t[lindex [dict get $copy_group sources] $index] ... $percent%"
    $w see end
    redrawWindows
}

# logCopied count --
#	Logs the first count files of the group being copied as copied,
#	those not logged yet, in place of a progress line.
proc logCopied {count} {
    global copy_group
    set w [dict get $copy_group w]
    if {[dict get $copy_group shown]} {
	$w delete progress "end -1c"
	dict set copy_group shown 0
    }
    set logged [dict get $copy_group logged]
    if {$count > $logged} {
	# One text for all: Info once, not once a file.
	set lines ""
	foreach source [lrange [dict get $copy_group sources] $logged [expr {$count - 1}]] {
	    append lines "\t$source ...  ok.\n"
	}
	Info $w $lines
	dict set copy_group logged $count
    }
}

# copyOther w source directory --
#	Copies a source that is not a regular file (a directory, a link,
#	...) into directory with file copy -force, and logs its line in w.
#	A directory that holds directory is not copied: it would grow until
#	the disk is full; a link is copied as a link. Returns 1, or 0 when
#	it failed.
proc copyOther {w source directory} {
    if {![catch {file lstat $source about}] && $about(type) eq "directory"
	    && [within [realPath $directory] [realPath $source]]} {
	Info $w "\t$source ... failed (the installation path lies inside it)\n"
	return 0
    }
    Info $w "\t$source ... "
    if {[catch {copyPrivately $source $directory}]} {
	Info $w "failed\n"
	return 0
    }
    Info $w " ok.\n"
    return 1
}

# copyPrivately source directory --
#	file copy -force of source into directory, with the permission bits
#	of what it makes less the umask, as cp gives them: file copy gives
#	the source's own, which a distribution from a FAT stick has 0777.
#	The copy is made in a directory that only this user may enter, its
#	bits corrected there, then moved into directory: no other user can
#	open it for writing meanwhile. Raises an error when it fails.
proc copyPrivately {source directory} {
    set private [file join $directory .setup-copy-[pid]]
    if {![catch {file lstat $private about}]} {
	error "$private is in the way"
    }
    file mkdir $private
    try {
	file attributes $private -permissions 0700
	file copy -force -- $source $private
	set copy [file join $private [file tail $source]]
	maskModes $copy
	file rename -force -- $copy $directory
    } finally {
	file delete -force -- $private
    }
}

# InstallFiles w --
#	The file step: builds the installation that installation lists in a
#	marked tree beside dest_dir and puts it at dest_dir at the end, so
#	that dest_dir holds the whole previous installation (or nothing) or
#	the whole new one at every moment. Another run on the same path is
#	not disturbed: this one then changes nothing. What an earlier run
#	left is first put right (recoverPlace); its leftovers beside
#	dest_dir are deleted once the user agreed; so is the previous
#	installation once replaced, or, when the step fails, the partial
#	tree. file_outcome gathers what the completion message says about
#	them.
proc InstallFiles {w} {
    global dest_dir file_outcome
    set file_outcome {}
    # "vemo/" and "vemo" are one path; the log joins names to it.
    if {[string trimright $dest_dir /] ne ""} {
	set dest_dir [string trimright $dest_dir /]
    }
    Info $w "COPYING FILES:\n"
    # A link at dest_dir stays: what it leads to is replaced.
    set place [realPath [absolutePath $dest_dir]]
    # The root, the home directory and the like are refused before
    # anything is locked: a lock that another program holds on one of
    # them must not turn its own reason into "another setup".
    if {[file isdirectory $dest_dir]} {
	set reason [identityReason $dest_dir]
	if {$reason ne ""} {
	    Info $w "Checking installation directory ... already exists.\n"
	    return [refuseProtected $w $reason]
	}
    }
    try {
	if {![claimPlace $w $place] || ![recoverPlace $w $place]} {
	    return 0
	}
	return [installInto $w $place]
    } finally {
	unlockTrees
    }
}

# refuseProtected w reason --
#	Refuses dest_dir, which must not be replaced for reason (see
#	protectedReason). Returns 0.
proc refuseProtected {w reason} {
    global dest_dir
    refuse $w "Setup will not overwrite $dest_dir: $reason.\
	    Please choose another installation path."
}

# installInto w place --
#	The file step from "Checking installation directory ... " on, with
#	place the real installation path. Returns 1 or 0.
proc installInto {w place} {
    global dest_dir
    Info $w "Checking installation directory ... "
    set replacing [expr {[file exists $dest_dir] && [file isdirectory $dest_dir]}]
    if {$replacing} {
	Info $w "already exists.\n"
	showLog $w
	set reason [protectedReason $dest_dir]
	if {$reason ne ""} {
	    return [refuseProtected $w $reason]
	}
	set answer [tk_messageBox -parent . -type okcancel -default ok \
		-icon question -title "Setup ..." \
		-message "There's already a directory named $dest_dir.  Ok to\
		overwrite?"]
	update idletasks
	if {$answer ne "ok"} {
	    return 0
	}
    } else {
	Info $w "not found.\n"
    }
    # Another run may have begun while the question was open.
    if {![claimPlace $w $place]} {
	return 0
    }
    removeLeftovers $w $place
    if {$replacing && [undeletableReason $place] ne ""} {
	return [refuse $w "Cannot delete $dest_dir."]
    }
    if {![roomFor $w $place]} {
	return 0
    }
    set tree [newTree $w $place $replacing]
    if {$tree eq ""} {
	return 0
    }
    set done 0
    try {
	set done [createInstallation $w $tree]
	if {$done} {
	    set done [putInPlace $w $tree $place $replacing]
	}
    } finally {
	if {!$done} {
	    dropPartial $w $tree $place $replacing
	}
    }
    return $done
}

# roomFor w place --
#	1 when the file system that will hold the installation path place
#	has room for the new installation (beside the previous one, which
#	goes only at the end), else 0 after saying how much is needed and
#	how much is free. Where the sizes cannot be had, 1: the copy will
#	tell.
proc roomFor {w place} {
    global installation dest_dir
    set holder [file dirname $place]
    while {![file isdirectory $holder] && $holder ne [file dirname $holder]} {
	set holder [file dirname $holder]
    }
    # A malformed installation list fails later, where the copy reads it.
    if {[catch {
	set need 0
	# The tree, its manifest and mark, and each pair's directories.
	set directories 3
	eachPart $installation 1 pairs {
	    foreach pair $pairs {
		incr directories [llength [file split [lindex $pair 0]]]
		eachPart [lindex $pair 1] 1000 sources {
		    incr need [lindex [spaceFor $holder 0 {*}$sources] 0]
		}
	    }
	}
	lassign [spaceFor $holder $directories] directories_need free
	incr need $directories_need
    }]} {
	return 1
    }
    if {$need <= $free} {
	return 1
    }
    set need [format %.1f [expr {ceil($need / 100000.0) / 10}]]
    set free [format %.1f [expr {floor($free / 100000.0) / 10}]]
    refuse $w "There is not enough space for the new installation in\
	    $dest_dir: it needs $need MB, and $free MB are free."
}

# newTree w place replacing --
#	A new marked tree beside place, or "" when none can be made, or
#	when place is taken by something that is not a directory (which is
#	not replaced); then the log w says that dest_dir could not be
#	created, and why.
proc newTree {w place replacing} {
    global dest_dir
    Info $w "Creating $dest_dir ..."
    if {!$replacing && ![catch {file lstat $place about}]} {
	Info $w " failed.\n"
	return ""
    }
    if {[catch {
	file mkdir [file dirname $place]
	makeMarkedTree $place
    } tree options]} {
	Info $w " failed.\n"
	Info $w "Could not create the new installation beside $dest_dir:\
		[reasonOf [dict get $options -errorcode] $tree].\n"
	return ""
    }
    Info $w " ok.\n"
    return $tree
}

# createInstallation w tree --
#	Fills tree, the new installation of dest_dir, logging in w as if it
#	were dest_dir: for each pair of installation, its directory with the
#	listed files. Returns 1, or 0 at the first failure.
proc createInstallation {w tree} {
    global installation dest_dir
    eachPart $installation 1 pairs {
	foreach pair $pairs {
	    set dir [lindex $pair 0]
	    Info $w "Creating ${dest_dir}/$dir ..."
	    if {[catch {file mkdir ${tree}/$dir}]} {
		Info $w " failed.\n"
		return 0
	    }
	    Info $w " ok.\n"
	    Info $w "Copying files ...\n"
	    if {![copyFiles $w [lindex $pair 1] ${tree}/$dir]} {
		return 0
	    }
	}
    }
    return 1
}

# CheckRTP w --
#	The RTP step: fails only when the defaults could not be had.
proc CheckRTP {w} {
    Info $w "\nChecking RTP default values ... "
    showLog $w
    # What a stopped run left of a write under a name of setup's own.
    catch {removeStaleDrafts ~/.RTPdefaults}
    switch -- [CheckRTPdefaults] {
	0 {Info $w "created.\n"}
	1 {Info $w "found.\n"}
	2 {
	    Info $w "failed.\n"
	    return 0
	}
    }
    return 1
}

# InstallPlugin w --
#	The plug-in step: copies the sdr plug-in file into ~/.sdr/plugins,
#	when sdr is installed (~/.sdr exists), whole or not at all
#	(copyWhole): a stopped run leaves the older plug-in or the new one.
#	Returns 1, or 0 when sdr is not installed or the copy failed.
proc InstallPlugin {w} {
    set plugin sdr2.plugin.S22.whiteboard.udp.vemo.vemo
    Info $w "\nINSTALLING SDR PLUGIN:\n"
    Info $w "Checking ~/.sdr directory ... "
    if {[file exists ~/.sdr] && [file isdirectory ~/.sdr]} {
	Info $w "found.\n"
    } else {
	Info $w "not installed.\n"
	return 0
    }
    Info $w "Checking ~/.sdr/plugins directory ..."
    if {[file exists ~/.sdr/plugins] && [file isdirectory ~/.sdr/plugins]} {
	Info $w "found.\n"
    } else {
	Info $w "no.\n"
	Info $w "Creating ~/.sdr/plugins directory ... "
	# The home's owner's, also in a run as root with the user's HOME.
	if {[catch {makeHomeDirectory ~/.sdr/plugins}]} {
	    Info $w "failed\n"
	    return 0
	}
	# On the disk before the plug-in is: it holds it.
	catch {syncDirectory ~/.sdr}
	Info $w "ok\n"
    }
    Info $w "Copying sdr 2 plugin ... "
    catch {removeStaleDrafts ~/.sdr/plugins/$plugin}
    if {[catch {copyWhole ./$plugin ~/.sdr/plugins/$plugin}]} {
	Info $w "failed (could not copy plugin file)\n"
	return 0
    }
    Info $w "ok\n"
    return 1
}

# CheckGS w --
#	The ghostscript step: looks for gs.
proc CheckGS {w} {
    Info $w "\nChecking for ghostscript (gs) in the PATH ... "
    if {[CheckPath gs] == 0} {
	Info $w "not found\n"
	return 0
    }
    Info $w "available\n"
    return 1
}

# CheckResult --
#	The completion message. It ends with what the file step says about
#	the previous installation and the partial copy (file_outcome).
#	After a successful file step it also disables Install and sets
#	completed, which arms Exit's offer.
proc CheckResult {} {
    global result b0 dest_dir completed file_outcome
    if {$result(files) == 0} {
	set message "Installation failed! Could not succeed in copying \
		all installation files. Please check permissions and/or \
		path/file names and restart setup. See installation script \
		for details."
	if {[llength $file_outcome] > 0} {
	    append message "\n\n[join $file_outcome " "]"
	}
    } else {
	set message "Installation of the vemo has been successfully completed."
	if {$result(rtp) == 0 || $result(plugin) == 0 || $result(gs) == 0} {
	    append message "\n\nHowever, the following problem(s) occured:\n"
	    if {$result(rtp) == 0} {
		append message "- RTP check failed\n"
	    }
	    if {$result(plugin) == 0} {
		append message "- SDR plugin not installed\n"
	    }
	    if {$result(gs) == 0} {
		append message "- ghostscript not in your PATH\n"
	    }
	    append message "\nSee installation script for details."
	}
	if {[llength $file_outcome] > 0} {
	    append message "\n\n[join $file_outcome " "]"
	}
	append message "\n\nNOTICE: Prior to using the vemo you will need to"
	append message "\n1. set and export a VEMO_HOME environment variable\
		to $dest_dir"
	append message "\n2. append the vemo binary directory ${dest_dir}/bin\
		to your PATH variable"
	$b0 configure -state disabled
	set completed 1
    }
    tk_messageBox -parent . -type ok -default ok -icon info \
	    -title "Setup ..." -message $message
}

# Info w text --
#	Appends text to the progress log w. Inserting into the text widget,
#	scrolling and redrawing cost far more than appending to a string, so
#	the texts are gathered and showLog puts them into the log once it is
#	due again (log_due), and whenever a step ends.
proc Info {w text} {
    global log_pending log_due
    append log_pending $text
    if {[clock microseconds] >= $log_due} {
	showLog $w
    }
}

# showLog w --
#	Brings the progress log w up to date: inserts the gathered texts,
#	scrolls to the end and redraws it now, and the parts of the window
#	that another window uncovered; the user's input waits. The log is
#	due again a thirtieth of a second later, or after nine times as long
#	as this took where that is longer (a slow or remote display), up to
#	0.18 s: drawing takes a few per cent of an installation's time on a
#	fast display and at most a tenth on a slow one, and what another
#	window uncovered is drawn again within a fifth of a second.
proc showLog {w} {
    global log_pending log_due
    set start [clock microseconds]
    $w insert end $log_pending
    set log_pending ""
    $w see end
    redrawWindows
    set now [clock microseconds]
    set log_due [expr {$now + min(180000, max(33000, 9 * ($now - $start)))}]
}

set completed 0
set file_outcome {}
# The previous installations being deleted behind the run (removeBehind),
# each with the mark of its line in the log; whether setup waits for them
# to end (finishRemovals).
set removals {}
set removal_count 0
set finishing 0
# How long Exit waits for a browser's remote control, in ms, before it
# starts the browser with the guide instead.
set remote_wait 8000
# How long Exit watches a browser it started for a failure, in ms: one
# that refuses to run (as root, say) ends within a tenth of a second.
set launch_wait 2000
set log_pending ""
set log_due 0
# The home directory's path as it stands (glob returns it as a list, which
# braces a path holding blanks or special characters).
set dest_dir [lindex [glob ~/] 0]/vemo

source ./setup.ini

#
# The main window
#

set f0 [DialogContainer . -side top]
set f1 [DialogFoot .]
set c(0) [DialogContainer $f0 -side top -relief raised]
set c(1) [DialogBody $f0 -side top]
set c(2) [DialogContainer $f0 -side top]
set c(3) [DialogContainer $f0 -side top]

DialogEntry $c(1) "Installation Path:" 15 dest_dir 35

set l0 [label $c(3).logo -bitmap logo -relief flat]
set l1 [label $c(3).text -text "version $version Copyright (c) 1996-2026\
	the vemo developers.\nAll rights reserved."]
set l2 [label $c(0).1 -justify center -text "Thank you for using the vemo.\
	Please enter a destination\n  path for your installation. Setup will\
	copy all shared\n files  and binaries to this location. Click Install\
	to start\n the  installation."]

set s0 [scrollbar $c(2).s -orient vert -bd 1 -width 10 -command [list $c(2).t yview]]
set t0 [text $c(2).t -relief sunken -width 55 -height 14 -yscrollcommand [list $s0 set]]

set b0 [DialogButton $f1 Install "Install $t0"]
set b1 [DialogButton $f1 Exit Exit]

pack $l0 $l1 -side left
pack $l2 -side top
pack $t0 -side left -expand 1 -fill x
pack $s0 -side right -expand 1 -fill y

wm protocol . WM_DELETE_WINDOW closeMain
DialogActivate . $b0 NOP -nograb
