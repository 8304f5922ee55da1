#!/usr/bin/env bash
# release.sh: builds the setup that ships, for both machines a
# distribution is made for: build-ship/setup for x86-64 and
# build-ship-arm64/setup for arm64 (aarch64), from the same checkout. Each
# is one stripped binary that needs nothing on the user's machine but
# glibc 2.17 or later and libX11. Both are built inside one Debian 11 root
# (glibc 2.31) that debootstrap makes once from the mirror this machine
# uses and that is kept under $SETUP_RELEASE_CACHE (default
# /var/cache/setup-release): the arm64 one with Debian's cross compilers
# (tools/release/aarch64.cmake) against the arm64 packages of the same
# libraries, of the same versions. Tcl's and Tk's library texts come from
# that root's Tcl/Tk 8.6.11, like the static libraries. Needs root
# (debootstrap, chroot).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
release=$top/tools/release

if [ "$(id -u)" -ne 0 ]; then
  echo "release.sh: run as root (it uses debootstrap and chroot)" >&2
  exit 1
fi
"$top/tools/packages.sh" debootstrap

# Tcl/Tk with their static archives and the static archives of everything
# Tk links: installed for x86-64 and (setup_build_root.sh) for arm64.
libraries=(
  tcl8.6-dev tk8.6-dev
  libx11-dev libxft-dev libxss-dev libxext-dev libxrender-dev
  libfreetype6-dev libpng-dev libbrotli-dev libexpat1-dev zlib1g-dev
)
# Besides: compilers, CMake, Tcl's and Tk's scripts, and what fontconfig's
# build needs (python3, gperf; dpkg-dev unpacks its source package).
export SETUP_CROSS_PACKAGES="${libraries[*]}"
root=$("$release/make_root.sh" build bullseye --setup "$release/setup_build_root.sh" \
  g++ make cmake pkg-config tcl8.6 tk8.6 "${libraries[@]}" \
  python3 gperf dpkg-dev xz-utils)

"$release/in_root.sh" "$root" --proc --bind "$top" /src -- bash -euc '
  cmake -S /src -B /src/build-ship -DCMAKE_BUILD_TYPE=Release \
    -DSETUP_RELEASE=ON -DBUILD_TESTING=OFF >/dev/null
  cmake --build /src/build-ship -j "$(nproc)" --target setup
  cmake -S /src -B /src/build-ship-arm64 -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE=/src/tools/release/aarch64.cmake \
    -DSETUP_RELEASE=ON -DBUILD_TESTING=OFF >/dev/null
  cmake --build /src/build-ship-arm64 -j "$(nproc)" --target setup
  # The test of its glibc shim, which the release tests run emulated.
  aarch64-linux-gnu-gcc -O2 -Wall -Wextra -Werror -o /src/build-ship-arm64/glibc_compat_test \
    /src/tests/release/glibc_compat_test.c /src/shell/ship/glibc_compat.c -lm
'
for binary in "$top/build-ship/setup" "$top/build-ship-arm64/setup"; do
  echo "Release binary: $binary ($(stat -c %s "$binary") bytes)"
done
