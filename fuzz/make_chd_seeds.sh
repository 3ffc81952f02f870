#!/bin/sh
# Seeds of the chd fuzz target: a small disc (a data track, an audio track
# with its pregap in its own file) made into CHD files by chdman createcd with
# each codec it offers. Needs chdman (mame-tools) and python3.
set -eu
out=$(cd "$(dirname "$0")" && pwd)/corpus/chd
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"
cd "$work"
python3 - <<'PY'
import random
r = random.Random(7)
def mode1(n):
    s = bytearray()
    for i in range(n):
        sec = bytearray(b"\x00" + b"\xff" * 10 + b"\x00") + bytes([0, 2, i % 75, 1])
        sec += bytes((b"vzi chd seed " * 200)[:2048]) + bytes(288)
        s += sec
    return s
open("t1.bin", "wb").write(mode1(12))
open("t2.bin", "wb").write(bytes(2352 * 8) + bytes(r.getrandbits(8) // 8 for _ in range(2352 * 10)))
open("disc.cue", "w").write('FILE "t1.bin" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n'
                            'FILE "t2.bin" BINARY\n  TRACK 02 AUDIO\n    INDEX 00 00:00:00\n    INDEX 01 00:00:08\n')
PY
for codecs in cdlz,cdzl,cdfl cdzl zlib lzma huff flac none; do
  chdman createcd -f -i disc.cue -o "$out/$(echo $codecs | tr , _).chd" -c "$codecs" >/dev/null 2>&1
done
