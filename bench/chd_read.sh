#!/usr/bin/env bash
# Reading a CHD file: -v of a CHD made by chdman createcd against chdman
# verify of it (both decode every hunk and hash the data), runs interleaved,
# and the peak memory of -v.
# The disc: a data track of real files (documentation and shared libraries,
# an ISO 9660 volume by genisoimage, as a MODE1/2352 BIN) and two audio
# tracks of synthesised music (sox), the second with its pregap in its BIN.
#   bench/chd_read.sh [work folder] [runs] [MB of data]   (needs about 3x the MB free)
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
bench_setup "${1:-}" '[VZI2ISO_MISC]\nVERBOSE=0\n[ISO2VZI_MODE]\nMANUAL_SETUP=0\n'
runs=${2:-3}
mb=${3:-650}
command -v chdman >/dev/null || { echo "chd_read.sh: chdman (mame-tools) is needed" >&2; exit 1; }
mkdir -p "$work/read"
cd "$work/read"
export -n DISPLAY WAYLAND_DISPLAY

if [ ! -f game.chd ]; then
  rm -rf tree && mkdir -p tree/lib
  cp -r /usr/share/doc tree/doc 2>/dev/null || true
  for f in $(ls -S /usr/lib/x86_64-linux-gnu/*.so* 2>/dev/null); do
    [ "$(du -sm tree | cut -f1)" -ge "$mb" ] && break
    cp -L "$f" tree/lib/ 2>/dev/null || true
  done
  genisoimage -quiet -R -V BENCH -o game.iso tree && rm -rf tree
  for i in 2 3; do
    sox -n -r 44100 -c 2 -b 16 "game_0$i.wav" synth 150 pluck $((i * 3 + 30)) sine $((i * 100))-$((i * 300)) \
      pinknoise vol "0.$((i + 3))" reverb 50 2>/dev/null
  done
  ../bin/VZIUtil game.iso >/dev/null && ../bin/VZIUtil -c game.vzi >/dev/null
  chdman createcd -f -i game.cue -o game.chd >/dev/null 2>&1
  rm -f game.iso game.vzi game_0*.wav "game (Track "*.bin game.cue
fi
cat game.chd > /dev/null  # warm the page cache
versus "-v of a ${mb} MB CHD vs chdman verify" "$runs" ':' 'exec ../bin/VZIUtil -v game.chd' \
  'exec chdman verify -i game.chd'
v=$(/usr/bin/time -f %M ../bin/VZIUtil -v game.chd 2>&1 >/dev/null | tail -1)
echo "peak resident memory of -v: $v kB"
