# bench.tcl --
#
# Benchmarks of the installer, each against its peer measured in the same
# run; prints medians and ratios. Run by bench/run.sh under Xvfb:
#
#	wish bench.tcl BUILD-DIR SOURCE-DIR ?SHIPPED-BINARY?
#
# 1. Start-up to the mapped main window, and peak memory (GNU time's
#    maximum resident set size): setup against wish evaluating the same
#    setup script from disk; also the instructions to that point, counted
#    by callgrind.
# 2. Installing, from the click on Install to the completion message on
#    the screen (the data synced to the disk included): 10,000 files of
#    4 KB in 100 directories, 100,000 files of 1 KB in 100 directories
#    (1,000,000 in 1,000 with BENCH_MILLION=1: minutes a run), and one
#    512 MB file; against cp -r of the same tree into a fresh directory
#    followed by a sync of that file system (sync -f), and against cp -r
#    alone and cp -a + sync -f. Replacing an installation of the same
#    data, from the click to the completion message (the question
#    answered at once; the previous installation is deleted behind the
#    run, after the message): against setup installing the same data
#    fresh, against rm -rf of the previous copy, then cp -r and sync -f,
#    and against cp -r + sync -f, all in each run.
#    Where the time of installing and replacing the 10,000 files goes:
#    the installer's procedures and commands timed by execution traces
#    sent into it, median of several runs; and the marks' fsyncs, the
#    syncfs and the other rare system calls, timed by strace in one run.
# 3. What the checks before replacing an existing installation cost, on
#    an installation of those 10,000 files, against the overwrite itself.
# 4. The size of the stripped binary.
# 5. With the shipped binary (tools/release.sh): its start-up and peak
#    memory against wish, in a first start on a home without a font cache
#    on a system whose font cache is hidden (fontconfig writes one into
#    the home) and in later starts; its size. bench/desktop.tcl measures
#    it on desktops whose font cache is in place.
#
# BENCH_SMOKE=1 in the environment runs every part once on a small input
# (trees of 2 x 5 and 2 x 10 files, a 4 MB file): a check that the
# benchmarks still run (bench/smoke.sh), whose figures mean nothing.

wm withdraw .
lassign $argv build source shipped
set smoke [expr {[info exists env(BENCH_SMOKE)] && $env(BENCH_SMOKE) eq "1"}]
set setup [file join $build setup]
set wait_map [file join $build bench wait_map]
set work [file join $build bench-work]
file delete -force $work
file mkdir $work

proc median {values} {
    set sorted [lsort -real $values]
    lindex $sorted [expr {[llength $sorted] / 2}]
}

proc write_file {path text} {
    set f [open $path w]
    fconfigure $f -translation binary
    puts -nonewline $f $text
    close $f
}

proc read_text {path} {
    set f [open $path]
    set text [read $f]
    close $f
    return $text
}

# after_ms ms: waits, serving events.
proc after_ms {ms} {
    after $ms {set ::tick 1}
    vwait ::tick
}

# end_installer: asks the installer to exit and waits until it has gone
# from the display's applications, so that the next one takes its name.
# Asynchronously: a program that exits never answers, and a send would
# wait 2 s for it.
proc end_installer {} {
    # Exit's own wait for a deletion behind the run: the next run finds
    # no leftover to delete.
    catch {send -async tk {catch finishRemovals; exit}}
    # A deletion of a million files takes a while.
    for {set waited 0} {"tk" in [winfo interps] && $waited < 600000} {incr waited 10} {
        after_ms 10
    }
}

# The logo as an XBM file, for the wish peer.
proc logo_xbm {} {
    set f [open [file join $::source shell start logo.cc]]
    set bits [regexp -all -inline {0x[0-9a-f]{2}} [read $f]]
    close $f
    set path [file join $::work logo.xbm]
    write_file $path "#define logo_width 75\n#define logo_height 46\nstatic unsigned char logo_bits\[\] = {\n[join $bits ,]};\n"
    return $path
}

# A copy of the sample distribution with a fresh home beside it.
proc fresh_run_dirs {name} {
    set dir [file join $::work $name]
    file delete -force $dir
    file mkdir $dir/home
    file copy [file join $::source sample] $dir/dist
    write_file $dir/home/.RTPdefaults "*rtpName: bench\n"
    return $dir
}

# run_to_map dir app command report pattern ?home?: starts command (which
# writes the file report once it has ended) in the distribution below dir,
# with the home beside it or the given one; when its first window is
# mapped, asks the Tk application app to exit. Returns the microseconds to
# that window and the first group of pattern (a -line regexp) in the
# finished report.
proc run_to_map {dir app command report pattern {home {}}} {
    if {$home eq ""} {
        set home $dir/home
    }
    set watch [open |[list $::wait_map] r]
    gets $watch
    cd $dir/dist
    set start [clock microseconds]
    exec env HOME=$home {*}$command &
    gets $watch mapped
    close $watch
    cd $::work
    # Asynchronously: a program that exits never answers, and a send
    # would wait 2 s for it.
    while {[catch {send -async $app exit}] && ![file exists $report]} {
        after_ms 10
    }
    while {![file exists $report] || ![regexp -line $pattern [read_text $report] -> value]} {
        after_ms 10
    }
    list [expr {$mapped - $start}] $value
}

