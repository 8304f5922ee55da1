#!/usr/bin/env bash
# try.sh: builds the installer and starts it in the sample distribution,
# with a throwaway home directory so that nothing of yours is touched.
# Without a display it runs under Xvfb, saves a screenshot and says where.
# Installs what that needs when anything is missing (packages.sh --try),
# nothing of the tests'.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/tools/packages.sh" --try

# Not while tools/test.sh runs in this checkout (it holds the checkout's
# lock): this build would change its build directory.
exec 8<"$top"
if ! flock -n 8; then
  echo "try.sh: tools/test.sh is running in $top; try again when it has ended" >&2
  exit 1
fi
"$top/tools/build.sh" "$top/build" -DBUILD_TESTING=OFF 8<&-
exec 8<&-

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
