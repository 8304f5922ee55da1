# disks.tcl --
#
# The power-cut test's disks: images with a file system, loop mounts of
# them, and the recorder (block_recorder) that serves an image to a loop
# device and logs every write and flush. Everything runs in the test's
# own mount namespace (run.sh): what a test that ends abruptly leaves
# mounted goes with it, and a loop device made by mount -o loop detaches
# itself once unmounted.

set recorder_program $env(BLOCK_RECORDER)
set crash_image_program $env(CRASH_IMAGE)

# The file systems recorded: for each, the image's size (xfs needs 300 MB,
# btrfs some 110 MB; the images are sparse), mkfs's command and the
# options of the recorded mount. A periodic commit every second (where
# the file system lets it be set) brings into the recording the commits
# that a user's longer session sees: those that find a file created and
# its data not yet written.
set file_systems {
    ext4 {64M {mkfs.ext4 -q -F} commit=1}
    xfs {300M {mkfs.xfs -q -f} {}}
    btrfs {128M {mkfs.btrfs -q -f} commit=1}
}

# make_image size mkfs image: a new image file of that size with an empty
# file system on it, made by the command mkfs.
proc make_image {size mkfs image} {
    exec truncate -s $size $image
    exec {*}$mkfs $image 2>@1
}

# mount_image image dir ?options?: mounts the image at dir on a new loop
# device, as a machine mounts its disk after a reboot (the journal or log
# replayed), with the mount options given; returns "" or what mount
# said.
proc mount_image {image dir {options {}}} {
    file mkdir $dir
    if {[catch {exec mount -o [join [list loop {*}$options] ,] $image $dir 2>@1} message]} {
        return [string trim $message]
    }
    return ""
}

# unmount dir: unmounts the file system at dir (its loop device goes with
# it), waiting a moment while the kernel still holds it.
proc unmount {dir} {
    for {set i 0} {$i < 50} {incr i} {
        if {![catch {exec umount $dir 2>@1} message]} {
            return
        }
        if {[string match "*not mounted*" $message]} {
            return
        }
        after 100
    }
    error "cannot unmount $dir: $message"
}

# recorder_start image log dir: serves image as dir/disk through the
# recorder, which logs into log; returns the recorder's pid.
proc recorder_start {image log dir} {
    file mkdir $dir
    set pid [exec $::recorder_program $image $log $dir 2>@ stderr &]
    if {![wait_for {[file exists $dir/disk]} 10000]} {
        catch {exec kill $pid}
        error "the recorder did not serve $dir/disk"
    }
    return $pid
}

# recorder_stop pid dir: ends the recorder pid serving dir, once the loop
# device over its file has gone, and waits until it has ended.
proc recorder_stop {pid dir} {
    wait_for {[catch {exec losetup -j $dir/disk} loops] || $loops eq ""} 10000
    catch {exec fusermount3 -u $dir}
    if {![wait_for {![process_alive $pid]} 10000]} {
        catch {exec kill -9 $pid}
    }
}

# process_alive pid: 1 while the process runs (a zombie has ended).
proc process_alive {pid} {
    if {[catch {read_file /proc/$pid/stat} stat]} {
        return 0
    }
    expr {[lindex [regsub {^.*\) } $stat {}] 0] ne "Z"}
}

# log_records log: the records of the recorder's log, as crash_image
# index prints them: a list of {number kind offset length end}.
proc log_records {log} {
    split [string trim [exec $::crash_image_program index $log]] \n
}

# build_state base log image records: image is base with the records
# (crash_image build's numbers and ranges) applied.
proc build_state {base log image records} {
    exec $::crash_image_program build $base $log $image {*}$records
}

# unmount_below dir: unmounts whatever is still mounted at or below dir,
# the deepest first (what a check stopped halfway left), without waiting
# for it to be let go.
proc unmount_below {dir} {
    set points {}
    foreach line [split [read_file /proc/self/mountinfo] \n] {
        set point [lindex [split $line " "] 4]
        if {$point eq $dir || [string match $dir/* $point]} {
            lappend points $point
        }
    }
    foreach point [lsort -decreasing $points] {
        catch {exec umount -l $point}
    }
}