# startup_run app command ?home?: microseconds to the first mapped window
# and the peak memory in KB (the line of digits in GNU time's report); in a
# fresh home, or the given one.
proc startup_run {app command {home {}}} {
    set dir [fresh_run_dirs startup]
    set memory $dir/memory
    run_to_map $dir $app [list /usr/bin/time -f %M -o $memory {*}$command] \
        $memory {^(\d+)$} $home
}

# startup_instructions app command: instructions that command executes from
# its start to its first mapped window (and its exit right after),
# counted by callgrind: a figure that does not depend on how busy the
# machine is.
proc startup_instructions {app command} {
    set dir [fresh_run_dirs startup]
    set out $dir/callgrind.out
    set callgrind [list valgrind --tool=callgrind --log-file=/dev/null \
        --callgrind-out-file=$out]
    lindex [run_to_map $dir $app [list {*}$callgrind {*}$command] $out {^totals: (\d+)}] 1
}

# The peer of the start-up benchmarks: wish evaluating the same setup
# script from disk.
proc wish_peer {} {
    list wish [file join $::source bench wish_setup.tcl] \
        [file join $::source scripts setupproc.tcl] [logo_xbm]
}

proc bench_startup {runs} {
    set peer [wish_peer]
    foreach name {setup wish} {
        set times($name) {}
        set memory($name) {}
    }
    for {set i 0} {$i < $runs} {incr i} {
        # Alternate, so that both see the same state of the machine.
        foreach {name app command} [list setup tk $::setup wish wish_setup.tcl $peer] {
            lassign [startup_run $app $command] us kb
            lappend times($name) [expr {$us / 1000.0}]
            lappend memory($name) [expr {$kb / 1024.0}]
        }
    }
    set s [median $times(setup)]
    set w [median $times(wish)]
    puts [format "start-up to mapped window: setup %.1f ms, wish %.1f ms, ratio %.2f (goal <= 0.9; %d runs)" \
        $s $w [expr {$s / $w}] $runs]
    set s [median $memory(setup)]
    set w [median $memory(wish)]
    puts [format "peak memory:               setup %.1f MB, wish %.1f MB, ratio %.2f (goal <= 1.0)" \
        $s $w [expr {$s / $w}]]
}

proc bench_startup_instructions {} {
    set s [startup_instructions tk $::setup]
    set w [startup_instructions wish_setup.tcl [wish_peer]]
    puts [format "start-up instructions:     setup %.0f M, wish %.0f M, ratio %.2f (callgrind)" \
        [expr {$s / 1e6}] [expr {$w / 1e6}] [expr {double($s) / $w}]]
}

# A distribution whose setup.ini installs the tree below src.
proc make_tree_distribution {name dirs files size} {
    set dist [file join $::work $name]
    file delete -force $dist
    set data [string repeat x $size]
    set installation {}
    for {set d 0} {$d < $dirs} {incr d} {
        set dir [format d%03d $d]
        file mkdir $dist/src/$dir
        set names {}
        for {set i 0} {$i < $files} {incr i} {
            set file src/$dir/[format f%03d $i]
            write_file $dist/$file $data
            lappend names $file
        }
        lappend installation [list $dir $names]
    }
    write_file $dist/setup.ini "set installation [list $installation]\nset webbrowser true\n"
    file copy [file join $::source sample sdr2.plugin.S22.whiteboard.udp.vemo.vemo] $dist
    return $dist
}

proc make_big_distribution {name megabytes} {
    set dist [file join $::work $name]
    file delete -force $dist
    file mkdir $dist/src
    exec head -c [expr {$megabytes * 1024 * 1024}] /dev/urandom > $dist/src/big.bin
    write_file $dist/setup.ini "set installation {{data {src/big.bin}}}\nset webbrowser true\n"
    file copy [file join $::source sample sdr2.plugin.S22.whiteboard.udp.vemo.vemo] $dist
    return $dist
}

# start_installer dist home ?prefix?: starts setup (after the command words
# prefix, if any) in the distribution dist with the home directory home and
# waits until its window is mapped.
proc start_installer {dist home {prefix {}}} {
    cd $dist
    exec env HOME=$home {*}$prefix $::setup &
    cd $::work
    while {[catch {send tk {winfo ismapped .}} mapped] || !$mapped} {
        after_ms 10
    }
}

