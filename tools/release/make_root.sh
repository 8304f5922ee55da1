#!/usr/bin/env bash
# make_root.sh NAME SUITE [--arch ARCH] [--setup SCRIPT] [PACKAGE...]:
# prints the path of a minimal root (debootstrap --variant=minbase) of
# Debian SUITE that holds PACKAGES, from the mirror this machine uses, for
# the machine's own architecture or ARCH (arm64 only, made under
# arm64_emulation.sh where this machine is another); SCRIPT, if given, is
# run with the new root's path to finish it. Roots are cached under
# $SETUP_RELEASE_CACHE (default /var/cache/setup-release), keyed by what
# they hold, and made only when missing; a root is made beside its final
# place and moved there once complete, under a lock, so an interrupted or
# concurrent run never leaves a half-made root behind.
#
# Each root has a lock file beside it, ROOT.lock: held exclusively while
# the root is made or deleted, and shared while it is used (in_root.sh
# holds it for the command it runs; copy a root under it: flock -s). Roots
# of this name made for other contents (by another checkout, say) are out
# of date: they are deleted, each under its lock taken exclusively without
# waiting, so never while they are made or used, and only when no run has
# asked for them for a day (a run holds no lock between two uses).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
name=$1 suite=$2
shift 2
arch=""
if [ "${1:-}" = --arch ]; then
  arch=$2
  shift 2
fi
setup=""
if [ "${1:-}" = --setup ]; then
  setup=$2
  shift 2
fi
cache=${SETUP_RELEASE_CACHE:-/var/cache/setup-release}
key=$( (printf '%s\n' "$suite" ${arch:+"--arch=$arch"} "$@"; [ -z "$setup" ] || cat "$setup") |
  sha1sum | cut -c1-12)
emulation=()
case $arch in
  "") ;;
  arm64) emulation=("$here/arm64_emulation.sh") ;;
  *) echo "make_root.sh: no roots of architecture $arch" >&2; exit 2 ;;
esac
# Roots of another architecture are roots of another name.
[ -z "$arch" ] || name=$name-$arch
root=$cache/roots/$name-$suite-$key
mkdir -p "$cache/roots"

exec 9>"$root.lock"
flock 9
if [ ! -e "$root/.complete" ]; then
  command -v debootstrap >/dev/null || "$here/../packages.sh" debootstrap
  # A debootstrap killed outright leaves the /proc and /sys it mounted in
  # the half-made root, which rm cannot delete: unmount them first.
  findmnt -rn -o TARGET | awk -v new="$root.new/" 'index($0, new) == 1' | sort -r |
    xargs -r umount -l
  rm -rf "$root" "$root.new"
  include=$(IFS=,; echo "$*")
  echo "Making a $suite root with: ${include:-nothing more} (in $root)" >&2
  # Packages downloaded once serve the next root of this name (one
  # directory for each name, so that roots made at once share none).
  mkdir -p "$cache/debs/$name-$suite"
  "${emulation[@]}" debootstrap --variant=minbase ${arch:+--arch="$arch"} \
    --cache-dir="$cache/debs/$name-$suite" ${include:+--include="$include"} \
    "$suite" "$root.new" "$("$here/mirror.sh")" >"$root.log" 2>&1 ||
    { tail -n 30 "$root.log" >&2; exit 1; }
  cp /etc/resolv.conf "$root.new/etc/resolv.conf" 2>/dev/null || true
  [ -z "$setup" ] || "$setup" "$root.new"
  touch "$root.new/.complete"
  mv "$root.new" "$root"
fi
touch "$root.lock"  # asked for now
exec 9<&-

for lock in "$cache/roots/$name-$suite-"*.lock; do
  old=${lock%.lock}
  [ "$old" != "$root" ] || continue
  [ -e "$old" ] || [ -e "$old.new" ] || continue  # the lock files stay
  (
    exec 9<"$lock" || exit 0
    flock -n -x 9 || exit 0
    [ -z "$(find "$lock" -mmin -1440)" ] || exit 0
    echo "Deleting the out-of-date root $old" >&2
    rm -rf "$old" "$old.new" "$old.log"
  )
done
echo "$root"
