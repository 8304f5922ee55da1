#!/usr/bin/env bash
# in_root.sh ROOT [--proc] [--bind HOST-PATH ROOT-PATH]... -- COMMAND...:
# runs COMMAND as root inside ROOT (chroot), in a mount namespace of its
# own: /proc (with --proc) and the bound paths are mounted there only, so
# they vanish with the command and never show in the root seen from
# outside (which may then be copied safely with cp -ax). A root of the
# cache (make_root.sh) is in use while the command runs: its lock is held
# shared until the command and everything it started have ended, so that
# it is not deleted meanwhile.
set -euo pipefail
root=$1
shift
proc=0
binds=()
while [ $# -gt 0 ]; do
  case $1 in
    --proc) proc=1; shift ;;
    --bind) binds+=("$2" "$3"); shift 3 ;;
    --) shift; break ;;
    *) echo "in_root.sh: unknown option $1" >&2; exit 2 ;;
  esac
done

if [ -e "$root.lock" ]; then
  exec 7<"$root.lock"
  flock -s 7
  if [ ! -e "$root/.complete" ]; then
    echo "in_root.sh: $root has been deleted as out of date; make it again" >&2
    exit 1
  fi
fi

# The mounts happen inside the new namespace, then the command replaces
# the shell there.
exec unshare -m --propagation private bash -c '
  set -e
  root=$1 proc=$2 count=$3
  shift 3
  while [ "$count" -gt 0 ]; do
    if [ -d "$1" ]; then
      mkdir -p "$root/$2"
    else
      mkdir -p "$(dirname "$root/$2")"
      [ -e "$root/$2" ] || : > "$root/$2"
    fi
    mount --bind "$1" "$root/$2"
    shift 2
    count=$((count - 1))
  done
  if [ "$proc" = 1 ]; then
    mount -t proc proc "$root/proc"
  fi
  exec chroot "$root" "$@"
' in_root "$root" "$proc" $((${#binds[@]} / 2)) "${binds[@]}" "$@"
