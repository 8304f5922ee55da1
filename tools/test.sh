#!/usr/bin/env bash
# test.sh: builds and runs every test; the C++ tests run a second time
# under AddressSanitizer and UndefinedBehaviorSanitizer. As root it also
# builds the shipped binary, runs the GUI tests against it as well and
# checks it in minimal Debian roots and on a desktop with many fonts. The
# GUI tests start their own Xvfb servers, under a window manager (openbox,
# xfwm4) or bare. Exits non-zero when any test fails.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)

# Every package first, by this one process, before anything below runs in
# parallel.
"$top/tools/packages.sh"

# The shipped binary (tools/release.sh needs root): the GUI tests run once
# more against it, beside its own tests of what it needs of a system.
release=(-DSETUP_RELEASE_BINARY=)
if [ "$(id -u)" -eq 0 ]; then
  # The minimal roots of the portability test and the desktop root of the
  # desktop test take minutes to make the first time: they are made
  # meanwhile (the tests wait for them).
  mkdir -p "$top/build"
  for suite in bullseye trixie; do
    "$top/tests/release/minimal_root.sh" $suite >"$top/build/root-$suite.log" 2>&1 &
  done
  "$top/tools/release/desktop_root.sh" bullseye >"$top/build/root-desktop.log" 2>&1 &
  trap wait EXIT
  "$top/tools/release.sh"
  release=(-DSETUP_RELEASE_BINARY="$top/build-ship/setup")
else
  echo "test.sh: not root, so the shipped binary is neither built nor tested" >&2
fi

# Testing is switched on explicitly: try.sh builds the same tree without it.
"$top/tools/build.sh" "$top/build" -DBUILD_TESTING=ON "${release[@]}"
# Each GUI test runs under openbox and under xfwm4 and on the bare server,
# about 3 minutes a pass at -j 2. With the shipped binary at hand, the
# bare server's pass is the shipped binary's (the same script, so the same
# behaviour there) and this binary's bare pass (label bare) is left out:
# three passes in all, not four, which keeps a clean run as root within
# about 16 minutes.
skip_bare=()
[ "$(id -u)" -eq 0 ] && skip_bare=(-LE '^bare$')
(cd "$top/build" && ctest --output-on-failure -j 2 "${skip_bare[@]}")

"$top/tools/build.sh" "$top/build-sanitize" -DSETUP_SANITIZE=ON -DBUILD_TESTING=ON
(cd "$top/build-sanitize" && ctest --output-on-failure -j 2 -L unit)
