#!/usr/bin/env bash
# with_xvfb.sh COMMAND...: runs COMMAND against a private X server that it
# starts on a free display and stops afterwards; exits with COMMAND's
# status.
#
# SETUP_TEST_WM names a desktop's window manager to run first, as a
# user's desktop does: "openbox"; "xfwm4" (with its compositor); "mutter"
# (GNOME's, in X11 mode); "kwin" (KDE's, compositing and effects on), each
# on a private Xvfb; or "wayland": GNOME on Wayland, a headless mutter
# that runs its own Xwayland, which is then the X server COMMAND talks to
# (no Xvfb). The GNOME and KDE ones and xfwm4 run under a session bus of
# their own. Empty or unset: the bare Xvfb. COMMAND starts once the
# manager has announced itself (_NET_SUPPORTING_WM_CHECK) and finds the
# name in SETUP_TEST_WM.
#
# SETUP_TEST_MONITORS lists the monitors of the test's screen, WxH+X+Y
# each, separated by blanks (two side by side: "1920x1080+0+0
# 1920x1080+1920+0"): the screen spans them, and they are set as its
# RandR monitors before the manager starts, the first showing the
# server's output. Xvfb then runs with -noreset: a server reset, when its
# last client leaves, would forget them. Under wayland each is a virtual
# monitor of the compositor's, of that size, placed as the compositor
# places them. Unset: one monitor of 1280x1024.
#
# SETUP_TEST_WITHOUT names X extensions that the Xvfb leaves out, such as
# "RANDR XINERAMA": a server that cannot tell its monitors.
set -u
dir=$(mktemp -d)
xvfb=
wm_pid=
# The server goes first: a window manager on it ends when it loses its
# display, and its session bus ends with it. The Wayland compositor owns
# its X server: it is stopped itself, with what it started (its own
# process group), and waited for until every process of the group has
# ended: its Xwayland outlives it for a moment, holding the display's
# socket after the compositor has given up the display's lock file, and
# an Xvfb started then by another test would take that display.
cleanup() {
  if [ -n "$xvfb" ]; then
    stop_xvfb
  elif [ -n "$wm_pid" ]; then
    kill -- "-$wm_pid" 2>/dev/null
    wait "$wm_pid" 2>/dev/null
    for _ in $(seq 100); do
      kill -0 -- "-$wm_pid" 2>/dev/null || break
      sleep 0.05
    done
    kill -KILL -- "-$wm_pid" 2>/dev/null
  fi
  [ -n "$wm_pid" ] && wait "$wm_pid" 2>/dev/null
  rm -rf "$dir"
}
trap cleanup EXIT

# stop_xvfb: stops the Xvfb in xvfb and waits for it.
stop_xvfb() {
  kill "$xvfb" 2>/dev/null
  wait "$xvfb" 2>/dev/null
  xvfb=
}

# start_xvfb: starts Xvfb on a free display, in xvfb, and waits until it
# has named the display (in dir/display). Fails when it does not start,
# or when the display does not answer: another server (the Xwayland of a
# Wayland test, which asks for a cookie) can hold one of its sockets, and
# Xvfb goes on with the other.
start_xvfb() {
  : >"$dir/display"
  Xvfb -displayfd 3 -screen 0 "${screen}x24" "${xvfb_options[@]}" -nolisten tcp \
    3>"$dir/display" 2>"$dir/xvfb.log" &
  xvfb=$!
  for _ in $(seq 200); do
    [ -s "$dir/display" ] && break
    sleep 0.05
  done
  [ -s "$dir/display" ] &&
    xdpyinfo -display ":$(head -n 1 "$dir/display")" >/dev/null 2>&1
}