# install_run dist ?shots?: seconds from the Install command to the
# completion message, in a fresh home. With shots, screenshots of the
# window are taken meanwhile and their number of distinct pictures is
# stored in ::distinct_pictures (a window that keeps redrawing changes).
proc install_run {dist {shots 0}} {
    set home [file join $::work home]
    file delete -force $home
    file mkdir $home
    write_file $home/.RTPdefaults "*rtpName: bench\n"
    start_installer $dist $home
    set window [send tk {wm frame .}]
    set start [clock microseconds]
    send tk {after 0 {Install .1.4.t}}
    set pictures {}
    for {set i 0} {$i < $shots} {incr i} {
        set shot [file join $::work shot$i.png]
        exec import -window $window $shot
        lappend pictures [exec md5sum $shot]
    }
    # The installer answers only when it waits for the user again.
    while {[catch {send tk {winfo exists .__tk__messagebox}} shown] || !$shown} {
        after_ms 1
    }
    set seconds [expr {([clock microseconds] - $start) / 1e6}]
    set ::distinct_pictures [llength [lsort -unique [lmap p $pictures {lindex $p 0}]]]
    set message [send tk {.__tk__messagebox.msg cget -text}]
    end_installer
    if {![string match "Installation of the vemo has been successfully completed.*" $message]} {
        error "installation failed: $message"
    }
    file delete -force $home
    return $seconds
}

# fresh_home name: an empty home directory below the work directory, with
# the RTP defaults that the installer finds there.
proc fresh_home {name} {
    set home [file join $::work $name]
    file delete -force $home
    file mkdir $home
    write_file $home/.RTPdefaults "*rtpName: bench\n"
    return $home
}

# map_time watch: the next time that wait_map, reading from the channel
# watch, saw a window mapped; it stamps the time itself, so a late read
# costs nothing. Raises an error after ten minutes without (a million
# files take one or two).
proc map_time {watch} {
    for {set waited 0} {$waited < 600000} {incr waited 5} {
        if {[gets $watch line] >= 0} {
            return $line
        }
        after_ms 5
    }
    end_installer
    error "no window was mapped within ten minutes"
}

# click_install dist home replacing ?traces? ?prefix?: starts setup (after
# the command words prefix, if any) in the distribution dist with the home
# directory home and clicks on Install: xdotool puts the pointer on the
# button, presses and releases it. Returns the microseconds from the click
# to the completion message on the screen (its window mapped, as wait_map
# sees it); when replacing, the question that comes first is answered as
# soon as it is on the screen, and the time from its showing to the answer
# is not counted. The click is the moment the installer takes
# the button's release from the X server: a binding sent into it stamps
# the time there, ahead of the button's own (xdotool itself takes some
# 15 ms to start). traces, when given, is a script sent to the installer
# before the click; ::bench_events is then read back from it into
# ::phase_events. Raises an error when the installation failed.
proc click_install {dist home replacing {traces {}} {prefix {}}} {
    start_installer $dist $home $prefix
    if {$traces ne ""} {
        send tk $traces
    }
    # Where the button is once the window is laid out.
    lassign [send tk {
        update idletasks
        bind $b0 <ButtonRelease-1> {set ::bench_click [clock microseconds]}
        list [winfo rootx $b0] [winfo rooty $b0] [winfo width $b0] [winfo height $b0]
    }] x y width height
    exec xdotool mousemove [expr {$x + $width / 2}] [expr {$y + $height / 2}]
    set watch [open |[list $::wait_map [expr {$replacing ? 2 : 1}]] r]
    gets $watch
    fconfigure $watch -blocking 0
    exec xdotool click 1
    set shown [map_time $watch]
    set start [send tk {set ::bench_click}]
    if {$replacing} {
        set question [send tk {.__tk__messagebox.msg cget -text}]
        if {![string match "There's already a directory named *" $question]} {
            close $watch
            end_installer
            error "replacing failed: $question"
        }
        set asked $shown
        send tk {after 0 {
            set ::bench_answer [clock microseconds]
            .__tk__messagebox.ok invoke
        }}
        set shown [map_time $watch]
        set answered [send tk {set ::bench_answer}]
    }
    close $watch
    set message [send tk {.__tk__messagebox.msg cget -text}]
    if {$traces ne ""} {
        set ::phase_events [send tk {set ::bench_events}]
        set ::phase_start $start
        set ::phase_end $shown
        set ::phase_pause {}
        if {$replacing} {
            set ::phase_pause [list $asked $answered]
        }
    }
    end_installer
    if {![string match "Installation of the vemo has been successfully completed.*" $message]} {
        error "installation failed: $message"
    }
    # The time the question waited for its answer is the user's.
    set span [expr {$shown - $start}]
    if {$replacing} {
        set span [expr {$span - ($answered - $asked)}]
    }
    return $span
}

