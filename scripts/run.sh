#!/usr/bin/env bash
# Installs what is missing, builds the program (Release) and runs it with the
# given arguments: scripts/run.sh [switch] [file...]
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$top/scripts/setup.sh"
build="$top/build/release"
log="$(mktemp)"
trap 'rm -f "$log"' EXIT
# Quiet when all is well; the build's own output when it is not.
if ! { cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVZI_BUILD_TESTS=OFF &&
       cmake --build "$build" --target VZIUtil; } >"$log" 2>&1; then
  cat "$log" >&2
  exit 1
fi
rm -f "$log"
# Relative file names are made absolute by the program itself.
exec "$build/VZIUtil" "$@"
