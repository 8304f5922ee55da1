#!/usr/bin/env bash
# packages.sh [--build | --try | --test | PACKAGE...]: installs the Debian
# packages that building (--build), trying (--try: building, and running
# the installer under Xvfb with a screenshot) or testing (--test, the
# default: all of them) the installer needs, or just PACKAGES, when any is
# missing. With everything present it asks for nothing.
#
# Not as root it installs through sudo, with apt's environment passed
# through sudo; where sudo cannot run (there is none, or it needs a
# password and there is no terminal to ask on) it says so in one line
# that names the missing packages, and fails. apt's output is shown, and
# apt never asks: a changed configuration file keeps the local version.
#
# Any number of these may run at once: they take turns under one lock of
# the user's own (root's in a directory only root can write), and each
# waits for apt's own locks (held by another apt-get, or by the machine's
# daily updates) instead of failing on them, 10 minutes at most in all:
# then it names the lock and what holds it, in one line, and fails.
set -euo pipefail

build=(
  g++ cmake make pkg-config
  tcl8.6-dev tk8.6-dev                # static libraries, headers; Tcl's and Tk's scripts
  libx11-dev libxft-dev libxss-dev libxext-dev libfontconfig-dev libfreetype-dev zlib1g-dev
)
try=(
  xvfb                                # an X server when there is no display
  x11-utils                           # xdpyinfo: whether the display answers
  imagemagick                         # import: the screenshot under Xvfb
)
test=(
  tk8.6                               # wish drives the GUI tests
  libgtest-dev                        # the C++ tests
  xdotool                             # real input
  openbox xfwm4 dbus-x11              # the window managers users run (xfwm4 needs a session bus)
  mutter                              # GNOME's window manager, in X11 mode and as the Wayland compositor
  kwin-x11                            # KDE's window manager, compositing with its effects
  xwayland                            # the X server of a Wayland session, which mutter starts
  x11-xserver-utils                   # xhost: user 65534 may connect to that server
  time                                # peak memory in the benchmarks
  valgrind                            # memcheck of an installation; callgrind in bench/
  strace                              # which files the program opens; faults injected at system calls
  bindfs                              # a FUSE file system without RENAME_EXCHANGE
  fusefat dosfstools                  # a FAT stick (FUSE's fusefat: no modes, no owners)
  locales                             # sources of the legacy locales the tests compile
  e2fsprogs                           # mkfs.ext4 (a file system with blocks kept for root), chattr
  fuse3 libfuse3-dev                  # the power-cut test's recorder of a disk's writes and flushes
  xfsprogs btrfs-progs                # the power-cut test's other file systems
  firefox-esr chromium                # the user guide in real browsers
)

case "${1:---test}" in
  --build) needed=("${build[@]}") ;;
  --try) needed=("${build[@]}" "${try[@]}") ;;
  --test)
    needed=("${build[@]}" "${try[@]}" "${test[@]}")
    # The shipped binaries are built and tried in Debian roots (root
    # only), the arm64 one under emulation; file names each one's machine.
    [ "$(id -u)" -eq 0 ] && needed+=(debootstrap qemu-user-static file)
    ;;
  -*) echo "packages.sh: unknown option $1" >&2; exit 2 ;;
  *) needed=("$@") ;;
esac

# missing: the needed packages that are not installed, one a line.
missing() {
  local package
  for package in "${needed[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
      echo "$package"
  done
}

