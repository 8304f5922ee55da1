#!/usr/bin/env bash
# rebuild_same.sh SOURCE WORK BINARY...: the shipped binaries are the same
# bytes when built again elsewhere. The files of the checkout SOURCE (as
# they are now, changes included, but not its build directories) are
# copied to WORK/checkout, tools/release.sh builds them there (in the
# same cached build root), and each binary made, build-ship/setup and
# build-ship-arm64/setup, is compared with the one given for it (BINARY:
# the x86-64, then the arm64 one). Needs root, as release.sh does. Prints
# what it found; exits 1 when a binary differs; WORK is removed at the end.
set -euo pipefail
source=$1 work=$2
shift 2
rm -rf "$work"
mkdir -p "$work/checkout"
trap 'rm -rf "$work"' EXIT
# Files deleted but not yet committed as deleted are left out.
(cd "$source" && git ls-files -z --cached --others --exclude-standard |
  while IFS= read -r -d '' file; do [ ! -e "$file" ] || printf '%s\0' "$file"; done |
  xargs -0 cp --parents -a -t "$work/checkout")
"$work/checkout/tools/release.sh" >"$work/release.log" 2>&1 ||
  { tail -n 40 "$work/release.log"; exit 1; }
failed=0
for made in build-ship/setup build-ship-arm64/setup; do
  given=$1
  shift
  if cmp -s "$given" "$work/checkout/$made"; then
    echo "same bytes: $given and $made built again in another checkout"
  else
    echo "FAILED: $given differs from $made built again in another checkout"
    failed=1
  fi
done
exit $failed
