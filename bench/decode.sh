#!/usr/bin/env bash
# Decoding whole runs: a compressed VZI image of 128 MiB of real data turned
# into its track file, against zlib's inflate of a deflate -9 stream of the
# same bytes written to a file (and libdeflate, the whole stream at once),
# interleaved runs side by side (medians). Data: "binaries" (shared
# libraries of /usr/lib) and "text" (headers and documentation).
#   bench/decode.sh [work folder] [runs]   (needs about 2 GB free there)
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
bench_setup "${1:-}" '[VZI2ISO_MISC]\nVERBOSE=0\n' make_image inflate_anchor
runs=${2:-5}
cd "$work"
size=$((128 << 20))

corpus() {  # name, find arguments: the files' bytes in name order, cut to 128 MiB
  local name=$1
  shift
  [ -f "$name.data" ] && return
  (for round in 1 2 3; do find "$@" -type f -print0 | sort -z | xargs -0 cat 2>/dev/null; done || true) |
    head -c "$size" > "$name.data.new"
  mv "$name.data.new" "$name.data"
}
images() {  # the compressed images and the deflate stream of a corpus
  local name=$1
  [ "$name.deflate" -nt "$name.data" ] && return
  "$build/bench/make_image" --lz "$name.data" "$name-lz.vzi"
  "$build/bench/make_image" --hc "$name.data" "$name-hc.vzi"
  "$build/bench/inflate_anchor" deflate "$name.data" "$name.deflate.new"
  mv "$name.deflate.new" "$name.deflate"
}
corpus binaries /usr/lib/x86_64-linux-gnu -name '*.so*'
corpus text /usr/include /usr/share/doc \( -name '*.h' -o -name copyright -o -name '*.txt' \)
images binaries
images text

clean='rm -f *_01.iso out.bin; sync'
for name in binaries text; do
  cat "$name"* > /dev/null  # warm the page cache
  for coding in hc lz; do
    # The track file is the data after 16 blocks of system area.
    eval "$clean"
    env -u DISPLAY bin/VZIUtil "$name-$coding.vzi" && cmp -s -i 32768:0 "${name}-${coding}_01.iso" "$name.data" ||
      { echo "$name-$coding.vzi does not decode to its data" >&2; exit 1; }
    versus "$name, ${coding^^} decode vs zlib" "$runs" "$clean" \
      "exec env -u DISPLAY bin/VZIUtil $name-$coding.vzi" "exec $build/bench/inflate_anchor zlib $name.deflate out.bin"
  done
  versus "$name, LZ decode on 2 cores vs 1 (taskset)" "$runs" "$clean" \
    "exec env -u DISPLAY taskset -c 0,1 bin/VZIUtil $name-lz.vzi" "exec env -u DISPLAY taskset -c 0 bin/VZIUtil $name-lz.vzi"
  versus "$name, libdeflate vs zlib" "$runs" "$clean" \
    "exec $build/bench/inflate_anchor libdeflate $name.deflate out.bin $size" \
    "exec $build/bench/inflate_anchor zlib $name.deflate out.bin"
  echo "  ($((size >> 20)) MiB out: MB/s = 134.2 / seconds)"
done
eval "$clean"
