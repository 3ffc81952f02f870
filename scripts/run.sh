#!/usr/bin/env bash
# Installs what is missing, builds the program (Release) and runs it with the
# given arguments: scripts/run.sh [switch] [file...]
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$top/scripts/setup.sh"
build="$top/build/release"
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVZI_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target VZIUtil >/dev/null
# Relative file names are made absolute by the program itself.
exec "$build/VZIUtil" "$@"
