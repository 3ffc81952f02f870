#!/usr/bin/env bash
# Pictures of every window in both languages under a virtual X server, to
# check by eye that no text is clipped or overlapping.
# Usage: scripts/window_shots.sh [BUILD_DIR] [OUTPUT_FOLDER]
# BUILD_DIR defaults to build/asan, the build scripts/test.sh makes; it is
# configured as that script does when it does not exist yet.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build=${1:-$top/build/asan}
out=${2:-/tmp/vzi-window-shots}
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVZI_SANITIZE=ON -DVZI_WERROR=ON >/dev/null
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
