#!/usr/bin/env bash
# desktop_root.sh SUITE [--arch ARCH] [--all-fonts]: prints the path of a
# cached root of Debian SUITE (for this machine's architecture, or ARCH:
# arm64, made and used under emulation, see make_root.sh) that holds what a desktop has for fonts: fontconfig with
# the system font cache its packages build, the desktop's own Tk (wish8.6,
# with the system's libXft) and many fonts. By default the font set is the
# one the tests use: about 130 font files of several families, one of them
# for CJK text; with --all-fonts it is a desktop's large set (the Noto
# families with CJK, TeX Gyre, URW base35, DejaVu, Liberation, Lato, Open
# Sans, Roboto, Cantarell: about 2,600 font files), for the benchmark.
# Made the first time (make_root.sh). Users of the root bind their home,
# their distribution and the X socket directory over its empty
# /home/user, /opt/vemo-dist and /tmp/.X11-unix (run_as_user.sh); never
# change it otherwise, copy it (cp -ax).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
suite=$1
shift
arch=()
if [ "${1:-}" = --arch ]; then
  arch=(--arch "$2")
  shift 2
fi
packages=(fontconfig tk8.6 fonts-dejavu-core fonts-dejavu-extra fonts-liberation2
  fonts-urw-base35 fonts-texgyre fonts-lato fonts-cantarell)
if [ "${1:-}" = --all-fonts ]; then
  root=$("$here/make_root.sh" desktop-all "$suite" "${arch[@]}" "${packages[@]}" \
    fonts-noto-core fonts-noto-extra fonts-noto-ui-core fonts-noto-ui-extra \
    fonts-noto-mono fonts-noto-cjk fonts-liberation fonts-open-sans fonts-roboto)
else
  root=$("$here/make_root.sh" desktop "$suite" "${arch[@]}" "${packages[@]}" fonts-wqy-microhei)
fi
mkdir -p "$root/home/user" "$root/opt/vemo-dist" "$root/tmp/.X11-unix"
echo "$root"
