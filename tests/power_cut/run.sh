#!/usr/bin/env bash
# run.sh WITH-XVFB TEST-FILE [OPTION...]: runs the power-cut test, wish
# TEST-FILE with tcltest's OPTIONs on an X server of its own (WITH-XVFB),
# in a mount namespace of its own: whatever it mounts goes when it ends,
# however it ends. Exits 77 (a skip) and says why when the machine
# cannot run it: it needs root, FUSE, loop devices and the three file
# systems' tools.
set -u
with_xvfb=$1
test_file=$2
shift 2

skip() {
  echo "power_cut: skipped: $*"
  exit 77
}
[ "$(id -u)" -eq 0 ] || skip "needs root (loop devices, mounts)"
[ -c /dev/fuse ] || skip "no /dev/fuse"
[ -c /dev/loop-control ] || skip "no loop devices (/dev/loop-control)"
for tool in mkfs.ext4 mkfs.xfs mkfs.btrfs fusermount3 losetup unshare wish; do
  command -v "$tool" >/dev/null || skip "no $tool (tools/packages.sh --test installs it)"
done
for fs in ext4 xfs btrfs; do
  grep -qw "$fs" /proc/filesystems || modprobe "$fs" 2>/dev/null ||
    skip "the kernel has no $fs"
done
unshare -m --propagation private true 2>/dev/null || skip "cannot make a mount namespace"

exec "$with_xvfb" unshare -m --propagation private wish "$test_file" "$@"