# cp_run source ?sync? ?how?: microseconds that cp -r (or cp -a, with how
# -a) takes to copy source into a fresh directory; with sync 1, and to write
# it to the disk after (sync -f: one syncfs of that file system, as setup
# does before it puts the new installation in place).
proc cp_run {source {sync 0} {how -r}} {
    set target [file join $::work cp-target]
    file delete -force $target
    exec sync
    set start [clock microseconds]
    exec cp $how $source $target
    if {$sync} {
        exec sync -f $target
    }
    set us [expr {[clock microseconds] - $start}]
    file delete -force $target
    return $us
}

# cp_replace_run source: microseconds that rm -rf of an earlier copy of
# source, then cp -r of source in its place and a sync take.
proc cp_replace_run {source} {
    set target [file join $::work cp-target]
    file delete -force $target
    exec cp -r $source $target
    exec sync
    set start [clock microseconds]
    exec rm -rf $target
    exec cp -r $source $target
    exec sync -f $target
    set us [expr {[clock microseconds] - $start}]
    file delete -force $target
    return $us
}

# install_once dist home: a first installation of dist in home, not
# measured, for the runs that replace it.
proc install_once {dist home} {
    start_installer $dist $home
    send tk {after 0 {Install .1.4.t}}
    wait_box
    end_installer
}

# value_of dictionary key default: the value of key in dictionary, or
# default when it has none.
proc value_of {dictionary key default} {
    if {[dict exists $dictionary $key]} {
        return [dict get $dictionary $key]
    }
    return $default
}

# ms us: microseconds as milliseconds, for printing.
proc ms {us} {
    format %.0f [expr {$us / 1000.0}]
}

# bench_install label dist copied runs: setup installing dist, from the
# click on Install to the completion message on the screen (its data
# synced to the disk before it is put in place), against cp -r of the
# copied tree followed by a sync of the same file system, and against cp -r
# alone, whose difference is what the sync itself costs; also against cp
# -a + sync, which keeps the files' times and permissions as setup does.
proc bench_install {label dist copied runs} {
    foreach name {setup cp cp_sync cpa_sync} {
        set times($name) {}
    }
    for {set i 0} {$i < $runs} {incr i} {
        exec sync
        lappend times(setup) [click_install $dist [fresh_home home] 0]
        file delete -force [file join $::work home]
        lappend times(cp_sync) [cp_run $copied 1]
        lappend times(cp) [cp_run $copied]
        lappend times(cpa_sync) [cp_run $copied 1 -a]
    }
    set s [median $times(setup)]
    set cs [median $times(cp_sync)]
    set c [median $times(cp)]
    set as [median $times(cpa_sync)]
    puts [format "%-27s setup %s ms, cp -r + sync -f %s ms, ratio %.2f (goal <= 1.1; %d runs)" \
        $label: [ms $s] [ms $cs] [expr {double($s) / $cs}] $runs]
    puts [format "%-27s cp -r %s ms, ratio %.2f (the sync alone %s ms); cp -a + sync -f %s ms, ratio %.2f" \
        "" [ms $c] [expr {double($s) / $c}] [ms [expr {$cs - $c}]] [ms $as] [expr {double($s) / $as}]]
    puts [format "%-27s setup's runs: %s ms" "" [join [lmap t [lsort -integer $times(setup)] {ms $t}] ", "]]
}

# bench_memory dist files: the peak memory of setup installing dist,
# its files files, in one more run, and of replacing what that run
# installed: GNU time's maximum resident set size, in bytes a file (the
# log holds a line for each; replacing also deletes the previous
# installation before the program ends).
proc bench_memory {dist files} {
    set home [fresh_home memory-home]
    set fresh [peak_kilobytes $dist $home 0]
    set replacing [peak_kilobytes $dist $home 1]
    file delete -force $home
    puts [format "%-27s peak memory installing %.1f MB, %.0f bytes a file; replacing %.1f MB, %.0f bytes a file (goal <= 200 at 1,000,000 files)" \
        "" [expr {$fresh / 1024.0}] [expr {$fresh * 1024.0 / $files}] \
        [expr {$replacing / 1024.0}] [expr {$replacing * 1024.0 / $files}]]
}

# peak_kilobytes dist home replacing: GNU time's maximum resident set
# size of setup installing dist in home (replacing 1: over an earlier
# installation), in kilobytes.
proc peak_kilobytes {dist home replacing} {
    set report [file join $::work memory]
    file delete $report
    click_install $dist $home $replacing {} [list /usr/bin/time -f %M -o $report]
    while {![file exists $report] || ![regexp -line {^(\d+)$} [read_text $report] -> kb]} {
        after_ms 10
    }
    return $kb
}

