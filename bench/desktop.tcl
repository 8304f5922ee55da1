# desktop.tcl --
#
# The shipped binary's first start on a desktop with many fonts, against
# that desktop's own Tk. For each of Debian 11 (fontconfig 2.13, whose
# font cache the linked fontconfig cannot read) and Debian 13 (fontconfig
# 2.15), a cached root with fontconfig, wish8.6 and a desktop's large
# font set (tools/release/desktop_root.sh --all-fonts); in it, as the
# unprivileged user 65534 with a new, empty home each time, in the sample
# distribution, on this Xvfb: the time to the mapped window of
#   - the shipped binary's first start (new home),
#   - its later starts (a home kept from its earlier starts),
#   - wish8.6 evaluating the same setup script (new home),
# as medians of alternating runs (5, or RUNS in the environment) with
# ratios against wish8.6, and the bytes each first start leaves in the
# home. Run by bench/run.sh as root:
#
#	wish desktop.tcl BUILD-DIR SOURCE-DIR SHIPPED-BINARY
#
# BENCH_SMOKE=1 in the environment: one run of each on Debian 11 only,
# in the root with the tests' smaller font set, to show that the
# benchmark still runs (bench/smoke.sh); its figures mean nothing.

wm withdraw .
lassign $argv build source shipped
set wait_map [file join $build bench wait_map]
set run_as_user [file join $source tools release run_as_user.sh]
set work [file join $build bench-desktop]
set smoke [expr {[info exists env(BENCH_SMOKE)] && $env(BENCH_SMOKE) eq "1"}]
set runs [expr {$smoke ? 1 : 5}]
if {[info exists env(RUNS)]} {
    set runs $env(RUNS)
}
# The font set of the roots (desktop_root.sh): a desktop's whole set, or
# the tests' smaller one (the root the shipped binary's tests use).
set font_set [expr {$smoke ? {} : {--all-fonts}}]
file delete -force $work
file mkdir $work

proc median {values} {
    lindex [lsort -real $values] [expr {[llength $values] / 2}]
}

proc write_file {path text} {
    set f [open $path w]
    puts -nonewline $f $text
    close $f
}

# after_ms ms: waits, serving events.
proc after_ms {ms} {
    after $ms {set ::tick 1}
    vwait ::tick
}

# The distribution as the root sees it in /opt/vemo-dist: the sample
# with the shipped binary, and what the wish peer evaluates (the setup
# script, bench/wish_setup.tcl and the logo as an XBM file).
proc make_distribution {} {
    set dist [file join $::work dist]
    file copy [file join $::source sample] $dist
    file copy $::shipped $dist/setup
    file copy [file join $::source bench wish_setup.tcl] $dist
    file copy [file join $::source scripts setupproc.tcl] $dist
    set f [open [file join $::source shell start logo.cc]]
    set bits [regexp -all -inline {0x[0-9a-f]{2}} [read $f]]
    close $f
    write_file $dist/logo.xbm "#define logo_width 75\n#define logo_height 46\nstatic unsigned char logo_bits\[\] = {\n[join $bits ,]};\n"
    return $dist
}

# new_home: an empty directory owned by the user 65534.
proc new_home {} {
    set home [file join $::work home[incr ::homes]]
    file mkdir $home
    exec chown 65534:65534 $home
    return $home
}

# home_bytes home: the bytes of all files below home.
proc home_bytes {home} {
    set bytes 0
    foreach size [exec find $home -type f -printf {%s }] {
        incr bytes $size
    }
    return $bytes
}

# alive pid: whether process pid runs (not ended, nor an unreaped zombie).
proc alive {pid} {
    expr {![catch {exec ps -o stat= -p $pid} stat] && ![string match Z* $stat]}
}

# run_in_root root home app command...: starts command in root as the
# user 65534 (tools/release/run_as_user.sh) with home as its home; once
# its first window is mapped, ends the Tk application app and waits for
# the process. Returns the milliseconds to the mapped window.
proc run_in_root {root home app args} {
    set watch [open |[list $::wait_map] r]
    gets $watch
    set start [clock microseconds]
    set pid [exec $::run_as_user $root $home $::dist {*}$args 2>@ stderr &]
    # wait_map stamps the time itself: reading it late costs nothing.
    fconfigure $watch -blocking 0
    while {[gets $watch mapped] < 0} {
        if {![alive $pid]} {
            error "[lindex $args 0] ended before it showed a window"
        }
        after_ms 5
    }
    close $watch
    # Asynchronously: a program that exits never answers, and a send
    # would wait 2 s for it.
    while {[catch {send -async $app exit}] && [alive $pid]} {
        after_ms 10
    }
    while {[alive $pid]} {
        after_ms 10
    }
    expr {($mapped - $start) / 1000.0}
}

# bench_desktop suite: the figures of one desktop root.
proc bench_desktop {suite} {
    set root [exec [file join $::source tools release desktop_root.sh] $suite {*}$::font_set 2>@ stderr]
    set fonts [llength [split [exec find $root/usr/share/fonts -type f \
        ( -name *.ttf -o -name *.ttc -o -name *.otf -o -name *.pfb -o -name *.t1 ) ] \n]]
    set fontconfig [exec dpkg-query --admindir=$root/var/lib/dpkg -W -f {${Version}} libfontconfig1]
    set kept [new_home]
    run_in_root $root $kept tk ./setup
    foreach name {first later wish} {
        set times($name) {}
        set bytes($name) {}
    }
    set order {first tk ./setup later tk ./setup
        wish wish_setup.tcl {wish8.6 wish_setup.tcl setupproc.tcl logo.xbm}}
    for {set i 0} {$i < $::runs} {incr i} {
        # Each round starts with the next one: a start right after wish8.6
        # ended was seen to take longer, whichever program it was.
        set round [concat [lrange $order [expr {3 * ($i % 3)}] end] \
            [lrange $order 0 [expr {3 * ($i % 3) - 1}]]]
        foreach {name app command} $round {
            set home [expr {$name eq "later" ? $kept : [new_home]}]
            lappend times($name) [run_in_root $root $home $app {*}$command]
            if {$name ne "later"} {
                lappend bytes($name) [home_bytes $home]
                file delete -force $home
            }
        }
    }
    set w [median $times(wish)]
    puts "desktop $suite (fontconfig $fontconfig, $fonts font files), user 65534, median of $::runs alternating runs:"
    foreach {name label} {first "shipped, first start:" later "shipped, later starts:" wish "wish8.6, first start:"} {
        set t [median $times($name)]
        puts [format "  %-24s %7.1f ms, ratio to wish8.6 %.2f" $label $t [expr {$t / $w}]]
    }
    puts "  bytes left in the new home: shipped [join [lsort -unique $bytes(first)] /], wish8.6 [join [lsort -unique $bytes(wish)] /]"
}

# DESKTOPS in the environment may name the suites to measure.
set suites [expr {$smoke ? {bullseye} : {bullseye trixie}}]
if {[info exists env(DESKTOPS)]} {
    set suites $env(DESKTOPS)
}
set dist [make_distribution]
foreach suite $suites {
    bench_desktop $suite
}
file delete -force $work
exit
