#!/usr/bin/env bash
# test.sh: builds and runs every test; the C++ tests run a second time
# under AddressSanitizer and UndefinedBehaviorSanitizer. As root it also
# builds the shipped binary, runs the GUI tests against it as well and
# checks it in minimal Debian roots and on a desktop with many fonts. The
# GUI tests start their own Xvfb servers, under a window manager (openbox,
# xfwm4) or bare. Exits non-zero when any test fails.
#
# One run at a time in a checkout: a second one says so at once and
# fails. Run as root in another user's checkout, it gives the build
# directories back to that user at the end, however the run ends.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)

# The lock is the checkout's top directory itself (flock): nothing to
# create, and no other checkout's. Only this shell holds it: run_tests
# runs with it closed, so that no process started here keeps it.
exec 8<"$top"
if ! flock -n 8; then
  echo "test.sh: another tools/test.sh is running in $top; run this one when it has ended" >&2
  exit 1
fi

# The checkout's owner gets back what a root run made in it.
owner=$(stat -c %u:%g "$top")
give_back=0
if [ "$(id -u)" -eq 0 ] && [ "${owner%%:*}" -ne 0 ]; then
  echo "test.sh: as root in $(stat -c %U "$top")'s checkout: build/, build-sanitize/ and build-ship/ go back to $(stat -c %U "$top") at the end" >&2
  give_back=1
fi

# finish: runs when the script ends: waits for the roots made meanwhile,
# then gives the build directories back.
finish() {
  wait
  if [ "$give_back" = 1 ]; then
    local dir
    for dir in "$top/build" "$top/build-sanitize" "$top/build-ship"; do
      [ ! -e "$dir" ] || chown -R "$owner" "$dir"
    done
  fi
}
trap finish EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# run_tests: everything.
run_tests() {
  # Every package first, by this one process, before anything below runs
  # in parallel.
  "$top/tools/packages.sh" --test

  # The shipped binary (tools/release.sh needs root): the GUI tests run
  # once more against it, beside its own tests of what it needs of a
  # system.
  local release=(-DSETUP_RELEASE_BINARY=)
  if [ "$(id -u)" -eq 0 ]; then
    # The minimal roots of the portability test and the desktop root of
    # the desktop test take minutes to make the first time: they are made
    # meanwhile (the tests wait for them; finish waits for them too).
    mkdir -p "$top/build"
    local suite
    for suite in bullseye trixie; do
      "$top/tests/release/minimal_root.sh" $suite >"$top/build/root-$suite.log" 2>&1 &
    done
    "$top/tools/release/desktop_root.sh" bullseye >"$top/build/root-desktop.log" 2>&1 &
    "$top/tools/release.sh"
    release=(-DSETUP_RELEASE_BINARY="$top/build-ship/setup")
  else
    echo "test.sh: not root, so the shipped binary is neither built nor tested" >&2
  fi

  # Testing is switched on explicitly: try.sh builds the same tree without it.
  "$top/tools/build.sh" "$top/build" -DBUILD_TESTING=ON "${release[@]}"
  # Each GUI test runs under openbox and under xfwm4 and on the bare
  # server, about 3 minutes a pass at -j 2. With the shipped binary at
  # hand, the bare server's pass is the shipped binary's (the same script,
  # so the same behaviour there) and this binary's bare pass (label bare)
  # is left out: three passes in all, not four, which keeps a clean run as
  # root within about 16 minutes.
  local skip_bare=()
  [ "$(id -u)" -eq 0 ] && skip_bare=(-LE '^bare$')
  (cd "$top/build" && ctest --output-on-failure -j 2 "${skip_bare[@]}")

  "$top/tools/build.sh" "$top/build-sanitize" -DSETUP_SANITIZE=ON -DBUILD_TESTING=ON
  (cd "$top/build-sanitize" && ctest --output-on-failure -j 2 -L unit)
}
run_tests 8<&-
