# Shared by the benchmark scripts (sourced): builds the Release program and
# the given extra targets, puts the program with `settings` (INI text) into
# $work/bin, and offers the timing helpers.
#   bench_setup <work folder or ""> <settings> [extra targets...]
bench_setup() {
  top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
  work="${1:-$(mktemp -d)}"
  local settings=$2
  shift 2
  build="$top/build/bench"
  "$top/scripts/setup.sh"
  cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVZI_BENCH=ON -DVZI_BUILD_TESTS=OFF >/dev/null
  cmake --build "$build" --target VZIUtil "$@" >/dev/null
  mkdir -p "$work/bin"
  cp "$build/VZIUtil" "$work/bin/"
  printf '%b' "$settings" > "$work/bin/VZIUtil.ini"
}

# Wall-clock seconds of one command, its output dropped.
seconds() { local s e; s=$(date +%s.%N); "$@" >/dev/null 2>&1; e=$(date +%s.%N); echo "$e - $s" | bc; }

# The middle one of five figures.
median() { printf '%s\n' "$@" | sort -n | sed -n 3p; }
