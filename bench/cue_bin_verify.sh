#!/usr/bin/env bash
# -c and -v of a 650 MB uncompressed image against their anchors, side by
# side in interleaved runs (medians): -c against cp of the BIN it writes
# (the copy limit) and against dd of as many zero bytes from user memory
# (the cost of writing them), -v against sha1sum of the image; and the peak
# memory of both for a 100 MB and a 650 MB image (flat in the image size).
#   bench/cue_bin_verify.sh [work folder] [runs]   (needs about 3 GB free there)
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
bench_setup "${1:-}" '[VZI2ISO_MISC]\nVERBOSE=0\n' make_image
for mb in 100 650; do make_disc_image "$mb"; done
cd "$work"
export -n DISPLAY WAYLAND_DISPLAY
rm -f disc650.bin disc650.cue && bin/VZIUtil -c disc650.vzi >/dev/null
mv disc650.bin reference.bin
cat disc650.vzi reference.bin > /dev/null  # warm the page cache
versus "-c 650 MB vs cp of its BIN" "${2:-5}" 'rm -f disc650.bin disc650.cue copy.bin; sync' \
  'exec bin/VZIUtil -c disc650.vzi' 'exec cp reference.bin copy.bin'
mib=$(( $(stat -c %s reference.bin) / 1048576 ))
versus "-c 650 MB vs dd of its size from /dev/zero" "${2:-5}" 'rm -f disc650.bin disc650.cue zero.bin; sync' \
  'exec bin/VZIUtil -c disc650.vzi' "exec dd if=/dev/zero of=zero.bin bs=1M count=$mib"
versus "-v 650 MB vs sha1sum" "${2:-5}" ':' 'exec bin/VZIUtil -v disc650.vzi' 'exec sha1sum disc650.vzi'
for mb in 100 650; do
  rm -f "disc$mb.bin" "disc$mb.cue"
  c=$(/usr/bin/time -f %M bin/VZIUtil -c "disc$mb.vzi" 2>&1 >/dev/null | tail -1)
  v=$(/usr/bin/time -f %M bin/VZIUtil -v "disc$mb.vzi" 2>&1 >/dev/null | tail -1)
  echo "peak resident memory, $mb MB image: -c $c kB, -v $v kB"
done
rm -f disc*.bin disc*.cue copy.bin zero.bin reference.bin
