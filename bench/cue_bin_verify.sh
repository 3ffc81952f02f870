#!/usr/bin/env bash
# -c and -v of a 650 MB uncompressed image against their anchors, side by
# side in interleaved runs (medians): -c against cp of the BIN it writes,
# -v against sha1sum of the image; and the peak memory of both for a 100 MB
# and a 650 MB image (flat in the image size).
#   bench/cue_bin_verify.sh [work folder]   (needs about 3 GB free there)
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
bench_setup "${1:-}" '[VZI2ISO_MISC]\nVERBOSE=0\n' make_image

make_disc() {  # size in MB: a real volume padded with random files
  local mb=$1 tree="$work/tree$1"
  rm -rf "$tree" && mkdir -p "$tree"
  seq 1 100000 > "$tree/numbers.txt"
  head -c "$((mb * 1024 * 1024))" /dev/urandom > "$tree/random.bin"
  genisoimage -quiet -V BENCH -o "$work/disc$mb.iso" "$tree"
  "$build/bench/make_image" "$work/disc$mb.iso" "$work/disc$mb.vzi"
  rm -rf "$tree" "$work/disc$mb.iso"
}

for mb in 100 650; do [ -f "$work/disc$mb.vzi" ] || make_disc "$mb"; done
cd "$work"
export -n DISPLAY WAYLAND_DISPLAY
rm -f disc650.bin disc650.cue && bin/VZIUtil -c disc650.vzi >/dev/null
mv disc650.bin reference.bin
cat disc650.vzi reference.bin > /dev/null  # warm the page cache
echo "== -c disc650.vzi vs cp of its BIN ($(stat -c %s reference.bin) bytes)"
farm-bench -n 5 --timeout 600 --vs "sh -c 'rm -f copy.bin; sync; cp reference.bin copy.bin'" -- \
  sh -c 'rm -f disc650.bin disc650.cue; sync; bin/VZIUtil -c disc650.vzi'
echo "== -v disc650.vzi vs sha1sum disc650.vzi"
farm-bench -n 5 --timeout 600 --vs "sha1sum disc650.vzi" -- bin/VZIUtil -v disc650.vzi
for mb in 100 650; do
  rm -f "disc$mb.bin" "disc$mb.cue"
  c=$(/usr/bin/time -v bin/VZIUtil -c "disc$mb.vzi" 2>&1 >/dev/null | awk -F: '/Maximum resident/ {print $2}')
  v=$(/usr/bin/time -v bin/VZIUtil -v "disc$mb.vzi" 2>&1 >/dev/null | awk -F: '/Maximum resident/ {print $2}')
  echo "peak resident memory, $mb MB image: -c$c kB, -v$v kB"
done
rm -f disc*.bin disc*.cue copy.bin reference.bin
