#!/usr/bin/env bash
# run.sh: builds a Release binary and runs the benchmarks under Xvfb,
# printing medians and ratios against their peers (wish, cp -r + sync -f),
# and where the time of installing goes. As root it also builds and
# measures the shipped binary (tools/release.sh), also on desktops with
# many fonts (bench/desktop.tcl).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
# What the benchmarks run besides the build: Xvfb (and xdpyinfo), wish,
# xdotool, import, GNU time, callgrind and strace.
"$top/tools/packages.sh" xvfb x11-utils tk8.6 xdotool imagemagick time valgrind strace
"$top/tools/build.sh" "$top/build-release" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
shipped=""
if [ "$(id -u)" -eq 0 ]; then
  "$top/tools/release.sh"
  shipped=$top/build-ship/setup
fi
"$top/tests/with_xvfb.sh" wish "$top/bench/bench.tcl" "$top/build-release" "$top" $shipped
if [ -n "$shipped" ]; then
  # On desktops with many fonts, against their own wish8.6.
  "$top/tests/with_xvfb.sh" wish "$top/bench/desktop.tcl" "$top/build-release" "$top" "$shipped"
fi
