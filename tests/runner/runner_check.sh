#!/usr/bin/env bash
# runner_check.sh WITH-XVFB CASE-FILE: proves that the GUI test runner
# (wish with tcltest under with_xvfb.sh) fails when a case fails and
# passes when none does. CASE-FILE holds one passing case, runner-1.1,
# and one failing case, runner-2.1.
set -u
with_xvfb=$1
case_file=$2
status=0

output=$("$with_xvfb" wish "$case_file" 2>&1)
code=$?
if [ "$code" -eq 0 ]; then
  echo "runner_check: a failing case gave exit status 0"
  status=1
fi
if ! grep -q $'Failed\t1$' <<<"$output"; then
  echo "runner_check: the failing case was not counted"
  status=1
fi

output=$("$with_xvfb" wish "$case_file" -skip runner-2.1 2>&1)
code=$?
if [ "$code" -ne 0 ]; then
  echo "runner_check: only passing cases gave exit status $code"
  status=1
fi

[ "$status" -eq 0 ] || echo "$output"
exit "$status"
