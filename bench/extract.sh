#!/usr/bin/env bash
# Converting a large uncompressed VZI image to its track file, against cp of
# the same bytes (warm page cache), side by side with several repetitions;
# and the peak resident memory for a 100 MB and a 650 MB image.
#   bench/extract.sh [work folder] [runs]   (needs about 3 GB free there)
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
bench_setup "${1:-}" '[VZI2ISO_MISC]\nVERBOSE=0\n' make_image

for mb in 100 650; do make_disc_image "$mb"; done
cd "$work"
cat disc650.vzi > /dev/null  # warm the page cache
# Each run starts with no dirty pages of the one before, so that neither
# pays for the other's write-back.
versus "extract 650 MB vs cp" "${2:-7}" 'rm -f disc650_01.iso copy.bin; sync' \
  'exec env -u DISPLAY bin/VZIUtil disc650.vzi' 'exec cp disc650.vzi copy.bin'
for mb in 100 650; do
  rm -f "disc${mb}_01.iso"
  rss=$(env -u DISPLAY /usr/bin/time -f %M bin/VZIUtil "disc$mb.vzi" 2>&1 >/dev/null | tail -1)
  echo "peak resident memory, $mb MB image: $rss kB"
done
rm -f disc*_01.iso copy.bin
