#!/usr/bin/env bash
# try.sh: builds the installer and starts it in the sample distribution,
# with a throwaway home directory so that nothing of yours is touched.
# Without a display it runs under Xvfb, saves a screenshot and says where.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/tools/build.sh" "$top/build" -DBUILD_TESTING=OFF

home=$(mktemp -d)
dist=$(mktemp -d)
cp -r "$top/sample/." "$dist"
echo "Installing from $dist with HOME=$home (the default path is $home/vemo)"
cd "$dist"

if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  exec env HOME="$home" "$top/build/setup"
fi

echo "No display: running under Xvfb."
shot="$top/build/setup-screenshot.png"
"$top/tests/with_xvfb.sh" bash -c '
  env HOME="$1" "$2" & app=$!
  sleep 2
  import -window root "$3"
  kill $app
' _ "$home" "$top/build/setup" "$shot"
echo "Screenshot of the installer: $shot"
