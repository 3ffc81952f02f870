#!/usr/bin/env bash
# A redump-style CUE/BIN (one MODE1/2352 track, made by our own -c of an
# ISO 9660 volume of /usr/share/doc) packed with High Compress, against the
# same disc packed from its ISO: both images' sizes, and the wall and CPU
# seconds of both packings, side by side.
#   bench/redump.sh [work folder] [MB] [runs]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
bench_setup "${1:-}" '[ISO2VZI_MODE]\nMANUAL_SETUP=0\nCOMPRESS=0\n[VZI2ISO_MISC]\nVERBOSE=0\n'
mb=${2:-100}
runs=${3:-3}
cd "$work"
[ -f doc_full.iso ] || xorriso -as mkisofs -quiet -R -J -o doc_full.iso /usr/share/doc 2>/dev/null
rm -rf iso cue && mkdir -p iso cue
head -c "$((mb * 1048576))" doc_full.iso > iso/game.iso  # a volume cut short is still whole blocks
env -u DISPLAY -u WAYLAND_DISPLAY bin/VZIUtil iso/game.iso
env -u DISPLAY -u WAYLAND_DISPLAY bin/VZIUtil -c iso/game.vzi
mv iso/game.cue iso/game.bin cue/
rm iso/game.vzi
printf '[ISO2VZI_MODE]\nMANUAL_SETUP=0\nCOMPRESS=2\n[VZI2ISO_MISC]\nVERBOSE=0\n' > bin/VZIUtil.ini
versus "pack CUE/BIN (MODE1/2352) vs its ISO, High Compress" "$runs" 'rm -f iso/game.vzi cue/game.vzi; sync' \
  "exec env -u DISPLAY -u WAYLAND_DISPLAY bin/VZIUtil cue/game.cue" "exec env -u DISPLAY -u WAYLAND_DISPLAY bin/VZIUtil iso/game.iso"
rm -f iso/game.vzi cue/game.vzi
env -u DISPLAY -u WAYLAND_DISPLAY bin/VZIUtil cue/game.cue
env -u DISPLAY -u WAYLAND_DISPLAY bin/VZIUtil iso/game.iso
bin=$(stat -c %s cue/game.bin) a=$(stat -c %s cue/game.vzi) b=$(stat -c %s iso/game.vzi)
echo "sizes: BIN $bin, image of the CUE/BIN $a, image of the ISO $b ($(echo "scale=3; 100 * ($a - $b) / $b" | bc) %)"
