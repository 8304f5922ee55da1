#!/usr/bin/env bash
# check_binary.sh BINARY [ROOT]: checks what the shipped binary (x86-64 or
# arm64) needs of the machine it runs on. Its NEEDED entries (readelf -d)
# name only libX11 and glibc's libraries (and its loader); everything the
# loader resolves for it (ldd; with ROOT, an arm64 system: ROOT's loader
# under qemu-user, which finds the libraries in ROOT) is one of those or
# something libX11 itself needs; it exports no function; the highest
# GLIBC_ symbol version it asks for is 2.17 or older, and it asks for no
# C++ runtime version. Prints what it found; exits 1 when a check fails.
set -euo pipefail
binary=$1 root=${2:-}
failed=0
fail() { echo "FAILED: $*"; failed=1; }

glibc='^(libc|libm|libdl|libpthread)\.so\.[0-9]+$|^ld-linux-(x86-64|aarch64)\.so\.[12]$'

# ldd FILE: the libraries the loader resolves for FILE, as ldd prints them
# (paths in ROOT, with ROOT given).
ldd() {
  if [ -z "$root" ]; then
    command ldd "$1"
  else
    qemu-aarch64-static -L "$root" "$root/lib/ld-linux-aarch64.so.1" --list "$1"
  fi
}
# The machine it is for, as file(1) names it (where file is installed).
! command -v file >/dev/null || file -b "$binary"
needed=$(readelf -d "$binary" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
echo "NEEDED: $(echo $needed)"
for library in $needed; do
  [[ $library =~ $glibc || $library == libX11.so.6 ]] || fail "needs $library"
done

# Names of what ldd resolves, without the vDSO and the loader.
resolved() { ldd "$1" | awk '$1 !~ /^linux-vdso/ && $1 !~ /ld-linux/ {print $1}' | sort -u; }
x11=$(ldd "$binary" | awk '$1 == "libX11.so.6" {print $3}')
[ -n "$x11" ] || fail "ldd finds no libX11.so.6"
allowed=$( (resolved "$x11"; echo libX11.so.6) | sort -u)
extra=$(comm -23 <(resolved "$binary") <(echo "$allowed") | grep -Ev "$glibc" || true)
echo "ldd: $(resolved "$binary" | tr '\n' ' ')"
[ -z "$extra" ] || fail "ldd resolves more than libX11 and glibc: $extra"

# Functions the binary exported would take the place of the system's own
# in the libraries it loads at run time (the system's Xft and fontconfig).
exported=$(nm -D --defined-only "$binary" | awk '$2 ~ /^[TtWiI]$/ {print $3}')
echo "exported functions: $(echo $exported)"
[ -z "$exported" ] || fail "exports functions: $(echo $exported)"

versions=$(readelf -V "$binary" | grep -o 'Name: [A-Z_]*[0-9.]*' | cut -d' ' -f2 | sort -u)
highest=$(echo "$versions" | sed -n 's/^GLIBC_//p' | sort -V | tail -n 1)
echo "highest GLIBC_ version: $highest"
[ "$(printf '%s\n' "$highest" 2.17 | sort -V | tail -n 1)" = 2.17 ] ||
  fail "needs GLIBC_$highest, newer than 2.17"
others=$(echo "$versions" | grep -v '^GLIBC_' || true)
[ -z "$others" ] || fail "needs other symbol versions: $(echo $others)"

exit $failed