# bench_replace label dist copied runs: setup replacing an installation of
# dist with dist, from the click on Install to the completion message on
# the screen (the question answered at once; the previous installation is
# deleted behind the run, after the message), against setup installing
# dist fresh, and against rm -rf of an earlier copy of the copied tree, cp
# -r and a sync; and against cp -r and a sync alone. All four in each run.
proc bench_replace {label dist copied runs} {
    set home [fresh_home replace-home]
    install_once $dist $home
    foreach name {setup fresh cp_sync rm_cp_sync} {
        set times($name) {}
    }
    for {set i 0} {$i < $runs} {incr i} {
        exec sync
        lappend times(setup) [click_install $dist $home 1]
        exec sync
        lappend times(fresh) [click_install $dist [fresh_home fresh-home] 0]
        file delete -force [file join $::work fresh-home]
        lappend times(rm_cp_sync) [cp_replace_run $copied]
        lappend times(cp_sync) [cp_run $copied 1]
    }
    file delete -force $home
    set s [median $times(setup)]
    set f [median $times(fresh)]
    set cs [median $times(cp_sync)]
    set rcs [median $times(rm_cp_sync)]
    puts [format "%-27s setup %s ms, setup installing fresh %s ms, ratio %.2f (goal <= 1.2; %d runs)" \
        $label: [ms $s] [ms $f] [expr {double($s) / $f}] $runs]
    puts [format "%-27s rm -rf + cp -r + sync -f %s ms, ratio %.2f; cp -r + sync -f %s ms, ratio %.2f" \
        "" [ms $rcs] [expr {double($s) / $rcs}] [ms $cs] [expr {double($s) / $cs}]]
    puts [format "%-27s setup's runs: %s ms" "" [join [lmap t [lsort -integer $times(setup)] {ms $t}] ", "]]
}

#
# Where the time of an installation goes. The installer's own procedures
# and commands are timed from outside: execution traces sent into the
# running installer record when each of them begins and ends, and each
# moment between the click and the completion message goes to the
# innermost one running. Commands it does not have (an older or newer
# installer) are left out. Info is not traced: it runs once a line, and
# costs little beside showLog, which draws what it gathered.
#

set traced_commands {
    Install InstallFiles claimPlace lockTree heldTree unlockTrees
    treesOf treesBeside placeState recoverPlace restoreTree installInto
    protectedReason tk_messageBox removeLeftovers removeTree emptyTree
    removeBehind removalCheck startTreeRemoval
    undeletableReason roomFor spaceFor newTree makeMarkedTree
    createInstallation copyFiles copyRegularFiles logCopied copyOther
    showLog putInPlace writeManifest syncTree markTree unmarkTree
    swapTrees moveTree syncDirectory dropPartial CheckRTP InstallPlugin
    CheckGS CheckResult
}

# phase_traces: the script that sets the traces up in the installer.
proc phase_traces {} {
    string map [list @COMMANDS@ [list $::traced_commands]] {
        set ::bench_events {}
        proc ::bench_event {args} {
            lappend ::bench_events [clock microseconds] [lindex $args end] \
                [lindex [lindex $args 0] 0]
        }
        foreach command @COMMANDS@ {
            catch {trace add execution $command {enter leave} ::bench_event}
        }
    }
}

# phase_key stack: the name that the time spent with the traced commands
# stack running (outermost first) goes to: the innermost command; within
# removeTree or removeBehind, its name, "/" and that command (the
# deletion's own checks and marks); a message box after the command that
# shows it.
proc phase_key {stack} {
    if {[llength $stack] == 0} {
        return "(click to Install)"
    }
    set key [lindex $stack end]
    if {$key eq "tk_messageBox"} {
        set key [lindex $stack end-1]/$key
    }
    foreach removal {removeTree removeBehind} {
        set at [lsearch $stack $removal]
        if {$at >= 0 && $at < [llength $stack] - 1} {
            return $removal/$key
        }
    }
    return $key
}

# phase_split events start end ?pause?: the microseconds from start to end
# that went to each phase_key, and the number of calls of each, from the
# events (time, enter or leave, command) that the traces recorded; a dict
# of key {us calls}, keys in the order they first ran. pause, when given,
# is a time when the question was shown and the time it was answered: the
# time between goes to "(question waiting for its answer)".
proc phase_split {events start end {pause {}}} {
    if {[llength $pause] == 2} {
        lappend events [lindex $pause 0] pause {} [lindex $pause 1] resume {}
        set events [lsort -stride 3 -index 0 -integer $events]
    }
    set split [dict create]
    set stack {}
    set paused 0
    set last $start
    foreach {time op command} [concat $events [list $end end {}]] {
        set time [expr {min(max($time, $start), $end)}]
        set key [expr {$paused ? "(question waiting for its answer)" : [phase_key $stack]}]
        lassign [value_of $split $key {0 0}] us calls
        dict set split $key [list [expr {$us + $time - $last}] $calls]
        set last $time
        switch -- $op {
            enter {
                lappend stack $command
                set key [phase_key $stack]
                lassign [value_of $split $key {0 0}] us calls
                dict set split $key [list $us [incr calls]]
            }
            leave {
                set stack [lrange $stack 0 end-1]
            }
            pause {
                set paused 1
            }
            resume {
                set paused 0
            }
        }
    }
    dict filter $split script {key value} {expr {[lindex $value 0] > 0}}
}

