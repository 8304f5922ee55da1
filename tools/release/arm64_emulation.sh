#!/usr/bin/env bash
# arm64_emulation.sh [COMMAND...]: runs COMMAND where arm64 (aarch64)
# programs run, as the arm64 Debian roots of the release need; without
# COMMAND, only says whether they can. On an arm64 machine they run as
# they are. Elsewhere they run through Debian's qemu-user-static,
# registered with the kernel's binfmt_misc as Debian's own
# qemu-aarch64.conf registers it at boot (flag F: the emulator is opened
# at once, so that it serves inside a chroot too), unless the machine has
# it registered already. binfmt_misc is then mounted in a mount namespace
# of COMMAND's own: the registration lasts while a mount of it does (the
# kernel keeps one for each user namespace), so while COMMAND runs, and
# runs beside others made so at the same time.
#
# Where arm64 programs cannot run, says why in one line and exits 125
# (with COMMAND: nothing of it runs); else exits with COMMAND's status.
set -euo pipefail
if [ "$(uname -m)" = aarch64 ]; then
  [ $# -eq 0 ] || exec "$@"
  exit 0
fi
conf=/usr/lib/binfmt.d/qemu-aarch64.conf
if [ ! -r "$conf" ]; then
  echo "no arm64 emulator: qemu-user-static is not installed (tools/packages.sh qemu-user-static)"
  exit 125
fi
if [ "$(id -u)" -ne 0 ]; then
  echo "no arm64 emulation: registering qemu-aarch64 with binfmt_misc needs root"
  exit 125
fi
[ $# -gt 0 ] || set -- true
exec unshare -m --propagation private bash -euc '
  conf=$1 dir=/proc/sys/fs/binfmt_misc
  shift
  [ -e $dir/register ] || mount -t binfmt_misc binfmt_misc $dir 2>/dev/null || {
    echo "no arm64 emulation: binfmt_misc cannot be mounted here"; exit 125; }
  entry=$dir/qemu-aarch64
  # Another run may register it at the same time: then this write fails.
  [ -e $entry ] || grep -v "^#" "$conf" >$dir/register 2>/dev/null || [ -e $entry ] || {
    echo "no arm64 emulation: binfmt_misc refused $conf"; exit 125; }
  grep -qx enabled $entry || { echo "no arm64 emulation: $entry is disabled"; exit 125; }
  grep -q "^flags:.*F" $entry || {
    echo "no arm64 emulation: $entry lacks flag F, so it does not serve in a chroot"; exit 125; }
  exec "$@"
' arm64_emulation "$conf" "$@"
