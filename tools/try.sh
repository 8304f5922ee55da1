#!/usr/bin/env bash
# try.sh: builds the installer and starts it in the sample distribution,
# with a throwaway home directory so that nothing of yours is touched.
# Without a display it runs under Xvfb, saves a screenshot and says where.
# The home and the copy of the distribution go when it ends, however it
# ends; the screenshot stays.
# Installs what that needs when anything is missing (packages.sh --try),
# nothing of the tests'.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/tools/packages.sh" --try

# Not while tools/test.sh runs in this checkout, nor while another try.sh
# builds there (both hold the checkout's lock meanwhile): this build
# would change their build directory.
exec 8<"$top"
if ! flock -n 8; then
  echo "try.sh: another tools/try.sh or tools/test.sh is running in $top; try again when it has ended" >&2
  exit 1
fi
"$top/tools/build.sh" "$top/build" -DBUILD_TESTING=OFF 8<&-
exec 8<&-

# remove_temporary: removes the throwaway home and the copy of the sample,
# if made yet, when the script ends, however it ends (the installer may
# have left read-only directories there).
remove_temporary() {
  local dir
  for dir in "$home" "$dist"; do
    [ -z "$dir" ] || { chmod -R u+rwX "$dir" 2>/dev/null || true; rm -rf "$dir"; }
  done
}
home="" dist=""
trap remove_temporary EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

home=$(mktemp -d)
dist=$(mktemp -d)
cp -r "$top/sample/." "$dist"
echo "Installing from $dist with HOME=$home (the default path is $home/vemo); both go when try.sh ends"
cd "$dist"

if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  env HOME="$home" "$top/build/setup"
  exit
fi

# The screenshot stays (in the build directory, not in a temporary one).
echo "No display: running under Xvfb."
shot="$top/build/setup-screenshot.png"
"$top/tests/with_xvfb.sh" bash -c '
  env HOME="$1" "$2" & app=$!
  sleep 2
  import -window root "$3"
  kill $app
  wait $app 2>/dev/null || true  # gone before its home is
' _ "$home" "$top/build/setup" "$shot"
echo "Screenshot of the installer: $shot"