# The parts that the phases are summed into, each with the phase_keys in
# it; "removeTree/" (and "removeBehind/") stands for every key that
# begins so. A key in none of
# them goes to the last.
set phase_parts {
    "click to the file step" {{(click to Install)} Install InstallFiles}
    "checks (protectedReason, undeletableReason, roomFor/spaceFor)"
        {protectedReason undeletableReason roomFor spaceFor}
    "question (shown, then taken down)" {installInto/tk_messageBox}
    "waiting for the answer (not counted)" {{(question waiting for its answer)}}
    "scan beside the path, locks, recovery"
        {treesOf treesBeside claimPlace lockTree heldTree unlockTrees placeState
         recoverPlace restoreTree removeLeftovers}
    "marks (makeMarkedTree, markTree, unmarkTree, syncDirectory)"
        {newTree makeMarkedTree markTree unmarkTree syncDirectory}
    "copy: the data (copyRegularFiles)" {copyRegularFiles}
    "copy: logging (createInstallation, copyFiles, logCopied)"
        {createInstallation copyFiles logCopied copyOther copyProgress}
    "log drawing (showLog)" {showLog}
    "manifest (writeManifest)" {writeManifest}
    "sync (syncTree: syncfs)" {syncTree}
    "swap (swapTrees, moveTree)" {swapTrees moveTree}
    "previous installation's deletion begun (removeBehind)"
        {removeTree removeTree/ removeBehind removeBehind/}
    "other steps, completion message"
        {CheckRTP InstallPlugin CheckGS CheckResult CheckResult/tk_messageBox}
    "rest of the file step" {}
}

# phase_part key: the part of phase_parts that the phase key goes to.
proc phase_part {key} {
    foreach {part keys} $::phase_parts {
        if {$key in $keys || ([regexp {^(remove\w+/)} $key -> removal] && $removal in $keys)} {
            return $part
        }
    }
    return $part
}

# bench_phases label dist runs replacing: runs as many traced installs of
# dist (into a fresh home, or over the installation there when replacing)
# and prints the median milliseconds of each part (phase_parts) and of
# each phase, with its share of the median span and its calls in a run.
proc bench_phases {label dist runs replacing} {
    set home [fresh_home phases-home]
    if {$replacing} {
        install_once $dist $home
    }
    set order {}
    set spans {}
    for {set i 0} {$i < $runs} {incr i} {
        exec sync
        if {!$replacing} {
            set home [fresh_home phases-home]
        }
        lappend spans [click_install $dist $home $replacing [phase_traces]]
        set parts [dict create]
        dict for {key value} [phase_split $::phase_events $::phase_start $::phase_end \
                $::phase_pause] {
            if {$key ni $order} {
                lappend order $key
            }
            lappend us($key) [lindex $value 0]
            set calls($key) [lindex $value 1]
            dict incr parts [phase_part $key] [lindex $value 0]
        }
        foreach {part keys} $::phase_parts {
            lappend part_us($part) [value_of $parts $part 0]
        }
    }
    file delete -force $home
    set span [median $spans]
    puts [format "where the time of %s goes, median of %d traced runs (span %.1f ms):" \
        $label $runs [expr {$span / 1000.0}]]
    foreach {part keys} $::phase_parts {
        set m [median $part_us($part)]
        if {$m > 0 && $part ne "waiting for the answer (not counted)"} {
            puts [format "    %-62s %7.1f ms %5.1f %%" $part [expr {$m / 1000.0}] \
                [expr {100.0 * $m / $span}]]
        }
    }
    puts "  by procedure and command (the innermost traced one running):"
    foreach key $order {
        # A phase missing from a run took no time there.
        set m [median [concat $us($key) [lrepeat [expr {$runs - [llength $us($key)]}] 0]]]
        puts [format "    %-40s %7.1f ms %5.1f %%  %5d calls" $key [expr {$m / 1000.0}] \
            [expr {100.0 * $m / $span}] $calls($key)]
    }
}

# The system calls whose time and count bench_syscalls shows: those of
# the marks, the sync, the locks, the renames, the look at free space,
# directory listings and directories made. The many calls that copy,
# look at and delete single files are not stopped at (strace's seccomp
# filter), so the install runs at its usual pace.
set traced_calls {fsync fdatasync syncfs flock statfs rename renameat renameat2
    mkdir mkdirat getdents64}

