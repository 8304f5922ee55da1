#!/usr/bin/env bash
# valgrind_install.sh SETUP SOURCE-DIR: a complete installation of the
# sample distribution under valgrind's memcheck (run under with_xvfb.sh);
# fails on any memory error. Leaks are reported, not counted: Tcl and Tk
# keep their memory until the process ends.
set -euo pipefail
setup=$1
source_dir=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home/.sdr"
echo "*rtpName: Ada" > "$work/home/.RTPdefaults"
cp -r "$source_dir/sample" "$work/dist"
cd "$work/dist"
HOME="$work/home" valgrind --error-exitcode=9 --leak-check=full \
  --errors-for-leak-kinds=none --log-file="$work/valgrind.log" "$setup" &
app=$!
wish <<'DRIVER'
set deadline [expr {[clock seconds] + 120}]
proc wait_until {condition} {
    while {[clock seconds] < $::deadline} {
        if {[uplevel #0 [list expr $condition]]} return
        after 200
    }
    puts stderr "timed out waiting for: $condition"
    exit 1
}
wait_until {![catch {send tk {winfo ismapped .}} m] && $m}
send tk {after 0 {Install .1.4.t}}
wait_until {![catch {send tk {winfo exists .__tk__messagebox}} m] && $m}
puts [send tk {.__tk__messagebox.msg cget -text}]
send tk {after 0 {.__tk__messagebox.ok invoke; after 500 exit}}
exit 0
DRIVER
status=0
wait "$app" || status=$?
grep -E "ERROR SUMMARY|definitely lost" "$work/valgrind.log"
if [ "$status" -ne 0 ]; then
  cat "$work/valgrind.log"
  echo "valgrind_install: exit status $status"
  exit 1
fi
[ -f "$work/home/vemo/bin/vemo" ] || { echo "valgrind_install: nothing installed"; exit 1; }
