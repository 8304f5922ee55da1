# lib.tcl --
#
# Shared by the tests that drive the real setup program under Xvfb. The
# program is started in a distribution directory of its own with a home
# directory of its own; pointer and keys come from xdotool, and its state
# is read with Tk's send (the installer's application name is "tk").

package require Tk
package require tcltest 2.5
namespace import ::tcltest::*
configure -verbose {start pass error skip} {*}$argv
wm withdraw .

set binary $env(SETUP_BINARY)
set source_dir $env(SETUP_SOURCE_DIR)
set wm_close $env(WM_CLOSE)
# The window manager running on the display (with_xvfb.sh), "" for none.
set window_manager [expr {[info exists env(SETUP_TEST_WM)] ? $env(SETUP_TEST_WM) : ""}]
set tmp [exec mktemp -d]
set app(n) 0
set app(prefix) {}    ;# command words put before the program, such as unshare
set app(argv) {}      ;# arguments given to the program
set app(nowait) 0     ;# 1: start_setup does not wait for the main window
set app(name) tk      ;# the send name of the installer driven ("tk #2" for a second one)

# Root in a mount namespace of its own can hide files from the program.
testConstraint canUnshare [expr {
    [catch {exec id -u} uid] == 0 && $uid == 0 && [catch {exec unshare -m true}] == 0
}]

# Any failure makes the runner exit non-zero, so that CTest sees it.
proc tcltest::cleanupTestsHook {} {
    set ::exit_status [expr {$::tcltest::numTests(Failed) > 0}]
}
proc finish {} {
    catch stop_setup
    # Under Tk, cleanupTests calls exit (status 0) by itself unless the
    # interactive constraint holds; the status below must be the last word.
    testConstraint interactive 1
    cleanupTests
    file delete -force $::tmp
    exit $::exit_status
}

# new_directory name: an empty directory below the test's work area.
proc new_directory {name} {
    set dir [file join $::tmp $name[incr ::app(n)]]
    file mkdir $dir
    return $dir
}

# make_distribution ?ini?: a copy of the sample distribution; with an ini
# text, that text replaces its setup.ini ("-" removes the file).
proc make_distribution {{ini {}}} {
    set dir [new_directory dist]
    foreach f [glob -directory [file join $::source_dir sample] -tails *] {
        file copy [file join $::source_dir sample $f] $dir
    }
    if {$ini eq "-"} {
        file delete [file join $dir setup.ini]
    } elseif {$ini ne ""} {
        write_file [file join $dir setup.ini] $ini
    }
    return $dir
}

proc write_file {path text} {
    set f [open $path w]
    puts -nonewline $f $text
    close $f
}

proc read_file {path} {
    set f [open $path r]
    set text [read $f]
    close $f
    return $text
}

# same_bytes a b: 1 when the files a and b hold the same bytes; otherwise
# what differs (sizes and the first differing offset), so that a failure
# says what happened to the data. Read as bytes: text decoding of binary
# data depends on where the channel's buffers happen to end.
proc same_bytes {a b} {
    set data {}
    foreach path [list $a $b] {
        set f [open $path rb]
        lappend data [read $f]
        close $f
    }
    lassign $data x y
    if {$x eq $y} {
        return 1
    }
    set at 0
    while {$at < [string length $x] && [string index $x $at] eq [string index $y $at]} {
        incr at
    }
    return "sizes [string length $x] [string length $y], first difference at byte $at"
}