# bench_syscalls label dist replacing: one install of dist under strace,
# into a fresh home (or over the installation there when replacing); prints,
# for each of traced_calls made between the click and the completion
# message, how often and how long, and each fsync and syncfs with the file
# it was on.
proc bench_syscalls {label dist replacing} {
    set home [fresh_home strace-home]
    if {$replacing} {
        install_once $dist $home
    }
    set log [file join $::work strace.log]
    file delete $log
    set strace [list strace -f -ttt -T -y --seccomp-bpf -o $log \
        -e trace=[join $::traced_calls ,]]
    exec sync
    set span [click_install $dist $home $replacing [phase_traces] $strace]
    set start $::phase_start
    set end $::phase_end
    # strace writes its last lines once the installer has exited.
    while {![file exists $log] || ![regexp {\+\+\+ exited with \d+ \+\+\+\n$} [read_text $log]]} {
        after_ms 10
    }
    file delete -force $home
    set calls [dict create]
    set syncs {}
    foreach line [split [read_text $log] \n] {
        # pid time name(args) = result <seconds>, or its "resumed" half.
        if {![regexp {^\d+ +(\d+)\.(\d+) (?:<\.\.\. (\w+) resumed>|(\w+)\()(.*)<([\d.]+)>$} \
                $line -> seconds micros resumed name rest duration]} {
            continue
        }
        if {$name eq ""} {
            set name $resumed
        }
        set time [expr {$seconds * 1000000 + [scan $micros %d]}]
        if {$time < $start || $time > $end} {
            continue
        }
        lassign [value_of $calls $name {0 0}] count us
        dict set calls $name [list [incr count] [expr {$us + $duration * 1e6}]]
        if {$name in {fsync fdatasync syncfs} && [regexp {<([^>]*)>\)} $rest -> file]} {
            lappend syncs [format "%s %.1f ms (%s)" $name [expr {$duration * 1000}] $file]
        }
    }
    puts [format "system calls of %s, one run under strace (span %.1f ms):" $label [expr {$span / 1000.0}]]
    dict for {name value} $calls {
        lassign $value count us
        puts [format "    %-12s %6d calls %8.1f ms" $name $count [expr {$us / 1000.0}]]
    }
    foreach sync $syncs {
        puts "    $sync"
    }
}

# Whether the window keeps redrawing while it installs: 5 screenshots
# during one more (unmeasured) run.
proc bench_redraw {dist} {
    install_run $dist 5
    puts "redrawing during the install: $::distinct_pictures different pictures in 5 screenshots"
}

# The shipped binary as a user starts it on a system without a font
# cache: fontconfig (the system's or its own) cannot write into the
# system's font cache directory (which the benchmark, run as root, could),
# and finds no cache there: a read-only, empty directory hides it.
proc shipped_command {} {
    list unshare -m sh -c {
        mount -t tmpfs -o ro tmpfs /var/cache/fontconfig && exec "$@"
    } shipped $::shipped
}

# The shipped binary against wish: every run starts it once in a fresh home
# (no font cache) and once in a home kept from earlier starts.
proc bench_shipped_startup {runs} {
    set peer [wish_peer]
    set shipped [shipped_command]
    set kept [file join $::work kept-home]
    file mkdir $kept
    write_file $kept/.RTPdefaults "*rtpName: bench\n"
    startup_run tk $shipped $kept
    foreach name {first later wish} {
        set times($name) {}
        set memory($name) {}
    }
    for {set i 0} {$i < $runs} {incr i} {
        foreach {name app command home} [list first tk $shipped {} \
                later tk $shipped $kept wish wish_setup.tcl $peer {}] {
            lassign [startup_run $app $command $home] us kb
            lappend times($name) [expr {$us / 1000.0}]
            lappend memory($name) [expr {$kb / 1024.0}]
        }
    }
    set w [median $times(wish)]
    set wm [median $memory(wish)]
    foreach {name label} {first "first start, no font cache" later "later starts"} {
        set s [median $times($name)]
        set m [median $memory($name)]
        puts [format "shipped, %-27s start-up %.1f ms, wish %.1f ms, ratio %.2f; peak memory %.1f MB, wish %.1f MB, ratio %.2f (%d runs)" \
            $label: $s $w [expr {$s / $w}] $m $wm [expr {$m / $wm}] $runs]
    }
    puts [format "shipped binary size:       %.2f MB (stripped; goal < 8 MB)" \
        [expr {[file size $::shipped] / 1048576.0}]]
}

# wait_box: waits until the installer shows a message box; returns its
# text.
proc wait_box {} {
    while {[catch {send tk {winfo exists .__tk__messagebox}} shown] || !$shown} {
        after_ms 1
    }
    send tk {.__tk__messagebox.msg cget -text}
}

