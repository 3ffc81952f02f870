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

# The middle one of the figures (the lower middle of an even count).
median() { printf '%s\n' "$@" | sort -g | sed -n "$(( ($# + 1) / 2 ))p"; }

# One timed run of a shell command line, its output dropped: prints
# "wall user sys" in seconds.
timed() {
  local s e t
  t=$(mktemp)
  s=$(date +%s.%N)
  /usr/bin/time -f '%U %S' -o "$t" sh -c "$1" >/dev/null 2>&1 || true
  e=$(date +%s.%N)
  echo "$(echo "$e - $s" | bc) $(tail -1 "$t")"
  rm -f "$t"
}

# versus <label> <runs> <prepare> <A> <B>: the program (A) and its anchor
# (B) in turn, A B A B ..., after one untimed round of each; `prepare` runs
# untimed before every run (removing outputs, sync). Pairing keeps the ratio
# meaningful when the machine's speed drifts. Prints one line: the medians
# of wall (system, user + system) seconds and of the pairwise wall ratios
# A/B. On a loaded machine wall time is mostly waiting: compare cpu there.
versus() {
  local label=$1 runs=$2 prepare=$3 a=$4 b=$5 i ta tb
  local wa=() wb=() sa=() sb=() ca=() cb=() ratio=()
  eval "$prepare"; sh -c "$a" >/dev/null 2>&1 || true
  eval "$prepare"; sh -c "$b" >/dev/null 2>&1 || true
  for ((i = 0; i < runs; i++)); do
    eval "$prepare"; read -r -a ta <<<"$(timed "$a")"
    eval "$prepare"; read -r -a tb <<<"$(timed "$b")"
    wa+=("${ta[0]}") sa+=("${ta[2]}") wb+=("${tb[0]}") sb+=("${tb[2]}")
    ca+=("$(echo "${ta[1]} + ${ta[2]}" | bc)") cb+=("$(echo "${tb[1]} + ${tb[2]}" | bc)")
    ratio+=("$(echo "scale=3; ${ta[0]} / ${tb[0]}" | bc)")
  done
  printf '%s: %.3f s (sys %.2f, cpu %.2f) vs %.3f s (sys %.2f, cpu %.2f), ratio %.2f\n' "$label" \
    "$(median "${wa[@]}")" "$(median "${sa[@]}")" "$(median "${ca[@]}")" \
    "$(median "${wb[@]}")" "$(median "${sb[@]}")" "$(median "${cb[@]}")" "$(median "${ratio[@]}")"
}

# make_disc_image <MB>: $work/disc<MB>.vzi, an uncompressed image of a real
# volume padded with random files (needs the make_image target built).
make_disc_image() {
  local mb=$1 tree="$work/tree$1"
  [ -f "$work/disc$mb.vzi" ] && return
  rm -rf "$tree" && mkdir -p "$tree"
  seq 1 100000 > "$tree/numbers.txt"
  head -c "$((mb * 1024 * 1024))" /dev/urandom > "$tree/random.bin"
  genisoimage -quiet -V BENCH -o "$work/disc$mb.iso" "$tree"
  "$build/bench/make_image" "$work/disc$mb.iso" "$work/disc$mb.vzi"
  rm -rf "$tree" "$work/disc$mb.iso"
}
