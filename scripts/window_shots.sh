#!/usr/bin/env bash
# Pictures of every window in both languages under a virtual X server, to
# check by eye that no text is clipped or overlapping.
# Usage: scripts/window_shots.sh [BUILD_DIR] [OUTPUT_FOLDER]
set -euo pipefail
out=${2:-/tmp/vzi-window-shots}
if [ $# -ge 1 ]; then
  build=$1
else
  # The build this checkout has: scripts/run.sh's, or a developer's.
  root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
  build=""
  for b in build/release build/asan build/debug build; do
    if [ -f "$root/$b/CMakeCache.txt" ]; then build=$root/$b; break; fi
  done
  if [ -z "$build" ]; then
    echo "window_shots: no configured build under $root/build; give its folder: $0 BUILD_DIR" >&2
    exit 1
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
