#!/usr/bin/env bash
# mirror.sh: prints the Debian package mirror this machine installs from
# (the first non-security URI of its apt sources), so that the roots of
# other releases come from the same place.
set -euo pipefail
uri=""
if [ -d /etc/apt/sources.list.d ]; then
  uri=$(cat /etc/apt/sources.list.d/*.sources 2>/dev/null |
        awk '/^URIs:/ && $2 !~ /security/ {print $2; exit}')
fi
if [ -z "$uri" ]; then
  uri=$(cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null |
        awk '$1 == "deb" && $0 !~ /security/ {for (i = 2; i <= NF; i++) if ($i ~ /:\/\//) {print $i; exit}}')
fi
echo "${uri:-http://deb.debian.org/debian}"
