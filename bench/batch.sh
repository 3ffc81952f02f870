#!/usr/bin/env bash
# A folder of discs to CHD: the program once over the folder (-j 1, -j 2 and
# the default) against a shell loop that runs it once per file, then the
# same folder again (every CHD complete: all skipped). Wall and CPU seconds
# of each, the share of the two cores the run kept busy (CPU / (2 x wall))
# and the peak memory (largest resident set of a process).
# The discs, mixed: CUE/BIN sets of a data track (documentation and shared
# libraries, an ISO 9660 volume by genisoimage), audio-heavy CUE/BIN sets
# (synthesised music, sox), VZI images packed from both (some High
# Compressed), a small multi-disc game; sizes from 5 MB to `max` MB.
# On a shared machine wall time is mostly waiting for the cores: read the
# CPU seconds beside it.
#   bench/batch.sh [work folder] [discs (40)] [max MB (200)]   (needs about 3x discs x max/2 MB free)
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
bench_setup "${1:-}" '[VZI2ISO_MISC]\nVERBOSE=0\n[ISO2VZI_MODE]\nMANUAL_SETUP=0\n'
discs=${2:-40}
max=${3:-200}
export -n DISPLAY WAYLAND_DISPLAY
program="$work/bin/VZIUtil"
set_dir="$work/set"

# A data track of about $1 MB as the ISO $2.
data_iso() {
  local mb=$1 out=$2 tree
  tree=$(mktemp -d "$work/tree.XXXXXX")
  mkdir -p "$tree/lib"
  cp -r /usr/share/doc "$tree/doc" 2>/dev/null || true
  for f in $(ls -S /usr/lib/x86_64-linux-gnu/*.so* 2>/dev/null); do
    [ "$(du -sm "$tree" | cut -f1)" -ge "$mb" ] && break
    cp -L "$f" "$tree/lib/" 2>/dev/null || true
  done
  # cut down to about the size asked for
  while [ "$(du -sm "$tree" | cut -f1)" -gt "$mb" ] && [ -n "$(ls "$tree/lib")" ]; do
    rm -f "$tree/lib/$(ls -S "$tree/lib" | head -1)"
  done
  [ "$(du -sm "$tree" | cut -f1)" -gt "$mb" ] && rm -rf "$tree/doc" && head -c "${mb}M" /dev/urandom > "$tree/fill"
  genisoimage -quiet -R -V BENCH -o "$out" "$tree"
  rm -rf "$tree"
}

if [ ! -f "$set_dir/.made" ]; then
  rm -rf "$set_dir" && mkdir -p "$set_dir"
  cd "$set_dir"
  for ((i = 1; i <= discs; i++)); do
    mb=$((5 + (i * 37) % (max - 4)))
    name=$(printf 'disc%02d' "$i")
    [ "$i" -le 2 ] && name="Game (Disc $i)" && mb=5
    mkdir -p "$name.d"
    case $((i % 4)) in
      0 | 1)  # data and a little sound: CUE/BIN (or a VZI, every other one High Compressed)
        data_iso "$mb" "$name.d/$name.iso"
        sox -n -r 44100 -c 2 -b 16 "$name.d/${name}_02.wav" synth 20 pluck 40 2>/dev/null
        if [ $((i % 8)) -eq 0 ]; then
          printf '[ISO2VZI_MODE]\nMANUAL_SETUP=0\nCOMPRESS=2\n' > "$work/bin/VZIUtil.ini"
        fi
        "$program" "$name.d/$name.iso" >/dev/null 2>&1
        printf '[VZI2ISO_MISC]\nVERBOSE=0\n[ISO2VZI_MODE]\nMANUAL_SETUP=0\n' > "$work/bin/VZIUtil.ini"
        if [ $((i % 4)) -eq 1 ]; then
          (cd "$name.d" && "$program" -c "$name.vzi" >/dev/null 2>&1 && rm -f "$name.vzi" "${name}_02.wav")
        fi
        rm -f "$name.d/$name.iso"
        ;;
      *)  # audio-heavy: a short data track and minutes of music
        data_iso 5 "$name.d/$name.iso"
        secs=$((mb * 6))  # 10.6 s of CD audio is about 1.8 MB; a few tracks
        for t in 2 3 4; do
          sox -n -r 44100 -c 2 -b 16 "$name.d/${name}_0$t.wav" synth $((secs / 3)) pluck $((t * 7 + 30)) \
            sine $((t * 100))-$((t * 300)) pinknoise tremolo 5 40 vol "0.$((t + 3))" 2>/dev/null
        done
        "$program" "$name.d/$name.iso" >/dev/null 2>&1
        (cd "$name.d" && "$program" -c "$name.vzi" >/dev/null 2>&1 && rm -f "$name.vzi" "$name"_0*.wav)
        rm -f "$name.d/$name.iso"
        ;;
    esac
  done
  touch .made
fi
cd "$set_dir"
inputs=()
while IFS= read -r f; do inputs+=("$f"); done < <(find . \( -name '*.cue' -o -name '*.vzi' \) | sort)
clear_chd() { find "$set_dir" -name '*.chd' -delete; find "$set_dir" -name '*.m3u' -delete; sync; }
cat $(find "$set_dir" -type f) > /dev/null  # warm the page cache
bytes=$(du -cb $(find "$set_dir" -type f ! -name '*.chd') | tail -1 | cut -f1)

# "wall cpu peakKB" of a shell command line
run() {
  local t s e
  t=$(mktemp)
  s=$(date +%s.%N)
  /usr/bin/time -f '%U %S %M' -o "$t" bash -c "$1" >/dev/null 2>&1 || true
  e=$(date +%s.%N)
  read -r u sy m < "$t"
  rm -f "$t"
  echo "$(echo "$e - $s" | bc) $(echo "$u + $sy" | bc) $m"
}
loop='for f in "${@}"; do '"'$program'"' --chd "$f"; done'
report() {  # label wall cpu peak
  printf '%-26s %8.1f s wall %8.1f s cpu  %5.0f %% of 2 cores  peak %6.0f MB\n' "$1" "$2" "$3" \
    "$(echo "scale=3; $3 * 100 / (2 * $2)" | bc)" "$(echo "$4 / 1024" | bc)"
}
echo "${#inputs[@]} discs, $((bytes / 1000000)) MB; load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
clear_chd; read -r lw lc lm <<<"$(run "set -- ${inputs[*]@Q}; $loop")"; report "shell loop, one per file" "$lw" "$lc" "$lm"
clear_chd; read -r aw ac am <<<"$(run "'$program' -j 1 --chd '$set_dir'")"; report "-j 1 over the folder" "$aw" "$ac" "$am"
clear_chd; read -r bw bc bm <<<"$(run "'$program' -j 2 --chd '$set_dir'")"; report "-j 2 over the folder" "$bw" "$bc" "$bm"
clear_chd; read -r dw dc dm <<<"$(run "'$program' --chd --m3u '$set_dir'")"; report "default -j over the folder" "$dw" "$dc" "$dm"
read -r sw sc sm <<<"$(run "'$program' --chd '$set_dir'")"; report "again (all complete)" "$sw" "$sc" "$sm"
printf 'default/loop %.2fx wall, -j 2/-j 1 %.2fx wall, again/first %.1f %%\n' \
  "$(echo "scale=4; $dw / $lw" | bc)" "$(echo "scale=4; $bw / $aw" | bc)" "$(echo "scale=4; $sw * 100 / $dw" | bc)"
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
