#!/usr/bin/env bash
# smoke.sh BUILD-DIR [--shipped BINARY]: runs the benchmarks of bench/run.sh
# once each on a small input (BENCH_SMOKE=1) under Xvfb, against the
# setup built in BUILD-DIR, and checks that every part printed its
# section and each of its lines: a file the benchmarks read that moved,
# or a command of the installer that they drive that changed, fails it.
# The figures themselves are not looked at. With --shipped (as root,
# like run.sh): the parts that measure the shipped binary BINARY instead,
# its start-up against wish (bench.tcl) and its first starts on a Debian
# 11 desktop (desktop.tcl). Prints the benchmarks' output; exits 1 when
# a line is missing or a benchmark failed.
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$1
shipped=
[ "${2:-}" != --shipped ] || shipped=$3

# The lines each part prints, as extended regexps that a line of the
# output must match: the words around each figure, never its value.
# bench.tcl's small input is a tree of 2 x 5 files (of 4 KB), one of 2 x
# 10 (of 1 KB) and a 4 MB file.
tree="10 x 4 KB"
lines_of_parts=(
  startup "^start-up to mapped window: setup .* ms, wish .* ms, ratio .* runs\)$"
  startup "^peak memory: +setup .* MB, wish .* MB, ratio "
  startup "^start-up instructions: +setup .* M, wish .* M, ratio .*\(callgrind\)$"
  size "^binary size, stripped: +.* MB "
  files "^install $tree: +setup .* ms, cp -r \+ sync -f .* ms, ratio "
  files "^ +cp -r .* ms, ratio .* \(the sync alone .* ms\); cp -a \+ sync -f .* ms, ratio "
  files "^ +peak memory installing .* MB, .* bytes a file; replacing .* MB, .* bytes a file \(goal <= 200 at 1,000,000 files\)$"
  files "^replace $tree: +setup .* ms, setup installing fresh .* ms, ratio .*\(goal <= 1.2; "
  files "^ +rm -rf \+ cp -r \+ sync -f .* ms, ratio .*; cp -r \+ sync -f .* ms, ratio "
  files "^ +setup's runs: "
  files "^redrawing during the install: .* different pictures in 5 screenshots$"
  files "^checks before overwriting: +.* ms on a 10-file installation; +the overwrite .* s, checks .* % of it "
  phases "^where the time of installing $tree goes, median of 1 traced runs \(span .* ms\):$"
  phases "^where the time of replacing $tree goes, median of 1 traced runs \(span .* ms\):$"
  phases "^    copy: the data \(copyRegularFiles\) +.* ms .* %$"
  phases "^    previous installation's deletion begun \(removeBehind\) +.* ms .* %$"
  phases "^  by procedure and command \(the innermost traced one running\):$"
  phases "^    copyRegularFiles +.* ms .* % +.* calls$"
  phases "^system calls of installing $tree, one run under strace \(span .* ms\):$"
  phases "^system calls of replacing $tree, one run under strace \(span .* ms\):$"
  phases "^    syncfs +.* calls +.* ms$"
  phases "^    renameat2 +.* calls +.* ms$"
  many "^install 20 x 1 KB: +setup .* ms, cp -r \+ sync -f .* ms, ratio "
  many "^replace 20 x 1 KB: +setup .* ms, setup installing fresh .* ms, ratio .*\(goal <= 1.2; "
  many "^ +rm -rf \+ cp -r \+ sync -f .* ms, ratio .*; cp -r \+ sync -f .* ms, ratio "
  big "^install one 4 MB file: +setup .* ms, cp -r \+ sync -f .* ms, ratio "
  big "^replace one 4 MB file: +setup .* ms, setup installing fresh .* ms, ratio .*\(goal <= 1.2; "
)
lines_of_shipped=(
  shipped "^shipped, first start, no font cache: +start-up .* ms, wish .* ms, ratio .*; peak memory .* MB, wish .* MB, ratio "
  shipped "^shipped, later starts: +start-up .* ms, wish .* ms, ratio .*; peak memory .* MB, wish .* MB, ratio "
  shipped "^shipped binary size: +.* MB "
  desktop "^desktop bullseye \(fontconfig .*, .* font files\), user 65534, median of 1 alternating runs:$"
  desktop "^  shipped, first start: +.* ms, ratio to wish8.6 "
  desktop "^  shipped, later starts: +.* ms, ratio to wish8.6 "
  desktop "^  wish8.6, first start: +.* ms, ratio to wish8.6 "
  desktop "^  bytes left in the new home: shipped .*, wish8.6 "
)

output=$(mktemp)
trap 'rm -f "$output"' EXIT
failed=0
# run SCRIPT ARG...: one benchmark script under Xvfb, its output shown
# and kept.
run() {
  local script=$1
  shift
  if ! BENCH_SMOKE=1 "$top/tests/with_xvfb.sh" wish "$top/bench/$script" "$@" 2>&1 |
      tee -a "$output"; then
    echo "smoke.sh: bench/$script failed"
    failed=1
  fi
}
if [ -z "$shipped" ]; then
  BENCH="startup size files phases many big" run bench.tcl "$build" "$top"
  expected=("${lines_of_parts[@]}")
else
  BENCH=shipped run bench.tcl "$build" "$top" "$shipped"
  run desktop.tcl "$build" "$top" "$shipped"
  expected=("${lines_of_shipped[@]}")
fi

for ((i = 0; i < ${#expected[@]}; i += 2)); do
  if ! grep -Eq -- "${expected[i + 1]}" "$output"; then
    echo "smoke.sh: part ${expected[i]} printed no line matching: ${expected[i + 1]}"
    failed=1
  fi
done
[ "$failed" = 1 ] || echo "smoke.sh: every part printed its lines"
exit $failed
