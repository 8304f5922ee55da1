#!/usr/bin/env bash
# test.sh: builds and runs every test; the C++ tests run a second time
# under AddressSanitizer and UndefinedBehaviorSanitizer. The GUI tests
# start their own Xvfb servers. Exits non-zero when any test fails.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)

# Testing is switched on explicitly: try.sh builds the same tree without it.
"$top/tools/build.sh" "$top/build" -DBUILD_TESTING=ON
(cd "$top/build" && ctest --output-on-failure -j 2)

"$top/tools/build.sh" "$top/build-sanitize" -DSETUP_SANITIZE=ON -DBUILD_TESTING=ON
(cd "$top/build-sanitize" && ctest --output-on-failure -j 2 -L unit)
