#!/usr/bin/env bash
# make_root.sh NAME SUITE [--setup SCRIPT] [PACKAGE...]: prints the path of
# a minimal root (debootstrap --variant=minbase) of Debian SUITE that holds
# PACKAGES, from the mirror this machine uses; SCRIPT, if given, is run
# with the new root's path to finish it. Roots are cached under
# $SETUP_RELEASE_CACHE (default /var/cache/setup-release), keyed by what
# they hold, and made only when missing; a root is made beside its final
# place and moved there once complete, under a lock, so an interrupted or
# concurrent run never leaves a half-made root behind.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
name=$1 suite=$2
shift 2
setup=""
if [ "${1:-}" = --setup ]; then
  setup=$2
  shift 2
fi
cache=${SETUP_RELEASE_CACHE:-/var/cache/setup-release}
key=$( (printf '%s\n' "$suite" "$@"; [ -z "$setup" ] || cat "$setup") | sha1sum | cut -c1-12)
root=$cache/roots/$name-$suite-$key
mkdir -p "$cache/roots"

exec 9>"$root.lock"
flock 9
if [ ! -e "$root/.complete" ]; then
  command -v debootstrap >/dev/null || "$here/../packages.sh" debootstrap
  rm -rf "$root" "$root.new"
  include=$(IFS=,; echo "$*")
  echo "Making a $suite root with: ${include:-nothing more} (in $root)" >&2
  # Packages downloaded once serve the next root of this name (one
  # directory for each name, so that roots made at once share none).
  mkdir -p "$cache/debs/$name-$suite"
  debootstrap --variant=minbase --cache-dir="$cache/debs/$name-$suite" \
    ${include:+--include="$include"} \
    "$suite" "$root.new" "$("$here/mirror.sh")" >"$root.log" 2>&1 ||
    { tail -n 30 "$root.log" >&2; exit 1; }
  cp /etc/resolv.conf "$root.new/etc/resolv.conf" 2>/dev/null || true
  [ -z "$setup" ] || "$setup" "$root.new"
  touch "$root.new/.complete"
  mv "$root.new" "$root"
  # Roots of this name made for other contents are out of date.
  for old in "$cache/roots/$name-$suite-"*; do
    case $old in "$root"|"$root".*) ;; *) rm -rf "$old" ;; esac
  done
fi
echo "$root"
