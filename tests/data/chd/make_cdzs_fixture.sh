#!/bin/sh
# cdzs.chd: a small disc (12 mode-1 sectors; an audio track with a 20-sector
# pregap in its own file) made into a CHD with the codecs cdzs,cdfl by a
# chdman new enough to write zstd (0.289; the Debian one cannot). Prints the
# SHA-1 of its sectors as chdman extractcd gives them, which the reader test
# expects. Usage: make_cdzs_fixture.sh CHDMAN
set -eu
chdman=$1
out=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
python3 - <<'PY'
import math, struct
def mode1(n):
    s = bytearray()
    for i in range(n):
        s += b"\x00" + b"\xff" * 10 + b"\x00" + bytes([0, 2, i, 1]) + (b"zstd fixture " * 200)[:2048] + bytes(288)
    return s
open("t1.bin", "wb").write(mode1(12))
tone = b"".join(struct.pack("<hh", int(9000 * math.sin(i / 7.0)), int(5000 * math.cos(i / 11.0)))
                for i in range(588 * 30))
open("t2.bin", "wb").write(bytes(2352 * 20) + tone)
open("disc.cue", "w").write('FILE "t1.bin" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n'
                            'FILE "t2.bin" BINARY\n  TRACK 02 AUDIO\n    INDEX 00 00:00:00\n'
                            '    INDEX 01 00:00:20\n')
PY
"$chdman" createcd -f -i disc.cue -o "$out/cdzs.chd" -c cdzs,cdfl >/dev/null 2>&1
"$chdman" extractcd -f -i "$out/cdzs.chd" -o back.cue -ob back.bin >/dev/null 2>&1
sha1sum back.bin | cut -c1-40
