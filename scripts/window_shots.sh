#!/usr/bin/env bash
# Pictures of every window in both languages under a virtual X server, to
# check by eye that no text is clipped or overlapping.
# Usage: scripts/window_shots.sh [BUILD_DIR] [OUTPUT_FOLDER]
# BUILD_DIR defaults to the first build with tests of build/asan (the one
# scripts/test.sh makes), build/debug, build; build/asan is made when none is.
set -euo pipefail
out=${2:-/tmp/vzi-window-shots}
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
if [ $# -ge 1 ]; then
  build=$1
else
  # A build with the tests (scripts/test.sh's, or a developer's); made as
  # scripts/test.sh makes it when there is none.
  build=""
  for b in build/asan build/debug build; do
    if [ -f "$top/$b/CMakeCache.txt" ] && grep -q '^VZI_BUILD_TESTS:BOOL=ON' "$top/$b/CMakeCache.txt"; then
      build=$top/$b
      break
    fi
  done
  if [ -z "$build" ]; then
    build=$top/build/asan
    cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVZI_SANITIZE=ON -DVZI_WERROR=ON >/dev/null
  fi
fi
cmake --build "$build" --target window_shots >/dev/null
mkdir -p "$out"
# The X platform plugin keeps a few allocations (D-Bus) to the end of the process.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}
for lang in C ja_JP.UTF-8; do
  LC_ALL= LC_MESSAGES= LANG=$lang QT_QPA_PLATFORM=xcb \
    xvfb-run -a -s "-screen 0 1280x1024x24" "$build/tests/window_shots" "$out"
done
echo "window_shots: pictures in $out" >&2
