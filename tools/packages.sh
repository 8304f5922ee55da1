#!/usr/bin/env bash
# packages.sh [PACKAGE...]: installs the Debian packages that building and
# testing the installer need (or just PACKAGES), when any is missing.
#
# Any number of these may run at once: they take turns under one lock, and
# each waits for apt's own locks (held by another apt-get, or by the
# machine's daily updates) instead of failing on them.
set -euo pipefail

if [ $# -gt 0 ]; then
  needed=("$@")
else
  needed=(
    g++ cmake make pkg-config
    tcl8.6-dev tk8.6-dev tk8.6          # static libraries, headers, scripts; wish drives the tests
    libx11-dev libxft-dev libxss-dev libxext-dev libfontconfig-dev libfreetype-dev zlib1g-dev
    libgtest-dev                        # the C++ tests
    xvfb xdotool x11-utils              # a real X server, real input, xdpyinfo
    openbox xfwm4 dbus-x11              # the window managers users run (xfwm4 needs a session bus)
    imagemagick                         # screenshots when no display is at hand
    time                                # peak memory in the benchmarks
    valgrind                            # memcheck of an installation; callgrind in bench/
    strace                              # which files the program opens; faults injected at system calls
    bindfs                              # a FUSE file system without RENAME_EXCHANGE
    locales                             # sources of the legacy locales the tests compile
    firefox-esr chromium                # the user guide in real browsers
  )
  # The shipped binary is built and tried in Debian roots (root only).
  [ "$(id -u)" -eq 0 ] && needed+=(debootstrap)
fi

# missing: the needed packages that are not installed, one a line.
missing() {
  local package
  for package in "${needed[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
      echo "$package"
  done
}

[ -z "$(missing)" ] && exit 0

sudo=()
[ "$(id -u)" -ne 0 ] && sudo=(sudo)

# apt_get ARG...: apt-get, tried again while another process holds one of
# apt's locks (DPkg::Lock::Timeout covers dpkg's lock, not the lists lock
# that "update" takes). Other failures end the script at once.
apt_get() {
  local tries=0 log
  log=$(mktemp)
  until DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=600 \
        "$@" >"$log" 2>&1; do
    if grep -q "Could not get lock\|Unable to lock\|is another process using it" "$log" &&
       [ $((tries += 1)) -lt 120 ]; then
      sleep 5
      continue
    fi
    cat "$log" >&2
    rm -f "$log"
    return 1
  done
  rm -f "$log"
}

# One of ours at a time; the one that waited finds most of its list done.
# (A lock of each user's own: another's would not be writable.)
exec 9>"${TMPDIR:-/tmp}/setup-packages-$(id -u).lock"
flock 9
mapfile -t to_install < <(missing)
[ ${#to_install[@]} -eq 0 ] && exit 0
echo "Installing: ${to_install[*]}" >&2
apt_get update -qq
apt_get install -y -qq --no-install-recommends "${to_install[@]}"
