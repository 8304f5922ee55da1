#!/usr/bin/env bash
# packages.sh: installs the Debian packages that building and testing the
# installer need, when any is missing (apt-get update first).
set -euo pipefail

needed=(
  g++ cmake make pkg-config
  tcl8.6-dev tk8.6-dev tk8.6          # static libraries, headers, scripts; wish drives the tests
  libx11-dev libxft-dev libxss-dev libxext-dev libfontconfig-dev libfreetype-dev zlib1g-dev
  libgtest-dev                        # the C++ tests
  xvfb xdotool x11-utils              # a real X server, real input, xdpyinfo
  imagemagick                         # screenshots when no display is at hand
  time                                # peak memory in the benchmarks
  valgrind                            # memcheck of an installation; callgrind in bench/
  strace                              # which files the program opens
  locales                             # sources of the legacy locales the tests compile
  firefox-esr chromium                # the user guide in real browsers
)

missing=()
for package in "${needed[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo=sudo
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