# start_setup dir ?name value ...?: starts the program in dir with the
# environment changed as given (value <unset> removes a variable) and
# waits until its main window is mapped. HOME defaults to a fresh
# directory, returned in ::app(home). sudo's variables are removed unless
# given: tests run through sudo, and the program started as root would
# take itself for root serving the session of the user sudo names.
proc start_setup {dir args} {
    stop_setup  ;# one left behind by a failed test
    set defaults [list HOME [new_directory home]]
    foreach variable {SUDO_UID SUDO_GID SUDO_USER SUDO_COMMAND} {
        lappend defaults $variable <unset>
    }
    set settings [dict merge $defaults $args]
    set ::app(home) [dict get $settings HOME]
    set unset {}
    set environment {}
    dict for {name value} $settings {
        if {$value eq "<unset>"} {
            lappend unset -u $name
        } else {
            lappend environment $name=$value
        }
    }
    set ::app(stderr) [file join $::tmp stderr[incr ::app(n)]]
    set ::app(stdout) ""
    set here [pwd]
    cd $dir
    set ::app(chan) [open [list | env {*}$unset {*}$environment {*}$::app(prefix) \
        $::binary {*}$::app(argv) 2> $::app(stderr)] r]
    cd $here
    fconfigure $::app(chan) -blocking 0
    fileevent $::app(chan) readable collect_output
    # A program traced by strace on a busy machine may take many seconds.
    if {!$::app(nowait) &&
            ![wait_for {[catch {send $::app(name) {winfo ismapped .}} m] == 0 && $m} 30000]} {
        error "setup did not map its window: [read_file $::app(stderr)] ($m;\
            interpreters: [winfo interps])"
    }
}

proc collect_output {} {
    append ::app(stdout) [read $::app(chan)]
    if {[eof $::app(chan)]} {
        fileevent $::app(chan) readable {}
        set ::app(ended) 1
    }
}

# app script: evaluates script in the running installer.
proc app {script} {
    send $::app(name) $script
}

# app_async script: starts script in the installer without waiting (for
# anything modal). It runs from the installer's own event loop, not inside
# the send, which would leave later sends unanswered while it waits.
proc app_async {script} {
    send $::app(name) [list after 0 $script]
}

# wait_for condition ?ms?: polls the condition, serving events meanwhile;
# returns 1 once it holds, 0 after ms milliseconds.
proc wait_for {condition {ms 10000}} {
    set deadline [expr {[clock milliseconds] + $ms}]
    while {[clock milliseconds] < $deadline} {
        if {[uplevel 1 [list expr $condition]]} {
            return 1
        }
        after 50 {set ::app(tick) 1}
        vwait ::app(tick)
    }
    return 0
}

# wait_exit ?ms?: waits for the program to end; returns its exit status,
# "timeout" (after killing it) or "killed".
proc wait_exit {{ms 10000}} {
    if {![wait_for {[info exists ::app(ended)]} $ms]} {
        stop_setup
        return timeout
    }
    unset ::app(ended)
    fconfigure $::app(chan) -blocking 1
    set status 0
    if {[catch {close $::app(chan)} message options]} {
        set code [dict get $options -errorcode]
        switch -- [lindex $code 0] {
            CHILDSTATUS {set status [lindex $code 2]}
            CHILDKILLED {set status killed}
            default {set status $message}
        }
    }
    unset ::app(chan)
    return $status
}

proc stop_setup {} {
    if {[info exists ::app(chan)]} {
        catch {exec kill -9 {*}[pid $::app(chan)]}
        wait_exit
    }
}

# Faults are injected at single system calls of the real program with
# strace (its -e inject options).
testConstraint canTrace [expr {[catch {exec strace -f -o /dev/null true}] == 0}]

# strace_prefix trace injections: the words that run setup under strace,
# writing every call to the file trace, with strace's -e inject options for
# each of injections: a system call, what it does (error=ENOSPC,
# signal=SIGKILL, ...) and at which of its calls.
proc strace_prefix {trace injections} {
    set prefix [list {*}[auto_execok strace] -f -o $trace]
    foreach {call action when} $injections {
        lappend prefix -e inject=$call:$action:when=$when
    }
    return $prefix
}

