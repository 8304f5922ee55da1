# state_checks.tcl --
#
# Each crash state (crash_states.tcl) made into an image, mounted on a
# fresh loop device as after a reboot and looked at (verdict.tcl); then
# the installer run again on a sample of the states. expected, given to
# each, is a dict: references (the items of the whole installations) and
# home_files (the texts of the home files), as verdict.tcl's look_at
# takes them.

# check_states base log states replacing expected work: mounts each state
# and looks at it. Returns a dict: failed (a line for each state that
# breaks the promise) and situations (a dict: the description of what a
# state holds, and a dict of the states that hold it and whether that
# leaves the next run something to put right).
proc check_states {base log states replacing expected work} {
    set failed {}
    set situations [dict create]
    set image $work/state.img
    set mounted $work/state
    foreach state $states {
        set name [dict get $state name]
        build_state $base $log $image [dict get $state records]
        set problem [mount_image $image $mounted]
        if {$problem eq ""} {
            try {
                if {[catch {look_at $mounted $expected} found]} {
                    set problem "cannot be read: $found"
                }
            } finally {
                unmount $mounted
            }
        } else {
            set problem "does not mount: $problem"
        }
        file delete $image
        if {$problem ne ""} {
            lappend failed "$name: $problem"
            continue
        }
        set faults [state_faults $found $replacing [dict get $state after]]
        if {[llength $faults] > 0} {
            lappend failed "$name[expr {[dict get $state after]
                ? " (a cut after the completion message)" : ""}]: [join $faults {; }];\
                found [describe $found]"
        }
        set situation [describe $found]
        set alike {}
        if {[dict exists $situations $situation]} {
            set alike [dict get $situations $situation states]
        }
        dict set situations $situation \
            [dict create states [list {*}$alike $state] unsettled [unsettled $found]]
    }
    dict create failed $failed situations $situations
}

# rerun_sample situations count: at most count states to run the
# installer again on, one for each situation (states that hold the same
# are put right alike): first those that leave the next run something to
# put right, then the others; the order within each, and the state for
# each situation, chosen at random (seeded).
proc rerun_sample {situations count} {
    set ranked [lmap {situation about} $situations {
        list [expr {![dict get $about unsettled]}] [expr {rand()}] $situation
    }]
    set sample {}
    foreach ranking [lrange [lsort -index 0 [lsort -real -index 1 $ranked]] 0 [expr {$count - 1}]] {
        set states [dict get $situations [lindex $ranking 2] states]
        lappend sample [lindex $states [expr {int(rand() * [llength $states])}]]
    }
    return $sample
}

# rerun base log state dist expected work: runs the installer again, on
# the mounted state, installing dist through its windows; returns a line
# saying what it left wrong, else "".
proc rerun {base log state dist expected work} {
    set image $work/rerun.img
    set mounted $work/rerun
    build_state $base $log $image [dict get $state records]
    set problem [mount_image $image $mounted]
    if {$problem ne ""} {
        file delete $image
        return "[dict get $state name]: does not mount: $problem"
    }
    try {
        set before [look_at $mounted $expected]
        if {[catch {install_as_user $dist $mounted/$::home_dir $mounted/apps/$::path_name} boxes]} {
            set faults [list "the run did not end ($boxes): exit status [wait_exit 2000],\
                [string trim [app_stderr]]"]
        } else {
            stop_setup
            set faults [rerun_faults [look_at $mounted $expected] [lindex $boxes end]]
        }
    } finally {
        stop_setup
        unmount $mounted
        file delete $image
    }
    if {[llength $faults] == 0} {
        return ""
    }
    return "[dict get $state name], run again: [join $faults {; }]; before it: [describe $before]"
}
