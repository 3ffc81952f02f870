#!/usr/bin/env bash
# --chd of an image against chdman createcd of the CUE/BIN that -c writes of
# the same image: size of both CHD files, their SHA1 and Data SHA1 (equal),
# and wall and CPU seconds, runs interleaved (ours, chdman, ours, ...); and
# --chd of that CUE/BIN itself (the disc-image path, the very input chdman
# reads), whose CHD must be the same.
# The disc: a data track of real files (documentation and shared libraries,
# an ISO 9660 volume by genisoimage) and four audio tracks of synthesised
# music (plucked notes, a sweep, pink noise, reverb: sox).
#   bench/chd.sh [work folder] [runs] [MB of data]   (needs about 4x the MB free)
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
bench_setup "${1:-}" '[VZI2ISO_MISC]\nVERBOSE=0\n[ISO2VZI_MODE]\nMANUAL_SETUP=0\n'
runs=${2:-1}
mb=${3:-300}
command -v chdman >/dev/null || { echo "chd.sh: chdman (mame-tools) is needed" >&2; exit 1; }
mkdir -p "$work/disc"
cd "$work/disc"
export -n DISPLAY WAYLAND_DISPLAY

if [ ! -f game.vzi ]; then
  rm -rf tree && mkdir -p tree/lib
  cp -r /usr/share/doc tree/doc 2>/dev/null || true
  for f in $(ls -S /usr/lib/x86_64-linux-gnu/*.so* 2>/dev/null); do
    [ "$(du -sm tree | cut -f1)" -ge "$mb" ] && break
    cp -L "$f" tree/lib/ 2>/dev/null || true
  done
  genisoimage -quiet -R -V BENCH -o game.iso tree && rm -rf tree
  for i in 2 3 4 5; do
    sox -n -r 44100 -c 2 -b 16 "game_0$i.wav" synth 150 pluck $((i * 3 + 30)) sine $((i * 100))-$((i * 300)) \
      pinknoise tremolo 5 40 vol "0.$((i + 3))" reverb 50 2>/dev/null
  done
  ../bin/VZIUtil game.iso >/dev/null && rm -f game.iso
fi
[ -f game.cue ] || ../bin/VZIUtil -c game.vzi >/dev/null
cat game.vzi game_0*.wav game*.bin > /dev/null  # warm the page cache

ours_wall=() ours_cpu=() theirs_wall=() theirs_cpu=() sheet_wall=() sheet_cpu=()
for ((i = 0; i < runs; i++)); do
  rm -f game.chd theirs.chd; sync
  read -r w u s <<<"$(timed 'exec ../bin/VZIUtil --chd game.vzi')"
  ours_wall+=("$w") ours_cpu+=("$(echo "$u + $s" | bc)")
  sync
  read -r w u s <<<"$(timed 'exec chdman createcd -f -i game.cue -o theirs.chd')"
  theirs_wall+=("$w") theirs_cpu+=("$(echo "$u + $s" | bc)")
  mv game.chd fromvzi.chd; sync
  read -r w u s <<<"$(timed 'exec ../bin/VZIUtil --chd game.cue')"
  sheet_wall+=("$w") sheet_cpu+=("$(echo "$u + $s" | bc)")
  mv game.chd fromcue.chd && mv fromvzi.chd game.chd
done
sum() { chdman info -i "$1" | sed -n "s/^$2: *//p"; }
ours=$(stat -c %s game.chd) theirs=$(stat -c %s theirs.chd)
echo "disc: $(du -m game*.bin | awk '{s += $1} END {print s}') MB of sectors, load average $(cut -d' ' -f1-3 /proc/loadavg)"
printf -- '--chd:   %d bytes, %.1f s wall, %.1f s cpu\n' "$ours" "$(median "${ours_wall[@]}")" "$(median "${ours_cpu[@]}")"
printf -- '--chd of the sheet: %d bytes, %.1f s wall, %.1f s cpu\n' "$(stat -c %s fromcue.chd)" \
  "$(median "${sheet_wall[@]}")" "$(median "${sheet_cpu[@]}")"
printf 'chdman:  %d bytes, %.1f s wall, %.1f s cpu\n' "$theirs" "$(median "${theirs_wall[@]}")" "$(median "${theirs_cpu[@]}")"
printf 'size %+.3f %%, wall %.2fx, cpu %.2fx\n' "$(echo "scale=6; ($ours - $theirs) * 100 / $theirs" | bc)" \
  "$(echo "scale=4; $(median "${ours_wall[@]}") / $(median "${theirs_wall[@]}")" | bc)" \
  "$(echo "scale=4; $(median "${ours_cpu[@]}") / $(median "${theirs_cpu[@]}")" | bc)"
[ "$(sum game.chd SHA1)" = "$(sum theirs.chd SHA1)" ] && [ "$(sum game.chd 'Data SHA1')" = "$(sum theirs.chd 'Data SHA1')" ] &&
  echo "SHA1 and Data SHA1 equal: $(sum game.chd SHA1)" || echo "SHA1s differ"
chdman verify -i game.chd 2>&1 | grep -q "Overall SHA1 verification successful" && echo "chdman verify: passes" ||
  echo "chdman verify: FAILS"
cmp -s game.chd fromcue.chd && echo "--chd of the sheet: the same file" || echo "--chd of the sheet: DIFFERS"
rm -f game.chd theirs.chd fromcue.chd
