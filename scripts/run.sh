#!/usr/bin/env bash
# Installs what is missing, builds the program (Release) and runs it with the
# given arguments: scripts/run.sh [switch] [file...]
# The build uses every processor; CMAKE_BUILD_PARALLEL_LEVEL=N limits it to N jobs.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$top/scripts/setup.sh"
build="$top/build/release"
log="$(mktemp)"
trap 'rm -f "$log"' EXIT

# Ninja's "[done/total]" lines become one line on standard error: redrawn in
# place on a terminal, a line per tenth of the build otherwise. Nothing shows
# when there is nothing to build; everything goes to the log for a failure.
show_progress() {
  local line shown=0 tenth=-1 done total
  while IFS= read -r line; do
    printf '%s\n' "$line" >>"$log"
    # The check of globbed folders runs on every call: no build yet.
    [[ $line =~ ^\[([0-9]+)/([0-9]+)\]\ (.*) ]] || continue
    [[ ${BASH_REMATCH[3]} == Re-checking* ]] && continue
    done=${BASH_REMATCH[1]} total=${BASH_REMATCH[2]}
    [ "$shown" = 1 ] || { [ "$first" = 1 ] || echo "run.sh: building…" >&2; shown=1; }
    if [ -t 2 ]; then
      printf '\rrun.sh: %d/%d' "$done" "$total" >&2
    elif [ $((done * 10 / total)) -ne "$tenth" ]; then
      tenth=$((done * 10 / total))
      echo "run.sh: $done/$total" >&2
    fi
  done
  if [ "$shown" = 1 ] && [ -t 2 ]; then echo >&2; fi
}

fail() {
  cat "$log" >&2
  exit 1
}

# Configure once; afterwards ninja reruns cmake itself when a CMakeLists.txt
# changes, so an ordinary call costs only ninja's check (run directly: cmake
# --build would add a tenth of a second).
first=0
if [ ! -f "$build/build.ninja" ]; then
  first=1
  echo "run.sh: building (first run, a few minutes)…" >&2
  cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVZI_BUILD_TESTS=OFF >"$log" 2>&1 || fail
fi
ninja -C "$build" ${CMAKE_BUILD_PARALLEL_LEVEL:+-j "$CMAKE_BUILD_PARALLEL_LEVEL"} VZIUtil 2>&1 |
  show_progress || fail
rm -f "$log"
# Relative file names are made absolute by the program itself.
exec "$build/VZIUtil" "$@"
