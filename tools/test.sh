#!/usr/bin/env bash
# test.sh: builds and runs every test; the C++ tests run a second time
# under AddressSanitizer and UndefinedBehaviorSanitizer. As root it also
# builds the shipped binary, runs the GUI tests against it as well and
# checks it in minimal Debian roots and on a desktop with many fonts; the
# arm64 shipped binary, built beside it, is checked under emulation. The
# GUI tests start their own X servers, under a desktop's window manager
# (openbox, xfwm4, mutter, kwin; GNOME on Wayland) or bare; those of the
# file step only bare. Exits non-zero when any test fails.
#
# One run at a time in a checkout: a second one says so at once and
# fails. Run as root in another user's checkout, it gives the build
# directories back to that user at the end, however the run ends.
# Interrupted (INT, TERM, HUP), it stops everything it started in the
# background (the Debian roots and the shipped binary being made), gives
# the build directories back and exits 128 + the signal's number (130 for
# a Ctrl-C).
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
  echo "test.sh: as root in $(stat -c %U "$top")'s checkout: build/, build-sanitize/, build-ship/ and build-ship-arm64/ go back to $(stat -c %U "$top") at the end" >&2
  give_back=1
fi

# The background work of the run (the Debian roots and the shipped
# binary made meanwhile): each runs in a session of its own (setsid), so
# that it and everything it starts (debootstrap, dpkg in the new root,
# the compiler in the build root) can be stopped together by
# its process group, whose id is the pid started. A Ctrl-C at the
# terminal does not reach it: finish stops it.
background=()
# The file into which the shipped binary's build, when made meanwhile,
# writes its exit status.
release_status=

# start_background LOG COMMAND...: runs COMMAND in the background in a
# session of its own, its output in LOG.
start_background() {
  local log=$1
  shift
  setsid "$@" >"$log" 2>&1 &
  background+=("$!")
}