export SETUP_TEST_WM=${SETUP_TEST_WM:-}
monitors=(${SETUP_TEST_MONITORS:-})
screen=1280x1024
xvfb_options=()
if [ ${#monitors[@]} -gt 0 ]; then
  # The screen as wide and as high as the monitors reach.
  width=0 height=0
  for monitor in "${monitors[@]}"; do
    IFS='x+' read -r w h x y <<<"$monitor"
    [ $((x + w)) -gt "$width" ] && width=$((x + w))
    [ $((y + h)) -gt "$height" ] && height=$((y + h))
  done
  screen=${width}x$height
  xvfb_options=(-noreset)
fi
for extension in ${SETUP_TEST_WITHOUT:-}; do
  xvfb_options+=(-extension "$extension")
done

# set_monitors: sets the monitors of SETUP_TEST_MONITORS on DISPLAY.
set_monitors() {
  local output n=0 monitor
  output=$(xrandr | awk '$2 == "connected" {print $1; exit}')
  for monitor in "${monitors[@]}"; do
    IFS='x+' read -r w h x y <<<"$monitor"
    # Sizes in millimetres as at 96 dots per inch.
    xrandr --setmonitor "setup-test-$n" \
      "$w/$((w * 254 / 960))x$h/$((h * 254 / 960))+$x+$y" \
      "$([ "$n" -eq 0 ] && echo "$output" || echo none)" >/dev/null || return 1
    n=$((n + 1))
  done
}

# start_server: starts Xvfb (start_xvfb, up to five times) and sets
# DISPLAY to it; ends the script when it does not start.
start_server() {
  for _ in 1 2 3 4 5; do
    start_xvfb && break
    stop_xvfb
  done
  if [ -z "$xvfb" ]; then
    echo "with_xvfb.sh: Xvfb did not start" >&2
    cat "$dir/xvfb.log" >&2
    exit 1
  fi
  export DISPLAY=":$(head -n 1 "$dir/display")"
  if [ ${#monitors[@]} -gt 0 ] && ! set_monitors; then
    echo "with_xvfb.sh: the monitors $SETUP_TEST_MONITORS could not be set" >&2
    exit 1
  fi
}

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

# wait_for_session WHAT CHECK...: waits up to 20 s for the command CHECK
# to succeed, once more after that; else, or as soon as the session's
# process (wm_pid) has ended, says that WHAT did not start, with the
# session's log (and the server's), and fails.
wait_for_session() {
  local what=$1 deadline=$((SECONDS + 20))
  shift
  while [ "$SECONDS" -lt "$deadline" ] && kill -0 "$wm_pid" 2>/dev/null; do
    "$@" && return 0
    sleep 0.05
  done
  "$@" && return 0
  echo "with_xvfb.sh: $what did not start" >&2
  cat "$dir/wm.log" >&2
  [ -z "$xvfb" ] || { echo "with_xvfb.sh: the server's log:" >&2; cat "$dir/xvfb.log" >&2; }
  return 1
}

# xwayland_display: once the Wayland compositor's Xwayland takes clients,
# sets DISPLAY and XAUTHORITY to reach it (the display it names in its
# log, the authority file it writes in its runtime directory); fails
# until then.
xwayland_display() {
  local number auth
  number=$(sed -n 's/.*Using public X11 display :\([0-9]*\).*/\1/p' "$dir/wm.log" | head -n 1)
  [ -n "$number" ] || return 1
  auth=$(ls "$dir/runtime"/.mutter-Xwaylandauth.* 2>/dev/null | head -n 1)
  [ -n "$auth" ] || return 1
  export DISPLAY=":$number" XAUTHORITY="$auth"
}

# The manager's settings, caches and sockets go to the server's directory,
# not to the home of whoever runs the tests.
mkdir -p "$dir/wm-home"
mkdir -m 0700 "$dir/runtime"
wm_env=(env NO_AT_BRIDGE=1 HOME="$dir/wm-home" XDG_CONFIG_HOME="$dir/wm-home/.config"
        XDG_CACHE_HOME="$dir/wm-home/.cache" XDG_DATA_HOME="$dir/wm-home/.local/share"
        XDG_RUNTIME_DIR="$dir/runtime")

# start_manager: starts the window manager SETUP_TEST_WM on DISPLAY, in
# wm_pid, and waits until it has announced itself; fails when it has not.
start_manager() {
  case $SETUP_TEST_WM in
    openbox) "${wm_env[@]}" openbox --sm-disable >"$dir/wm.log" 2>&1 & ;;
    xfwm4) "${wm_env[@]}" dbus-run-session -- xfwm4 --sm-client-disable --compositor=on \
             >"$dir/wm.log" 2>&1 & ;;
    mutter) "${wm_env[@]}" dbus-run-session -- mutter --x11 --replace --sm-disable \
              >"$dir/wm.log" 2>&1 & ;;
    kwin) "${wm_env[@]}" QT_QPA_PLATFORM=xcb dbus-run-session -- kwin_x11 --replace \
            >"$dir/wm.log" 2>&1 & ;;
    *) echo "with_xvfb.sh: unknown window manager '$SETUP_TEST_WM'" >&2; exit 1 ;;
  esac
  wm_pid=$!
  wait_for_session "$SETUP_TEST_WM" wm_announced
}

case $SETUP_TEST_WM in
  "") start_server ;;
  wayland)
    # Not a client of the caller's display; a process group of its own
    # (setsid), so that cleanup stops the compositor, its Xwayland and
    # its session bus together.
    unset DISPLAY WAYLAND_DISPLAY
    virtual_monitors=(--virtual-monitor 1280x1024)
    if [ ${#monitors[@]} -gt 0 ]; then
      virtual_monitors=()
      for monitor in "${monitors[@]}"; do
        virtual_monitors+=(--virtual-monitor "${monitor%%+*}")
      done
    fi
    "${wm_env[@]}" setsid dbus-run-session -- \
      mutter --wayland --headless "${virtual_monitors[@]}" \
      --wayland-display=setup-test >"$dir/wm.log" 2>&1 &
    wm_pid=$!
    wait_for_session "mutter's Xwayland" xwayland_display || exit 1
    # The tests run programs as user 65534 too, who cannot read the
    # authority file: that user may connect, as on Xvfb, by a
    # local-user entry (Tk's send still finds the server secure).
    nobody=$(getent passwd 65534 | cut -d: -f1) || true
    [ -z "$nobody" ] || xhost "+si:localuser:$nobody" >/dev/null
    ;;
  *)
    # A manager that cannot open its display (seldom: a display number
    # taken again while another test's server went) is started again,
    # on a new server.
    for attempt in 1 2 3; do
      start_server
      start_manager && break
      [ "$attempt" -lt 3 ] || exit 1
      echo "with_xvfb.sh: starting the server and $SETUP_TEST_WM again" >&2
      stop_xvfb
      wait "$wm_pid" 2>/dev/null
      wm_pid=
    done
    ;;
esac
"$@"
