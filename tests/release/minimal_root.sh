#!/usr/bin/env bash
# minimal_root.sh SUITE [ARCH]: prints the path of the cached minimal root
# of Debian SUITE (for this machine's architecture, or ARCH: arm64) in
# which the shipped binary is tried (making it the first time): glibc,
# libX11, fontconfig's configuration and one font family, as the base
# system has them, nothing more. Never change it in place: copy it
# (cp -ax).
set -euo pipefail
tools=$(cd "$(dirname "$0")/../../tools/release" && pwd)
exec "$tools/make_root.sh" run "$1" ${2:+--arch "$2"} libx11-6 fontconfig-config fonts-dejavu-core
