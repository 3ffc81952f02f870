#!/usr/bin/env bash
# Packing against cp and bchunk, side by side, several repetitions, warm
# page cache (`sync` between runs so that no run pays for another's writes):
#   1. a 650 MB ISO with five 50 MB WAV files from another folder, against cp
#      of the same bytes;
#   2. a CUE/BIN of one MODE1/2352 track and ten audio tracks (about 650 MB),
#      against `bchunk -w` on the same input and against cp.
# Then the peak resident memory for the small and the large input.
#   bench/pack.sh [work folder] [runs]   (needs about 5 GB free there)
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
bench_setup "${1:-}" '[VZI2ISO_MISC]\nVERBOSE=0\n[ISO2VZI_MODE]\nMANUAL_SETUP=0\n[ISO2VZI_FOLDER]\nMODE=2\n'
mkdir -p "$work/iso" "$work/cue"
cd "$work"

if [ ! -f iso/game.iso ]; then
  mkdir -p tree && head -c $((650 * 1024 * 1024)) /dev/urandom > tree/random.bin
  genisoimage -quiet -V BENCH -o iso/game.iso tree && rm -rf tree
  # The WAVs lie beside the ISO; the image goes to another folder (the
  # current one), so they are copied there.
  for i in 2 3 4 5 6; do sox -n -r 44100 -c 2 -b 16 "iso/game_0$i.wav" synth 297 whitenoise 2>/dev/null; done
fi
if [ ! -f cue/disc.bin ]; then
  head -c $((2352 * 280000)) /dev/urandom > cue/disc.bin  # 200000 sectors of "mode 1", then ten audio tracks
  {
    echo 'FILE "disc.bin" BINARY'
    echo '  TRACK 01 MODE1/2352'
    echo '    INDEX 01 00:00:00'
    for t in $(seq 2 11); do
      s=$((200000 + (t - 2) * 8000)); printf '  TRACK %02d AUDIO\n    INDEX 01 %02d:%02d:%02d\n' "$t" $((s / 4500)) $((s / 75 % 60)) $((s % 75))
    done
  } > cue/disc.cue
fi
iso_bytes=$(( $(stat -c %s iso/game.iso) + 5 * $(stat -c %s iso/game_02.wav) ))

clean() { rm -rf out; mkdir out; sync; }

clean='rm -rf out; mkdir out; sync'
runs=${2:-7}
cat iso/* cue/disc.bin > /dev/null
versus "pack ISO + five WAVs ($((iso_bytes >> 20)) MB) vs cp" "$runs" "$clean" \
  'cd out && exec env -u DISPLAY ../bin/VZIUtil ../iso/game.iso' 'cp iso/game.iso out/ && exec cp iso/game_0*.wav out/'
versus "pack CUE/BIN ($(( $(stat -c %s cue/disc.bin) >> 20 )) MB) vs cp" "$runs" "$clean" \
  'cd out && exec env -u DISPLAY ../bin/VZIUtil ../cue/disc.cue' 'exec cp cue/disc.bin out/'
versus "pack CUE/BIN vs bchunk -w" "$runs" "$clean" \
  'cd out && exec env -u DISPLAY ../bin/VZIUtil ../cue/disc.cue' 'cd out && exec bchunk -w ../cue/disc.bin ../cue/disc.cue t'
eval "$clean"
for f in iso/game.iso cue/disc.cue; do
  rss=$(cd out && env -u DISPLAY /usr/bin/time -f %M ../bin/VZIUtil "../$f" 2>&1 >/dev/null | tail -1)
  echo "peak resident memory, $f: $rss kB"
  eval "$clean"
done