# background_alive: prints the pids of the processes still running in the
# background work's process groups (zombies left for init to reap aside).
background_alive() {
  [ ${#background[@]} -gt 0 ] || return 0
  ps -e -o pgid=,pid=,stat= |
    awk -v groups=" ${background[*]} " 'index(groups, " " $1 " ") && $3 !~ /^Z/ { print $2 }'
}

# finish STATUS STOP: ends the script with STATUS. STOP 1 (a signal came):
# the background work is stopped (TERM to each group, which lets
# debootstrap unmount what it mounted in the half-made root; KILL to what
# is left after 30 s); STOP 0: it is waited for, unless a signal comes
# meanwhile. Then the build directories go back to the checkout's owner.
# Signals from here on only change the status: nothing skips the
# give-back.
finish() {
  local status=$1 stop=$2 stopped_at=-1 killed=0 alive found group dir
  set +e
  trap - EXIT
  trap 'status=130 stop=1' INT
  trap 'status=143 stop=1' TERM
  trap 'status=129 stop=1' HUP
  [ "$stop" = 1 ] || [ -z "$(background_alive)" ] ||
    echo "test.sh: waiting for the Debian roots and the shipped binary being made (build/root-*.log, build/release.log)" >&2
  while :; do
    alive=$(background_alive)
    found=$?
    # A Ctrl-C ends the command substitution too: look again.
    [ "$found" -le 128 ] || continue
    [ -n "$alive" ] || break
    if [ "$stop" = 1 ] && [ "$stopped_at" -lt 0 ]; then
      echo "test.sh: stopping the Debian roots and the shipped binary being made, then ending" >&2
      for group in "${background[@]}"; do kill -TERM -- "-$group" 2>/dev/null; done
      stopped_at=$SECONDS
    elif [ "$stopped_at" -ge 0 ] && [ $((SECONDS - stopped_at)) -ge 30 ] && [ "$killed" = 0 ]; then
      for group in "${background[@]}"; do kill -KILL -- "-$group" 2>/dev/null; done
      killed=1
    elif [ "$killed" = 1 ] && [ $((SECONDS - stopped_at)) -ge 40 ]; then
      echo "test.sh: left running, unkillable:" $alive >&2
      break
    fi
    sleep 0.1
  done
  trap '' INT TERM HUP
  # A build of the shipped binary that was stopped says so, so that its
  # tests, run later by hand, do not wait for it.
  [ -z "$release_status" ] || [ -s "$release_status" ] || echo stopped >"$release_status"
  if [ "$give_back" = 1 ]; then
    for dir in "$top/build" "$top/build-sanitize" "$top/build-ship" "$top/build-ship-arm64"; do
      [ ! -e "$dir" ] || chown -R "$owner" "$dir"
    done
  fi
  exit "$status"
}
trap 'finish $? 0' EXIT
trap 'finish 130 1' INT
trap 'finish 143 1' TERM
trap 'finish 129 1' HUP

# test_jobs: how many tests run at once: three on a small machine (a GUI
# test mostly waits, but a compositing window manager draws on the CPU),
# one for every two cores on a larger one, at most eight (beyond that the
# longest tests alone set the time).
test_jobs() {
  local jobs=$(( $(nproc) / 2 ))
  [ "$jobs" -ge 3 ] || jobs=3
  [ "$jobs" -le 8 ] || jobs=8
  echo "$jobs"
}

# run_tests: everything.
run_tests() {
  # Every package first, by this one process, before anything below runs
  # in parallel.
  "$top/tools/packages.sh" --test

  # The shipped binary (tools/release.sh needs root): the GUI tests run
  # once more against it, beside its own tests of what it needs of a
  # system.
  local release=(-DSETUP_RELEASE_BINARY= -DSETUP_RELEASE_STATUS=)
  if [ "$(id -u)" -eq 0 ]; then
    # The Debian roots take minutes to make the first time: the build
    # root with the shipped binary built in it, the minimal roots of the
    # portability test and the desktop root of the desktop test are made
    # meanwhile. The tests of the shipped binary wait until release.sh
    # has written its exit status (see tests/release/wait_for_binary.sh),
    # and the portability and desktop tests for their roots too; finish
    # waits for all of it.
    mkdir -p "$top/build"
    release_status=$top/build/release.status
    rm -f "$release_status"
    start_background "$top/build/release.log" \
      bash -c '"$1"; echo $? >"$2"' release.sh "$top/tools/release.sh" "$release_status"
    local suite
    for suite in bullseye trixie; do
      start_background "$top/build/root-$suite.log" "$top/tests/release/minimal_root.sh" $suite
    done
    start_background "$top/build/root-desktop.log" "$top/tools/release/desktop_root.sh" bullseye
    # The arm64 binary's roots, where arm64 programs can run (emulated);
    # elsewhere its tests say why they are skipped.
    if "$top/tools/release/arm64_emulation.sh" >/dev/null; then
      for suite in bullseye trixie; do
        start_background "$top/build/root-arm64-$suite.log" \
          "$top/tests/release/minimal_root.sh" $suite arm64
      done
      start_background "$top/build/root-arm64-desktop.log" \
        "$top/tools/release/desktop_root.sh" bullseye --arch arm64
    fi
    release=(-DSETUP_RELEASE_BINARY="$top/build-ship/setup"
             -DSETUP_RELEASE_ARM64_BINARY="$top/build-ship-arm64/setup"
             -DSETUP_RELEASE_STATUS="$release_status")
  else
    echo "test.sh: not root, so the shipped binaries are neither built nor tested" >&2
  fi

  # Testing is switched on explicitly: try.sh builds the same tree without it.
  "$top/tools/build.sh" "$top/build" -DBUILD_TESTING=ON "${release[@]}"
  # The GUI tests whose windows a window manager touches run under each
  # desktop (openbox, xfwm4, mutter, kwin, wayland) and on the bare
  # server; those of the file step (label file_step) run on the bare
  # server only. With the
  # shipped binary at hand, the bare server's pass of the window-facing
  # tests is the shipped binary's (the same script, so the same behaviour
  # there) and this binary's (label bare) is left out; the file step's
  # tests run for both binaries.
  local skip_bare=()
  [ "$(id -u)" -eq 0 ] && skip_bare=(-LE '^bare$')
  # The sanitizers' build goes on meanwhile, at the lowest priority: the
  # GUI tests mostly wait (for the installer, the window managers, the X
  # servers), which leaves a core's worth of time unused, and three of
  # them at once still do.
  start_background "$top/build/sanitize.log" \
    nice -n 19 "$top/tools/build.sh" "$top/build-sanitize" -DSETUP_SANITIZE=ON -DBUILD_TESTING=ON
  local sanitize_build=$!
  (cd "$top/build" && ctest --output-on-failure -j "$(test_jobs)" "${skip_bare[@]}")

  if ! wait "$sanitize_build"; then
    cat "$top/build/sanitize.log" >&2
    echo "test.sh: the build with the sanitizers failed" >&2
    return 1
  fi
  (cd "$top/build-sanitize" && ctest --output-on-failure -j "$(test_jobs)" -L unit)
}
run_tests 8<&-
