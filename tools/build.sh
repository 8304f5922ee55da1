#!/usr/bin/env bash
# build.sh BUILD-DIR [CMAKE-OPTION...]: installs what building needs when
# anything is missing (packages.sh --build), then configures and builds
# everything in BUILD-DIR.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$1
shift
"$top/tools/packages.sh" --build
cmake -S "$top" -B "$build" "$@" >/dev/null
cmake --build "$build" -j "$(nproc)"
