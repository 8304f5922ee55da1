# recording.tcl --
#
# The recorded installation: a disk made ready as a user's (the home
# directory with ~/.sdr, and, when replacing, the previous installation
# and an older plug-in), then the new distribution installed onto it by
# the installer, driven as a user drives it, while the recorder logs
# every write and flush, from the clean starting image until the disk
# is unmounted. The disk's layout is verdict.tcl's.

# prepare_disk fs replacing image references: a new image with the file
# system fs, holding the home directory with ~/.sdr but no
# ~/.RTPdefaults, and, when replacing, a copy of the installation
# references(old) at the path and the older plug-in (home_files'
# old_plugin); unmounted, so clean and on the disk.
proc prepare_disk {fs replacing image references home_files} {
    lassign [dict get $::file_systems $fs] size mkfs
    make_image $size $mkfs $image
    set mounted [file rootname $image].prepare
    set failed [mount_image $image $mounted]
    if {$failed ne ""} {
        error "cannot mount a new $fs: $failed"
    }
    try {
        file mkdir $mounted/apps $mounted/$::home_dir/.sdr $mounted/other
        if {$replacing} {
            exec cp -a [dict get $references old] $mounted/apps/$::path_name
            file mkdir $mounted/$::home_dir/.sdr/plugins
            write_file $mounted/$::home_dir/.sdr/plugins/$::plugin_name \
                [dict get $home_files old_plugin]
        }
    } finally {
        unmount $mounted
    }
}

# record_installation fs base dist work: installs dist onto a copy of
# the image base served by the recorder, as a user does, and goes on
# until the disk is unmounted: the installer is left, another program
# saves a file (with fsync: on xfs that writes the log, which holds
# everything done before it), and the machine idles for two seconds,
# during which the periodic commits come. Returns a dict: log (the
# recorder's) and position (the log's size while the completion message
# was on the screen).
proc record_installation {fs base dist work} {
    set image $work/recorded.img
    # A copy: no records applied.
    build_state $base /dev/null $image {}
    set log $work/writes.log
    set served $work/served
    set mounted $work/recorded
    set recorder [recorder_start $image $log $served]
    try {
        set failed [mount_image $served/disk $mounted [lindex [dict get $::file_systems $fs] 2]]
        if {$failed ne ""} {
            error "cannot mount the recorded disk: $failed"
        }
        try {
            set boxes [install_as_user $dist $mounted/$::home_dir $mounted/apps/$::path_name {
                set position [file size $log]
            }]
            if {![string match "$::success_start*" [lindex $boxes end]]} {
                error "the recorded installation failed: $boxes"
            }
            leave_installer
            exec sh -c {echo "a note" > "$0" && sync "$0"} $mounted/other/notes
            after 2000
        } finally {
            stop_setup
            unmount $mounted
        }
    } finally {
        recorder_stop $recorder $served
    }
    dict create log $log position $position
}
