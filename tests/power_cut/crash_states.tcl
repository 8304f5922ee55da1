# crash_states.tcl --
#
# The states a disk can be left in by a power cut, from the recorder's
# log. A flush ends with every write before it on the disk; the writes
# issued since the last flush may reach it in any order, any of them or
# none. So the states are: at every flush, the image with all writes
# before it; and, between one flush and the next, the image at the
# first with some of the writes after it: prefixes of them, and seeded
# random subsets.

# write_windows records: the flushes of the log, and the writes (and
# zeroings) between them: a dict with flushes (the flush records'
# numbers, in order) and windows (one list of record numbers before each
# flush, and a last one after the last flush).
proc write_windows {records} {
    set flushes {}
    set windows {}
    set current {}
    foreach record $records {
        lassign $record number kind
        if {$kind eq "flush"} {
            lappend flushes $number
            lappend windows $current
            set current {}
        } else {
            lappend current $number
        }
    }
    lappend windows $current
    dict create flushes $flushes windows $windows
}

# random_subset writes: a random part of the list writes, neither empty
# nor all of it (writes holds at least two), in the list's order.
proc random_subset {writes} {
    while 1 {
        set chosen [lmap write $writes {
            if {rand() < 0.5} {set write} else continue
        }]
        if {[llength $chosen] > 0 && [llength $chosen] < [llength $writes]} {
            return $chosen
        }
    }
}

# crash_states records completed per_window seed: the states to check,
# each a dict: name; records, the records applied (crash_image build's
# numbers and ranges); after, 1 when a cut after the completion message
# can leave it. completed is the number of records logged when the
# completion message was on the screen: from the last flush before it
# on, every state can follow a cut after the message (what was written
# since that flush need not have reached the disk yet). per_window is
# how many states are made of each window's writes, half of them
# prefixes, half random subsets; seed seeds the subsets.
proc crash_states {records completed per_window seed} {
    set windows [write_windows $records]
    set flushes [dict get $windows flushes]
    # The flush from which on a state can follow the completion message.
    set from -1
    foreach flush $flushes {
        if {$flush < $completed} {
            incr from
        }
    }
    expr {srand($seed)}
    set states {}
    set seen {}
    # state name records after: adds a state unless one holds the same
    # writes (which then follows the completion message when either does).
    set add {{name records after} {
        upvar 1 states states seen seen
        if {[dict exists $seen $records]} {
            set at [dict get $seen $records]
            if {$after} {
                lset states $at [dict replace [lindex $states $at] after 1]
            }
            return
        }
        dict set seen $records [llength $states]
        lappend states [dict create name $name records $records after $after]
    }}
    apply $add "at the start" {} [expr {$from < 0}]
    set i 0
    foreach window [dict get $windows windows] {
        # The state at the flush before the window, whose writes follow.
        if {$i == 0} {
            set before {}
            set before_name "the start"
        } else {
            set flush [lindex $flushes [expr {$i - 1}]]
            set before [expr {$flush > 0 ? "0-[expr {$flush - 1}]" : ""}]
            set before_name "flush [expr {$i - 1}] (record $flush)"
        }
        set after [expr {$i - 1 >= $from}]
        # Of a single write, none or all are the flush states around it.
        if {[llength $window] >= 2} {
            for {set k 0} {$k < $per_window} {incr k} {
                if {$k % 2 == 0} {
                    set part [lrange $window 0 [expr {int(rand() * ([llength $window] - 1))}]]
                    set how "a prefix"
                } else {
                    set part [random_subset $window]
                    set how "a subset"
                }
                apply $add "$before_name + [llength $part] of the [llength $window]\
                    writes after it ($how)" [list {*}$before {*}$part] $after
            }
        }
        if {$i < [llength $flushes]} {
            set flush [lindex $flushes $i]
            apply $add "at flush $i (record $flush)" \
                [expr {$flush > 0 ? "0-[expr {$flush - 1}]" : ""}] [expr {$i >= $from}]
        } elseif {[llength $window] > 0} {
            apply $add "at the end (all [llength $records] records)" \
                "0-[expr {[llength $records] - 1}]" 1
        }
        incr i
    }
    return $states
}

# completed_records records position: the number of records that the
# log held whole at that position (its size in bytes, read when the
# completion message was on the screen).
proc completed_records {records position} {
    set count 0
    foreach record $records {
        if {[lindex $record 4] <= $position} {
            incr count
        }
    }
    return $count
}
