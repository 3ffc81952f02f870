#!/usr/bin/env bash
# Writes the seed corpus of the "ogg" fuzz target (fuzz/corpus/ogg): short
# Ogg Vorbis files made with sox and oggenc (stereo CD audio, mono, another
# rate, two streams chained one after the other).
set -euo pipefail
out="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/corpus/ogg"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"
cd "$work"
sox -n -r 44100 -b 16 -c 2 cd.wav synth 0.05 sine 440
sox -n -r 44100 -b 16 -c 1 mono.wav synth 0.05 sine 440
sox -n -r 22050 -b 16 -c 2 low.wav synth 0.05 sine 440
for f in cd mono low; do oggenc -Q -q 0 "$f.wav" -o "$out/$f"; done
cat "$out/cd" "$out/cd" > "$out/chained"
