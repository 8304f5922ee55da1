#!/usr/bin/env bash
# with_xvfb.sh COMMAND...: runs COMMAND against a private Xvfb server that
# it starts on a free display and stops afterwards; exits with COMMAND's
# status.
#
# SETUP_TEST_WM names a window manager to run on that server first, as a
# user's desktop does: "openbox", or "xfwm4" (with its compositor, under a
# session bus of its own). Empty or unset: the bare server. COMMAND starts
# once the manager has announced itself (_NET_SUPPORTING_WM_CHECK) and
# finds the name in SETUP_TEST_WM.
set -u
dir=$(mktemp -d)
wm_pid=
# The server goes first: the window manager ends when it loses its
# display, and xfwm4's session bus ends with it.
cleanup() {
  kill "$xvfb" 2>/dev/null
  wait "$xvfb" 2>/dev/null
  [ -n "$wm_pid" ] && wait "$wm_pid" 2>/dev/null
  rm -rf "$dir"
}
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$dir/display" 2>"$dir/xvfb.log" &
xvfb=$!
trap cleanup EXIT
for _ in $(seq 200); do
  [ -s "$dir/display" ] && break
  sleep 0.05
done
if [ ! -s "$dir/display" ]; then
  echo "with_xvfb.sh: Xvfb did not start" >&2
  cat "$dir/xvfb.log" >&2
  exit 1
fi
export DISPLAY=":$(head -n 1 "$dir/display")"

# wm_announced: true once a window manager has set _NET_SUPPORTING_WM_CHECK
# on the root to a window that carries it too (EWMH), so that it manages
# every window mapped from now on.
wm_announced() {
  local check
  check=$(xprop -root -notype 32x ' $0' _NET_SUPPORTING_WM_CHECK 2>/dev/null) || return 1
  check=${check##* }
  [[ $check == 0x* ]] || return 1
  xprop -id "$check" -notype 32x ' $0' _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "$check"
}

export SETUP_TEST_WM=${SETUP_TEST_WM:-}
if [ -n "$SETUP_TEST_WM" ]; then
  # The manager's settings and caches go to the server's directory, not to
  # the home of whoever runs the tests.
  mkdir -p "$dir/wm-home"
  wm_env=(env NO_AT_BRIDGE=1 HOME="$dir/wm-home" XDG_CONFIG_HOME="$dir/wm-home/.config"
          XDG_CACHE_HOME="$dir/wm-home/.cache" XDG_DATA_HOME="$dir/wm-home/.local/share")
  case $SETUP_TEST_WM in
    openbox) "${wm_env[@]}" openbox --sm-disable >"$dir/wm.log" 2>&1 & ;;
    xfwm4) "${wm_env[@]}" dbus-run-session -- xfwm4 --sm-client-disable --compositor=on \
             >"$dir/wm.log" 2>&1 & ;;
    *) echo "with_xvfb.sh: unknown window manager '$SETUP_TEST_WM'" >&2; exit 1 ;;
  esac
  wm_pid=$!
  for _ in $(seq 400); do
    wm_announced && break
    sleep 0.05
  done
  if ! wm_announced; then
    echo "with_xvfb.sh: $SETUP_TEST_WM did not start" >&2
    cat "$dir/wm.log" >&2
    exit 1
  fi
fi
"$@"
