#!/usr/bin/env bash
# no_build_paths.sh BINARY DIR...: fails when a string in BINARY (its
# debugging information left out) is a path below one of the DIRs: a
# binary that names the checkout or the build directory it was made in
# differs from one made elsewhere. Prints what it found.
set -euo pipefail
binary=$1
shift
copy=$(mktemp)
trap 'rm -f "$copy"' EXIT
strip --strip-debug -o "$copy" "$binary"
found=$(strings -a "$copy" | awk '
  BEGIN { for (i = 1; i < ARGC; i++) dirs[i] = ARGV[i] "/"; n = ARGC; ARGC = 1 }
  { for (i = 1; i < n; i++) if (index($0, dirs[i]) == 1) { print; break } }' "$@")
if [ -n "$found" ]; then
  echo "FAILED: $binary names paths of where it was built:"
  echo "$found"
  exit 1
fi
echo "$binary names no path below: $*"
