#!/usr/bin/env bash
# start_in_root.sh ROOT: starts the installer of the distribution in
# /opt/vemo-dist of ROOT as a user of that system would: in that directory,
# with HOME=/home/user, the X display of the caller and nothing else of
# the caller's environment. The X server's socket directory is bound into
# the root, in a mount namespace of the installer's own; the process keeps
# this script's id, so it can be waited for and killed.
set -euo pipefail
tools=$(cd "$(dirname "$0")/../../tools/release" && pwd)
exec "$tools/in_root.sh" "$1" --bind /tmp/.X11-unix /tmp/.X11-unix -- \
  /usr/bin/env -i HOME=/home/user DISPLAY="$DISPLAY" PATH=/usr/local/bin:/usr/bin:/bin \
  /bin/sh -c 'cd /opt/vemo-dist && exec ./setup'
