# verdict.tcl --
#
# What a mounted state of the recorded disk holds, said in words, and
# what in it breaks setup's promise: at every moment a whole
# installation at the path (the previous one or the new one; before a
# first installation, none), the user's files in the home old, new or
# absent but never cut short, and once the completion message was shown
# the new installation and both home files new. The disk's layout:
# apps/vemo is the installation path, home/ada the home directory (with
# ~/.sdr), other/ another program's files.

set path_name vemo
set home_dir home/ada
set plugin_name sdr2.plugin.S22.whiteboard.udp.vemo.vemo
set success_start "Installation of the vemo has been successfully completed."
# Setup's marks, which a comparison with a reference installation leaves
# out at a tree's top level (a tree beside the path carries one).
set mark_names {.setup-tree .setup-tree-new}

# disk_items root dirs: every entry below the directories dirs of root,
# as a dict: its path (relative to root) and "type mode checksum" (the
# checksum for files only).
proc disk_items {root dirs} {
    set listing [exec sh -c {cd "$0" && find "$@" -mindepth 1 -printf '%y %m %p\n' &&
        find "$@" -type f -exec md5sum {} +} $root {*}$dirs]
    set items [dict create]
    set sums [dict create]
    foreach line [split $listing \n] {
        if {[regexp {^([a-z]) (\d+) (.*)$} $line -> type mode path]} {
            dict set items $path [list $type $mode]
        } elseif {[regexp {^([0-9a-f]{32})  (.*)$} $line -> sum path]} {
            dict set sums $path $sum
        }
    }
    dict for {path sum} $sums {
        dict lappend items $path $sum
    }
    return $items
}

