#!/usr/bin/env bash
# wait_for_binary.sh BINARY [STATUS]: the setup for every test of the
# shipped binary BINARY. Given STATUS, the file into which tools/test.sh
# writes the exit status of tools/release.sh, which builds BINARY
# meanwhile: waits until it is there, and fails with release.sh's output
# (release.log beside STATUS) when that failed. Without STATUS (BINARY
# was built before): fails only when BINARY is not there.
set -u
binary=$1
status_file=${2:-}
if [ -n "$status_file" ]; then
  until [ -s "$status_file" ]; do
    sleep 1
  done
  status=$(cat "$status_file")
  if [ "$status" != 0 ]; then
    echo "wait_for_binary.sh: tools/release.sh failed (status $status):" >&2
    cat "$(dirname "$status_file")/release.log" >&2
    exit 1
  fi
fi
if [ ! -x "$binary" ]; then
  echo "wait_for_binary.sh: $binary is not there" >&2
  exit 1
fi