# bench_checks label dist runs: installs dist once, then, in as many fresh
# installers, times the checks that come before the question on that
# existing installation (protectedReason, 5 times each) and the whole
# overwrite that follows, from the Install command to the completion
# message, with the question answered at once. label says how large the
# installation is.
proc bench_checks {label dist runs} {
    set home [file join $::work home]
    file delete -force $home
    file mkdir $home
    write_file $home/.RTPdefaults "*rtpName: bench\n"
    set checks {}
    set overwrites {}
    for {set i 0} {$i <= $runs} {incr i} {
        cd $dist
        exec env HOME=$home $::setup &
        cd $::work
        while {[catch {send tk {winfo ismapped .}} mapped] || !$mapped} {
            after_ms 10
        }
        if {$i > 0} {
            lappend checks [expr {[lindex [send tk {time {protectedReason $dest_dir} 5}] 0] / 1000.0}]
        }
        set start [clock microseconds]
        send tk {after 0 {Install .1.4.t}}
        set message [wait_box]
        if {$i > 0} {
            # The question, answered at once.
            send tk {after 0 {.__tk__messagebox.ok invoke}}
            set question $message
            while {[set message [wait_box]] eq $question} {
                after_ms 1
            }
            lappend overwrites [expr {([clock microseconds] - $start) / 1e6}]
        }
        end_installer
        if {![string match "Installation of the vemo has been successfully completed.*" $message]} {
            error "installation failed: $message"
        }
    }
    file delete -force $home
    set c [median $checks]
    set o [median $overwrites]
    puts [format "checks before overwriting:   %.1f ms on a %s installation;\
        the overwrite %.2f s, checks %.1f %% of it (%d runs)" $c $label $o [expr {$c / 10.0 / $o}] $runs]
}

proc bench_size {} {
    set stripped [file join $::work setup.stripped]
    exec strip -o $stripped $::setup
    puts [format "binary size, stripped:     %.2f MB (goal < 5 MB)" \
        [expr {[file size $stripped] / 1048576.0}]]
}

# grouped n: n with its thousands set apart by commas (10,000).
proc grouped {n} {
    regsub -all {\d(?=(\d{3})+$)} $n {&,}
}

# The sizes and the runs of each figure; a smoke run takes each once, on
# a small input.
# The many small files: directories and files in each, 1 KB each; the
# million files only with BENCH_MILLION=1 (some minutes a run).
if {$smoke} {
    lassign {1 1 1 1 1 2 5 4} startup_runs shipped_runs file_runs check_runs \
        phase_runs tree_dirs tree_files big_megabytes
    set many_trees {{2 10 1}}
} else {
    lassign {21 11 9 5 5 100 100 512} startup_runs shipped_runs file_runs check_runs \
        phase_runs tree_dirs tree_files big_megabytes
    set many_trees {{100 1000 5}}
    if {[info exists env(BENCH_MILLION)] && $env(BENCH_MILLION) eq "1"} {
        lappend many_trees {1000 1000 3}
    }
}
set tree_label "[grouped [expr {$tree_dirs * $tree_files}]] x 4 KB"

# BENCH in the environment may name parts: startup, size, files, phases,
# many, big or shipped.
set parts {startup size files phases many big shipped}
if {[info exists env(BENCH)]} {
    set parts $env(BENCH)
}
if {"startup" in $parts} {
    bench_startup $startup_runs
    bench_startup_instructions
}
if {"size" in $parts} {
    bench_size
}
if {"shipped" in $parts && $shipped ne ""} {
    bench_shipped_startup $shipped_runs
}
if {"files" in $parts} {
    set dist [make_tree_distribution files $tree_dirs $tree_files 4096]
    bench_install "install $tree_label" $dist $dist/src $file_runs
    bench_memory $dist [expr {$tree_dirs * $tree_files}]
    bench_replace "replace $tree_label" $dist $dist/src $file_runs
    bench_redraw $dist
    bench_checks "[grouped [expr {$tree_dirs * $tree_files}]]-file" $dist $check_runs
}
if {"phases" in $parts} {
    set dist [make_tree_distribution files $tree_dirs $tree_files 4096]
    bench_phases "installing $tree_label" $dist $phase_runs 0
    bench_phases "replacing $tree_label" $dist $phase_runs 1
    bench_syscalls "installing $tree_label" $dist 0
    bench_syscalls "replacing $tree_label" $dist 1
}
if {"many" in $parts} {
    foreach many $many_trees {
        lassign $many dirs files runs
        set label "[grouped [expr {$dirs * $files}]] x 1 KB"
        set dist [make_tree_distribution many $dirs $files 1024]
        bench_install "install $label" $dist $dist/src $runs
        bench_memory $dist [expr {$dirs * $files}]
        bench_replace "replace $label" $dist $dist/src $runs
        file delete -force $dist
    }
}
if {"big" in $parts} {
    set dist [make_big_distribution big $big_megabytes]
    bench_install "install one $big_megabytes MB file" $dist $dist/src/big.bin $file_runs
    bench_replace "replace one $big_megabytes MB file" $dist $dist/src/big.bin $file_runs
}
file delete -force $work
exit
