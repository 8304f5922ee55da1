#!/usr/bin/env bash
# release.sh: builds the setup that ships, build-ship/setup: one stripped
# binary that needs nothing on the user's machine but glibc 2.17 or later
# and libX11. It is built inside a Debian 11 root (glibc 2.31) that
# debootstrap makes once from the mirror this machine uses and that is
# kept under $SETUP_RELEASE_CACHE (default /var/cache/setup-release); Tcl's
# and Tk's library texts come from that root's Tcl/Tk 8.6.11, like the
# static libraries. Needs root (debootstrap, chroot).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
release=$top/tools/release
build=$top/build-ship

if [ "$(id -u)" -ne 0 ]; then
  echo "release.sh: run as root (it uses debootstrap and chroot)" >&2
  exit 1
fi
"$top/tools/packages.sh" debootstrap

# Compilers, CMake, Tcl/Tk with their static archives and scripts, the
# static archives of everything Tk links, and what fontconfig's build
# needs (python3, gperf; dpkg-dev unpacks its source package).
root=$("$release/make_root.sh" build bullseye --setup "$release/setup_build_root.sh" \
  g++ make cmake pkg-config \
  tcl8.6 tk8.6 tcl8.6-dev tk8.6-dev \
  libx11-dev libxft-dev libxss-dev libxext-dev libxrender-dev \
  libfreetype6-dev libpng-dev libbrotli-dev libexpat1-dev zlib1g-dev \
  python3 gperf dpkg-dev xz-utils)

"$release/in_root.sh" "$root" --proc --bind "$top" /src -- bash -euc '
  cmake -S /src -B /src/build-ship -DCMAKE_BUILD_TYPE=Release \
    -DSETUP_RELEASE=ON -DBUILD_TESTING=OFF >/dev/null
  cmake --build /src/build-ship -j "$(nproc)" --target setup
'
echo "Release binary: $build/setup ($(stat -c %s "$build/setup") bytes)"