# subtree items prefix: the items below prefix/, their paths relative to
# it; marks at its top level left out when without_marks.
proc subtree {items prefix {without_marks 1}} {
    set below [dict create]
    dict for {path item} $items {
        if {[string match $prefix/* $path]} {
            set relative [string range $path [string length $prefix/] end]
            if {!$without_marks || $relative ni $::mark_names} {
                dict set below $relative $item
            }
        }
    }
    return $below
}

# same_items a b: 1 when the two dicts of items are equal.
proc same_items {a b} {
    expr {[lsort -stride 2 -index 0 $a] eq [lsort -stride 2 -index 0 $b]}
}

# file_state path old new: what the file path holds: absent, old, new,
# empty, zero-filled, short (a beginning of old or new) or other.
proc file_state {path old new} {
    if {![file exists $path]} {
        return absent
    }
    if {[file type $path] ne "file"} {
        return "a [file type $path]"
    }
    set f [open $path rb]
    set bytes [read $f]
    close $f
    set size [string length $bytes]
    foreach {which text} [list new $new old $old] {
        if {$text ne "" && $bytes eq $text} {
            return $which
        }
    }
    if {$size == 0} {
        return empty
    }
    if {[string trim $bytes \0] eq ""} {
        return "zero-filled ($size bytes)"
    }
    foreach text [list $new $old] {
        if {$text ne "" && [string first $bytes $text] == 0} {
            return "short ($size bytes)"
        }
    }
    return "other ($size bytes)"
}

# mark_role path: the role that the mark file path gives (its second
# line), or what it is where it gives none.
proc mark_role {path} {
    if {[catch {read_file $path} text]} {
        return unreadable
    }
    set role [lindex [split $text \n] 1]
    expr {$role ne "" ? $role : [string length $text] == 0 ? "empty" : "no role"}
}

# tree_state root items entry references: what the entry apps/entry of
# the disk at root holds: "whole new", "whole old" or what is in it,
# with its marks' roles.
proc tree_state {root items entry references} {
    lassign [dict get $items apps/$entry] type
    if {$type ne "d"} {
        return "not a directory ($type)"
    }
    set found "holds {[lsort [dict keys [subtree $items apps/$entry 0]]]}"
    foreach which {new old} {
        if {[dict exists $references $which]
                && [same_items [subtree $items apps/$entry] [dict get $references $which]]} {
            set found "whole $which"
        }
    }
    foreach mark $::mark_names {
        if {[dict exists $items apps/$entry/$mark]} {
            append found ", $mark: [mark_role $root/apps/$entry/$mark]"
        }
    }
    return $found
}

# look_at root expected: what the mounted disk at root holds, as a dict:
# path (what is at the installation path, as tree_state says, or
# absent), beside (a dict: every other entry of apps/ and what it
# holds), rtp and plugin (file_state of the home files), home_left
# (entries of the home and of ~/.sdr/plugins other than .sdr, the two
# files and the plug-in's directory). expected is a dict: references,
# the items of the whole installations (new, and old when there is one);
# home_files, the texts of ~/.RTPdefaults (rtp) and of the plug-ins
# (plugin, old_plugin).
proc look_at {root expected} {
    set references [dict get $expected references]
    set home_files [dict get $expected home_files]
    set items [disk_items $root [list apps [lindex [file split $::home_dir] 0]]]
    set beside [dict create]
    set path absent
    foreach entry [lsort [lmap {item value} $items {
        if {[regexp {^apps/([^/]+)$} $item -> entry]} {set entry} else continue
    }]] {
        set what [tree_state $root $items $entry $references]
        if {$entry eq $::path_name} {
            set path $what
        } else {
            dict set beside $entry $what
        }
    }
    set home $::home_dir
    set home_left {}
    dict for {item value} $items {
        set relative [string range $item [string length $home/] end]
        if {[string match $home/* $item]
                && $relative ni [list .sdr .sdr/plugins .sdr/plugins/$::plugin_name .RTPdefaults]
                && ([string first / $relative] < 0 || [string match .sdr/plugins/* $relative])} {
            lappend home_left $relative
        }
    }
    dict create path $path beside $beside home_left $home_left \
        rtp [file_state $root/$home/.RTPdefaults {} [dict get $home_files rtp]] \
        plugin [file_state $root/$home/.sdr/plugins/$::plugin_name \
            [dict get $home_files old_plugin] [dict get $home_files plugin]]
}

# describe found: the dict that look_at returned, in words.
proc describe {found} {
    set words "the path: [dict get $found path]"
    dict for {entry what} [dict get $found beside] {
        append words "; $entry: $what"
    }
    append words "; ~/.RTPdefaults [dict get $found rtp]; the plug-in [dict get $found plugin]"
    if {[llength [dict get $found home_left]] > 0} {
        append words "; in the home: [dict get $found home_left]"
    }
    return $words
}

# state_faults found replacing after: what in the state (look_at's dict)
# breaks the promise, as a list of sentences; replacing: the disk held a
# previous installation; after: a cut after the completion message can
# leave the state.
proc state_faults {found replacing after} {
    set faults {}
    set path [dict get $found path]
    set whole_at_path [expr {[string match "whole new*" $path]
        || ($replacing ? [string match "whole old*" $path] : $path eq "absent")}]
    set whole_beside [lmap {entry what} [dict get $found beside] {
        if {[string match "whole *" $what]} {set entry} else continue
    }]
    if {!$whole_at_path} {
        lappend faults [expr {[llength $whole_beside] > 0
            ? "no whole installation at the path" : "no whole installation"}]
    } elseif {$after && ![string match "whole new*" $path]} {
        lappend faults "the path: $path after the completion message"
    }
    foreach {file label allowed} [list rtp ~/.RTPdefaults {absent new} \
            plugin "the plug-in" [expr {$replacing ? {absent old new} : {absent new}}]] {
        set what [dict get $found $file]
        if {$what ni $allowed} {
            lappend faults "$label $what"
        } elseif {$after && $what ne "new"} {
            lappend faults "$label $what after the completion message"
        }
    }
    return $faults
}

# unsettled found: 1 when the state (look_at's dict) leaves the next run
# something to put right: anything beside the path, a mark at it, or
# more than the user's files in the home.
proc unsettled {found} {
    expr {[dict size [dict get $found beside]] > 0 || [string match *.setup-tree* [dict get $found path]]
        || [llength [dict get $found home_left]] > 0}
}

# rerun_faults found message: what the next run, which showed the
# completion message message, left wrong (look_at's dict after it).
proc rerun_faults {found message} {
    set faults {}
    if {![string match "$::success_start*" $message]} {
        lappend faults "it said: [lindex [split $message \n] 0]"
    }
    if {![string match "whole new*" [dict get $found path]]} {
        lappend faults "the path: [dict get $found path]"
    }
    if {[dict size [dict get $found beside]] > 0} {
        lappend faults "left beside the path: [dict keys [dict get $found beside]]"
    }
    if {[llength [dict get $found home_left]] > 0} {
        lappend faults "left in the home: [dict get $found home_left]"
    }
    if {[dict get $found plugin] ne "new"} {
        lappend faults "the plug-in [dict get $found plugin]"
    }
    return $faults
}
