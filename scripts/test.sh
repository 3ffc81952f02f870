#!/usr/bin/env bash
# Installs what is missing, checks the code's layout, builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs the whole suite: unit, window and
# end-to-end tests, and every fuzz target replayed over its seed corpus; then
# builds the Debian package, checks it, and as root installs and removes it.
# Exits non-zero on any failure.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$top/scripts/setup.sh"
"$top/scripts/check_format.sh"
build="$top/build/asan"
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVZI_SANITIZE=ON -DVZI_WERROR=ON >/dev/null
cmake --build "$build"
export QT_QPA_PLATFORM=offscreen
export LSAN_OPTIONS="suppressions=$top/tests/lsan.supp:print_suppressions=0"
ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
# The Debian package: built, checked with lintian, and (as root) installed,
# run and removed again.
"$top/scripts/test_package.sh"
