#!/usr/bin/env bash
# run_as_user.sh ROOT HOME DIST COMMAND...: runs COMMAND in ROOT as a user
# of that system would start it: as the unprivileged user 65534 (nobody),
# in the distribution directory /opt/vemo-dist, with HOME=/home/user, the
# caller's X display and LANG, and nothing else of the caller's
# environment. HOME and DIST of this machine are bound over /home/user
# and /opt/vemo-dist of the root, and the X server's socket directory
# into it, in a mount namespace of the command's own (the root itself is
# not changed; see desktop_root.sh). The process keeps this script's id,
# so it can be waited for and killed.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$1 home=$2 dist=$3
shift 3
exec "$here/in_root.sh" "$root" --proc --bind "$home" /home/user --bind "$dist" /opt/vemo-dist \
  --bind /tmp/.X11-unix /tmp/.X11-unix -- \
  setpriv --reuid=65534 --regid=65534 --clear-groups \
  /usr/bin/env -i HOME=/home/user DISPLAY="$DISPLAY" LANG="${LANG:-C}" \
  PATH=/usr/local/bin:/usr/bin:/bin \
  /bin/sh -c 'cd /opt/vemo-dist && exec "$@"' run_as_user "$@"
