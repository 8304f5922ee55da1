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
# 2. Installing, from the Install command to the completion message
#    (the data synced to the disk included): 10,000 files of 4 KB in 100
#    directories, and one 512 MB file; against cp -a of the same tree into
#    a fresh directory, and against cp -a followed by a sync.
#    Replacing an installation of the same data, from the Install command
#    to the completion message (the question answered at once, the
#    previous installation deleted): against cp -a followed by a sync, and
#    against rm -rf of the previous copy, then cp -a and a sync.
# 3. What the checks before replacing an existing installation cost, on
#    an installation of those 10,000 files, against the overwrite itself.
# 4. The size of the stripped binary.
# 5. With the shipped binary (tools/release.sh): its start-up and peak
#    memory against wish, in a first start on a home without a font cache
#    on a system whose font cache is hidden (fontconfig writes one into
#    the home) and in later starts; its size. bench/desktop.tcl measures
#    it on desktops whose font cache is in place.

wm withdraw .
lassign $argv build source shipped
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

# The logo as an XBM file, for the wish peer.
proc logo_xbm {} {
    set f [open [file join $::source shell logo.cc]]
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
    while {[catch {send $app exit}] && ![file exists $report]} {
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

# start_installer dist home: starts setup in the distribution dist with
# the home directory home and waits until its window is mapped.
proc start_installer {dist home} {
    cd $dist
    exec env HOME=$home $::setup &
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
    catch {send tk exit}
    if {![string match "Installation of the vemo has been successfully completed.*" $message]} {
        error "installation failed: $message"
    }
    file delete -force $home
    return $seconds
}

# cp_run source ?sync?: seconds that cp -a takes to copy source into a
# fresh directory; with sync 1, and to write it to the disk after
# (sync -f: one syncfs, as setup does before it puts the new installation
# in place).
proc cp_run {source {sync 0}} {
    set target [file join $::work cp-target]
    file delete -force $target
    exec sync
    set start [clock microseconds]
    exec cp -a $source $target
    if {$sync} {
        exec sync -f $target
    }
    set seconds [expr {([clock microseconds] - $start) / 1e6}]
    file delete -force $target
    return $seconds
}

# replace_run dist home: seconds from the Install command to the completion
# message of setup replacing the installation in home (made by an earlier
# run), the question answered at once.
proc replace_run {dist home} {
    start_installer $dist $home
    set start [clock microseconds]
    send tk {after 0 {Install .1.4.t}}
    set question [wait_box]
    send tk {after 0 {.__tk__messagebox.ok invoke}}
    while {[set message [wait_box]] eq $question} {
        after_ms 1
    }
    set seconds [expr {([clock microseconds] - $start) / 1e6}]
    catch {send tk exit}
    if {![string match "Installation of the vemo has been successfully completed.*" $message]} {
        error "replacing failed: $message"
    }
    return $seconds
}

# cp_replace_run source: seconds that rm -rf of an earlier copy of source,
# then cp -a of source in its place and a sync take.
proc cp_replace_run {source} {
    set target [file join $::work cp-target]
    file delete -force $target
    exec cp -a $source $target
    exec sync
    set start [clock microseconds]
    exec rm -rf $target
    exec cp -a $source $target
    exec sync -f $target
    set seconds [expr {([clock microseconds] - $start) / 1e6}]
    file delete -force $target
    return $seconds
}

# bench_replace label dist copied runs: setup replacing an installation of
# dist with dist against cp -a of the copied tree followed by a sync, and
# against rm -rf of an earlier copy, cp -a and a sync.
proc bench_replace {label dist copied runs} {
    set home [file join $::work replace-home]
    file delete -force $home
    file mkdir $home
    write_file $home/.RTPdefaults "*rtpName: bench\n"
    # The first installation, not measured.
    start_installer $dist $home
    send tk {after 0 {Install .1.4.t}}
    wait_box
    catch {send tk exit}
    set setup_times {}
    set cp_sync_times {}
    set rm_cp_sync_times {}
    for {set i 0} {$i < $runs} {incr i} {
        exec sync
        lappend setup_times [replace_run $dist $home]
        lappend cp_sync_times [cp_run $copied 1]
        lappend rm_cp_sync_times [cp_replace_run $copied]
    }
    file delete -force $home
    set s [median $setup_times]
    set cs [median $cp_sync_times]
    set rcs [median $rm_cp_sync_times]
    puts [format "%-27s setup %.2f s, cp -a + sync %.2f s, ratio %.2f (goal <= 1.25; %d runs)" \
        $label: $s $cs [expr {$s / $cs}] $runs]
    puts [format "%-27s rm -rf + cp -a + sync %.2f s, ratio %.2f" \
        "" $rcs [expr {$s / $rcs}]]
}

# bench_install label dist copied runs: setup installing dist (its data
# synced to the disk before it is put in place) against cp -a of the
# copied tree, and against cp -a followed by a sync of the same data,
# whose difference is what the sync itself costs.
proc bench_install {label dist copied runs} {
    set setup_times {}
    set cp_times {}
    set cp_sync_times {}
    for {set i 0} {$i < $runs} {incr i} {
        exec sync
        lappend setup_times [install_run $dist]
        lappend cp_times [cp_run $copied]
        lappend cp_sync_times [cp_run $copied 1]
    }
    set s [median $setup_times]
    set c [median $cp_times]
    set cs [median $cp_sync_times]
    puts [format "%-27s setup %.2f s, cp -a %.2f s, ratio %.2f (goal <= 1.25; %d runs)" \
        $label: $s $c [expr {$s / $c}] $runs]
    puts [format "%-27s cp -a + sync %.2f s, ratio %.2f; the sync alone %.2f s" \
        "" $cs [expr {$s / $cs}] [expr {$cs - $c}]]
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

# bench_checks dist runs: installs dist once, then, in as many fresh
# installers, times the checks that come before the question on that
# existing installation (protectedReason, 5 times each) and the whole
# overwrite that follows, from the Install command to the completion
# message, with the question answered at once.
proc bench_checks {dist runs} {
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
        catch {send tk exit}
        if {![string match "Installation of the vemo has been successfully completed.*" $message]} {
            error "installation failed: $message"
        }
    }
    file delete -force $home
    set c [median $checks]
    set o [median $overwrites]
    puts [format "checks before overwriting:   %.1f ms on a 10,000-file installation;\
        the overwrite %.2f s, checks %.1f %% of it (%d runs)" $c $o [expr {$c / 10.0 / $o}] $runs]
}

proc bench_size {} {
    set stripped [file join $::work setup.stripped]
    exec strip -o $stripped $::setup
    puts [format "binary size, stripped:     %.2f MB (goal < 5 MB)" \
        [expr {[file size $stripped] / 1048576.0}]]
}

# BENCH in the environment may name a part: startup, size, files, big or
# shipped.
set parts {startup size files big shipped}
if {[info exists env(BENCH)]} {
    set parts $env(BENCH)
}
if {"startup" in $parts} {
    bench_startup 21
    bench_startup_instructions
}
if {"size" in $parts} {
    bench_size
}
if {"shipped" in $parts && $shipped ne ""} {
    bench_shipped_startup 11
}
if {"files" in $parts} {
    set dist [make_tree_distribution files 100 100 4096]
    bench_install "install 10,000 x 4 KB" $dist $dist/src 9
    bench_replace "replace 10,000 x 4 KB" $dist $dist/src 9
    bench_redraw $dist
    bench_checks $dist 5
}
if {"big" in $parts} {
    set dist [make_big_distribution big 512]
    bench_install "install one 512 MB file" $dist $dist/src/big.bin 9
    bench_replace "replace one 512 MB file" $dist $dist/src/big.bin 9
}
file delete -force $work
exit