# nth_call trace calls pattern which: the first (which "first") or the last
# call in the file trace, of one of calls, whose arguments match the regexp
# pattern; returns its name and which of that thread's calls of that name
# it is (strace counts each thread's calls of each name), or "" when there
# is none.
proc nth_call {trace calls pattern which} {
    set seen [dict create]
    set found ""
    foreach line [split [read_file $trace] \n] {
        if {![regexp {^(\d+) +(\w+)\((.*)$} $line -> thread call arguments]} {
            continue
        }
        dict incr seen $thread,$call
        if {$call in $calls && [regexp -- $pattern $arguments]} {
            set found [list $call [dict get $seen $thread,$call]]
            if {$which eq "first"} {
                break
            }
        }
    }
    return $found
}

# stopped trace: whether the trace shows the program stopped (by the
# injected SIGSTOP) or ended.
proc stopped {trace} {
    expr {![catch {read_file $trace} text] && [regexp {stopped by SIGSTOP|\+\+\+ killed} $text]}
}

# picture dir ?prefix?: every entry below dir with its type, and a checksum
# of each file, one line each, sorted; setup's mark ".setup-tree" at the top
# level is left out (a run killed right around the swap leaves it there).
# The words of prefix come first (nsenter, to look into a mount namespace).
proc picture {dir {prefix {}}} {
    exec {*}$prefix sh -c {cd "$1" && {
        find . -mindepth 1 ! -path ./.setup-tree ! -type f -printf '%y %p\n'
        find . -type f ! -path ./.setup-tree -exec md5sum {} +
    } | sort} sh $dir
}

# beside dest: the entries of dest's directory.
proc beside {dest} {
    lsort [glob -nocomplain -tails -directory [file dirname $dest] * .*]
}

proc app_stderr {} {
    read_file $::app(stderr)
}

# Window geometry of a widget of the installer: x y width height.
set geometry_in_installer {{w} {
    list [winfo rootx $w] [winfo rooty $w] [winfo width $w] [winfo height $w]
}}
proc geometry {w} {
    app [list apply $::geometry_in_installer $w]
}

# frame_place top: where the X server has the frame of the installer's
# toplevel top (the window manager's): its absolute x and y; "" while it
# has none. A manager that moves a window (kwin's effects do, after
# mapping it) moves the frame before Tk hears of it. On the bare server
# nothing but Tk places the window, and Tk's own geometry tells: "".
proc frame_place {top} {
    if {$::window_manager eq ""
            || [catch {exec xwininfo -id [app [list wm frame $top]]} info]} {
        return {}
    }
    regexp {Absolute upper-left X: *(-?\d+)} $info -> x
    regexp {Absolute upper-left Y: *(-?\d+)} $info -> y
    list $x $y
}

# settle w: waits until widget w is viewable and has kept its place for a
# moment (dialogs are placed after they are first mapped), as Tk sees it
# and as the X server has its toplevel's frame; returns its geometry.
proc settle {w} {
    set last {}
    for {set i 0} {$i < 100} {incr i} {
        # One request to the installer a look: viewable, then the geometry.
        set now [app [list apply {{w geometry} {
            if {![winfo viewable $w]} {
                return {}
            }
            update
            apply $geometry $w
        }} $w $::geometry_in_installer]]
        if {$now ne ""} {
            lappend now {*}[frame_place [app [list winfo toplevel $w]]]
            if {$now eq $last} {
                return [lrange $now 0 3]
            }
            set last $now
        }
        after 50
    }
    error "$w did not settle"
}

# centred top: 1 when the installer's toplevel top, once shown, lies where
# centerScreen puts it: the top left corner at half the screen less half
# the requested size. Under a window manager that is the corner of its
# frame (wm geometry), where the window asked to be; the window itself
# lies below the title bar.
proc centred {top} {
    settle $top
    # A manager slowed down by a busy machine may place the window later
    # still: it has 2 s to get there.
    wait_for {[app [list apply {{top} {
        scan [wm geometry $top] %dx%d+%d+%d width height x y
        expr {$x == [winfo screenwidth $top] / 2 - [winfo reqwidth $top] / 2
              && $y == [winfo screenheight $top] / 2 - [winfo reqheight $top] / 2}
    }} $top]]} 2000
}

# click w ?pause?: a real click in the middle of widget w, then a pause of
# pause ms (xdotool's click pauses 100 ms unless told otherwise; whatever
# a test does next waits for what the click did).
proc click {w {pause 0}} {
    lassign [settle $w] x y width height
    exec xdotool mousemove [expr {$x + $width / 2}] [expr {$y + $height / 2}] \
        click --delay $pause 1
}

# give_focus top: gives the installer's toplevel top the keyboard as a
# user does. Under a window manager (all of them give the focus on a
# click) that is a click into the window, at its top left corner, where
# the installer's windows have no control. On the bare server, which keeps
# the X focus at PointerRoot, Tk follows the pointer: the pointer is put
# into the window, from beside it. An explicit focus would be lost when a
# test kills the program.
proc give_focus {top} {
    lassign [settle $top] x y
    if {$::window_manager ne ""} {
        exec xdotool mousemove [expr {$x + 2}] [expr {$y + 2}] click --delay 0 1
    } else {
        # Out and in again, so that the pointer surely enters it.
        exec xdotool mousemove {*}[point_beside $top]
        exec xdotool mousemove [expr {$x + 2}] [expr {$y + 2}]
    }
    wait_for {[focus_in] eq $top && [x_focus_within $top]} 2000
}

# point_beside top: a point of the screen beside the installer's toplevel
# top, on none of its windows: straight out from the middle of one of
# top's sides, 20 pixels past the installer's windows there, and 20
# pixels or more inside every edge of the screen. That is where a user's
# pointer comes from; a corner or an edge of the screen may be a
# desktop's hot spot (kwin's top left corner shows every window and
# takes the next click), so the pointer never goes there.
proc point_beside {top} {
    lassign [app [list apply {{top} {
        set windows {}
        foreach t [wm stackorder .] {
            lappend windows [list [winfo rootx $t] [winfo rooty $t] \
                [expr {[winfo rootx $t] + [winfo width $t]}] \
                [expr {[winfo rooty $t] + [winfo height $t]}]]
        }
        list [winfo screenwidth .] [winfo screenheight .] $windows \
            [winfo rootx $top] [winfo rooty $top] [winfo width $top] [winfo height $top]
    }} $top]] screen_width screen_height windows x y width height
    set margin 20
    # Left, right, below, above.
    foreach {px py dx dy} [list $x [expr {$y + $height / 2}] -1 0 \
            [expr {$x + $width}] [expr {$y + $height / 2}] 1 0 \
            [expr {$x + $width / 2}] [expr {$y + $height}] 0 1 \
            [expr {$x + $width / 2}] $y 0 -1] {
        # Past every window of the installer's in that direction.
        set moved 1
        while {$moved} {
            set moved 0
            foreach window $windows {
                lassign $window left upper right lower
                if {$px > $left - $margin && $px < $right + $margin
                        && $py > $upper - $margin && $py < $lower + $margin} {
                    set px [expr {$dx < 0 ? $left - $margin : $dx > 0 ? $right + $margin : $px}]
                    set py [expr {$dy < 0 ? $upper - $margin : $dy > 0 ? $lower + $margin : $py}]
                    set moved 1
                }
            }
        }
        if {$px >= $margin && $px < $screen_width - $margin
                && $py >= $margin && $py < $screen_height - $margin} {
            return [list $px $py]
        }
    }
    error "no room on the screen beside $top"
}

# x_focus_within top: 1 when the X server's input focus is in the
# installer's toplevel top (at or below its frame), where the keys xdotool
# sends go; Tk's own focus can name a window the server's focus has not
# reached. On the bare server the focus follows the pointer (PointerRoot):
# Tk's focus says it all there.
proc x_focus_within {top} {
    if {$::window_manager eq ""} {
        return 1
    }
    set frame [expr {[app [list wm frame $top]]}]
    if {[catch {exec xdotool getwindowfocus} window]} {
        return 0
    }
    while {$window != 0} {
        if {$window == $frame} {
            return 1
        }
        if {[catch {exec xwininfo -children -id $window} info]
                || ![regexp {Parent window id: (0x[0-9a-fA-F]+)} $info -> window]} {
            return 0
        }
    }
    return 0
}

# focus_in: the installer's toplevel that has the keyboard focus, or "".
proc focus_in {} {
    app {if {[focus] eq ""} {return ""} else {winfo toplevel [focus]}}
}

# press key ?toplevel?: a real key press given to the installer's toplevel
# (default the main window).
proc press {key {top .}} {
    give_focus $top
    exec xdotool key --clearmodifiers $key
}

# type text ?toplevel?: real key presses that type text. A character
# that has no key gets one of its own first (map_keys), which stays:
# xdotool would map a key only while it runs, and a program that reads
# the key after that, on a busy machine, would find nothing.
proc type {text {top .}} {
    give_focus $top
    foreach part [regexp -all -inline {[\x00-\x7f]+|[^\x00-\x7f]} $text] {
        if {[string is ascii $part]} {
            # Through a file: exec would read a text such as ">x" as a
            # redirection.
            set file [file join $::tmp typed]
            write_file $file $part
            exec xdotool type --delay 5 --file $file
        } else {
            set keysym [format U%04X [scan $part %c]]
            exec $::env(MAP_KEYS) $keysym
            exec xdotool key $keysym
        }
    }
}

# close_window top: the close request for a toplevel that a user's close
# button gives (wm_close: through the window manager when one runs).
proc close_window {top} {
    exec $::wm_close [app [list wm frame $top]]
}

# The installer's progress log.
proc log {} {
    app {.1.4.t get 1.0 end-1c}
}

# quiet_home: a home directory with RTP defaults in place, so that an
# installation shows no RTP dialog.
proc quiet_home {} {
    set home [new_directory home]
    write_file $home/.RTPdefaults "*rtpName: Ada\n"
    return $home
}

# hold_lock path ?how?: a channel to a process that holds a flock on
# path, as any program may, until the channel is closed: shared (how
# -s) or exclusive (-x, waiting for it).
proc hold_lock {path {how -s}} {
    set holder [open [list |flock $how -o $path sh -c {echo held && exec cat}] r+]
    gets $holder
    return $holder
}

# take_turn name: a channel that holds the suite's lock called name,
# once no other test holds it, until the channel is closed: for the
# tests that use one path of the machine (such as /).
proc take_turn {name} {
    hold_lock [file join [file dirname $::tmp] setup-tests-$name.lock] -x
}

# gs_directory: a directory holding a program gs, to put on PATH.
proc gs_directory {} {
    set dir [new_directory gs]
    write_file $dir/gs "#!/bin/sh\n"
    file attributes $dir/gs -permissions 0755
    return $dir
}

# message_box ?box?: the text of the installer's open tk_messageBox, once
# shown. box is its path: .__tk__messagebox for a box over the main
# window, <parent>.__tk__messagebox over another.
proc message_box {{box .__tk__messagebox}} {
    if {![wait_for {[app [list winfo exists $box]]}]} {
        error "no message box"
    }
    settle $box
    app [list $box.msg cget -text]
}

# completion_message: waits for the completion message (or any message
# box), answers it and returns its text, once the installer has deleted
# the previous installation that it deletes behind the run (removals_done).
proc completion_message {} {
    set text [message_box]
    answer ok
    removals_done
    return $text
}

# removals_done: waits until the installer deletes no previous
# installation behind the run any more, or has ended; 1 when it does so
# within a minute.
proc removals_done {} {
    wait_for {[catch {app {dict size $removals}} left] || $left == 0} 60000
}

# answer button ?box?: presses a button of the open tk_messageBox (see
# message_box).
proc answer {button {box .__tk__messagebox}} {
    set id [app [list winfo id $box]]
    # The installer may end right after the answer: a send that reaches it
    # while it ends waits 2 s before Tk gives up on it, so the next send
    # comes after a pause.
    click $box.$button 100
    # The box is gone, or the next one (of the same name) is up.
    wait_for {[catch {app [list winfo id $box]} now] || $now ne $id}
}

# error_dialog: the text of the installer's error dialog, once shown.
proc error_dialog {} {
    if {![wait_for {![catch {app {winfo exists .bgerrorDialog.ok}} e] && $e}]} {
        error "no error dialog"
    }
    settle .bgerrorDialog.ok
    app {.bgerrorDialog.msg cget -text}
}