mapfile -t to_install < <(missing)
[ ${#to_install[@]} -eq 0 ] && exit 0

# cannot_install REASON HOW: the one line that says why nothing can be
# installed and how the user can install it; fails.
cannot_install() {
  echo "packages.sh: cannot install ${to_install[*]}: $1 ($2 ${to_install[*]})" >&2
  exit 1
}

# sudo: the command words that run apt-get as root. A sudo that would ask
# for a password where no one can answer is found out first (sudo -n).
sudo=()
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null; then
    cannot_install "not root, and there is no sudo" "run as root: apt-get install"
  elif sudo -n true 2>/dev/null; then
    sudo=(sudo -n)
  elif ! { : </dev/tty; } 2>/dev/null; then
    cannot_install "sudo needs a password" "run: sudo apt-get install"
  else
    sudo=(sudo)
  fi
fi

# lock_directory: a directory no other user can write to, for our lock:
# /run for root; for a user, $XDG_RUNTIME_DIR or a directory of theirs
# under the temporary directory, each only if it is theirs alone.
lock_directory() {
  if [ "$(id -u)" -eq 0 ]; then
    echo /run
    return
  fi
  local dir=${XDG_RUNTIME_DIR:-}
  if [ -z "$dir" ] || [ ! -O "$dir" ] || [ -L "$dir" ]; then
    dir=${TMPDIR:-/tmp}/setup-$(id -u)
    mkdir -m 0700 "$dir" 2>/dev/null || true
  fi
  if [ ! -d "$dir" ] || [ -L "$dir" ] || [ ! -O "$dir" ] ||
     [ "$(stat -c %a "$dir")" != 700 ]; then
    echo "packages.sh: $dir is not a directory of yours alone (mode 0700); remove it" >&2
    return 1
  fi
  echo "$dir"
}

# How long in all the installs may wait for apt's locks, in seconds:
# lock_deadline (in bash's SECONDS) is set that far off when they begin.
lock_wait=600

# lock_users LOCK: the processes that fuser or lsof find with LOCK open
# (its holder among them), as "123 (apt-get), ..."; nothing where neither
# is installed or neither sees them.
lock_users() {
  local pids=""
  if command -v fuser >/dev/null; then
    pids=$(fuser "$1" 2>/dev/null) || true
  elif command -v lsof >/dev/null; then
    pids=$(lsof -t "$1" 2>/dev/null) || true
  fi
  pids=$(echo $pids)
  [ -z "$pids" ] ||
    ps -o pid=,comm= -p "${pids// /,}" | awk '{ printf "%s%s (%s)", (NR > 1 ? ", " : ""), $1, $2 }'
}

# apt_lock_busy LOG: the one line that says which of apt's locks apt-get
# could not get, by what its output in LOG says, and what holds it (as
# apt says, else as lock_users finds); fails when LOG tells of no lock.
apt_lock_busy() {
  local line lock holder users
  line=$(grep -m 1 "Could not get lock\|Unable to lock\|Unable to acquire\|is another process using it" "$1") ||
    return 1
  # "Could not get lock /var/lib/dpkg/lock-frontend. It is held by process
  # 123 (apt-get)", "Unable to lock directory /var/lib/apt/lists/", ...
  lock=$(echo "$line" | grep -o '/[^ (),]*' | head -n 1) || true
  lock=${lock%.}
  [[ $lock != */ ]] || lock+=lock
  holder=$(echo "$line" | grep -o 'held by process [0-9]* ([^)]*)') || true
  if [ -z "$holder" ] && [ -n "$lock" ]; then
    users=$(lock_users "$lock")
    [ -z "$users" ] || holder="open in process $users"
  fi
  echo "apt's lock ${lock:-(unnamed)}${holder:+, $holder}"
}

# apt_get ARG...: apt-get as root, without questions, its output shown;
# tried again while another process holds one of apt's locks
# (DPkg::Lock::Timeout covers dpkg's lock, not the lists lock that
# "update" takes), until lock_deadline: then it says which lock and what
# holds it, in one line, and fails. Other failures end the script at once.
apt_get() {
  local log busy told=0
  log=$(mktemp)
  until "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -y \
        -o Dpkg::Options::=--force-confdef -o Dpkg::Options::=--force-confold \
        -o DPkg::Lock::Timeout=$((lock_deadline > SECONDS ? lock_deadline - SECONDS : 0)) \
        "$@" 2>&1 | tee "$log" >&2; do
    if busy=$(apt_lock_busy "$log"); then
      if [ "$SECONDS" -lt "$lock_deadline" ]; then
        [ "$told" = 1 ] ||
          echo "packages.sh: waiting for $busy ($((lock_wait / 60)) minutes at most in all)" >&2
        told=1
        sleep 5
        continue
      fi
      echo "packages.sh: gave up after $((lock_wait / 60)) minutes waiting for $busy" >&2
    fi
    rm -f "$log"
    return 1
  done
  rm -f "$log"
}

# One of ours at a time; the one that waited finds most of its list done.
lock=$(lock_directory)/setup-packages.lock
exec 9>"$lock"
if ! flock -n 9; then
  echo "packages.sh: another packages.sh is installing; waiting for it (at most 30 minutes)" >&2
  flock -w 1800 9 ||
    { echo "packages.sh: gave up after 30 minutes: $lock is still held" >&2; exit 1; }
fi
mapfile -t to_install < <(missing)
[ ${#to_install[@]} -eq 0 ] && exit 0
echo "Installing: ${to_install[*]}" >&2
lock_deadline=$((SECONDS + lock_wait))
apt_get update -qq
apt_get install -qq --no-install-recommends "${to_install[@]}"
