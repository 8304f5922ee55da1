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
# This machine's strip may not know a binary of another machine (the arm64
# one): one without debugging sections is read as it is.
if ! strip --strip-debug -o "$copy" "$binary" 2>/dev/null; then
  if readelf -S "$binary" | grep -q '\.debug_'; then
    echo "FAILED: strip cannot read $binary, which holds debugging information"
    exit 1
  fi
  cp "$binary" "$copy"
fi
found=$(strings -a "$copy" | awk '
  BEGIN { for (i = 1; i < ARGC; i++) dirs[i] = ARGV[i] "/"; n = ARGC; ARGC = 1 }
  { for (i = 1; i < n; i++) if (index($0, dirs[i]) == 1) { print; break } }' "$@")
if [ -n "$found" ]; then
  echo "FAILED: $binary names paths of where it was built:"
  echo "$found"
  exit 1
fi
echo "$binary names no path below: $*"
