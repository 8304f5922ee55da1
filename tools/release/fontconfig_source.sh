#!/usr/bin/env bash
# fontconfig_source.sh SUITE DIR: downloads the source package of
# fontconfig of Debian SUITE into DIR with apt-get, from the mirror this
# machine uses, through a private apt state under DIR (the machine's own
# package lists stay untouched).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
suite=$1 dir=$2
state=$dir/apt
mkdir -p "$state/lists/partial" "$state/cache/archives/partial"
echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $("$here/mirror.sh") $suite main" \
  >"$state/sources.list"
options=(
  -o Dir::Etc::SourceList="$state/sources.list"
  -o Dir::Etc::SourceParts=/nonexistent
  -o Dir::State::Lists="$state/lists"
  -o Dir::Cache="$state/cache"
  -o Debug::NoLocking=1
)
apt-get "${options[@]}" -qq update
(cd "$dir" && apt-get "${options[@]}" -qq source --download-only fontconfig)
