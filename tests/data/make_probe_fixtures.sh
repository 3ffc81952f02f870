#!/usr/bin/env bash
# Makes the small track-file fixtures of tests/data/probes with real tools
# (genisoimage, lame, sox); the edits that no tool makes (a LIST chunk, an
# odd-sized chunk) are done by the Python lines below on sox's output.
# Run from anywhere: tests/data/make_probe_fixtures.sh
set -euo pipefail
out="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/probes"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$out" "$work/tree/docs"
echo "hello from a test volume" > "$work/tree/README.TXT"
seq 1 2000 > "$work/tree/docs/numbers.txt"
touch -d 2020-01-01 "$work/tree" "$work/tree/README.TXT" "$work/tree/docs" "$work/tree/docs/numbers.txt"
export SOURCE_DATE_EPOCH=1577836800

# ISO 9660: plain; with an El Torito boot catalogue; cut for a later session
# (its descriptors point 20000 sectors further than the file's own blocks).
genisoimage -quiet -no-pad -V TESTVOL -o "$out/plain.iso" "$work/tree"
dd if=/dev/zero of="$work/tree/boot.img" bs=2048 count=1 status=none
genisoimage -quiet -no-pad -V BOOTVOL -b boot.img -no-emul-boot -boot-load-size 4 -c boot.cat \
  -o "$out/boot.iso" "$work/tree"
rm "$work/tree/boot.img"
genisoimage -quiet -no-pad -V LATERVOL -C 0,20000 -o "$out/later.iso" "$work/tree"

# MP3: 128 kbit/s stereo, mono, and one with an ID3v2 tag in front.
sox -n -r 44100 -c 2 -b 16 "$work/tone.wav" synth 0.5 sine 440
lame --quiet -b 128 "$work/tone.wav" "$out/stereo128.mp3"
lame --quiet -b 128 -m m "$work/tone.wav" "$out/mono128.mp3"
lame --quiet -b 128 --add-id3v2 --tt "Tagged" "$work/tone.wav" "$out/tagged.mp3"

# MP3 lengths: a second of a sweep with noise (so that VBR varies) as lame
# codes it at constant, variable and average bit rate, each with and without
# its Xing/LAME tag; and MPEG-2 (22.05 kHz, mono), which a decoder converts.
sox -n -r 44100 -c 2 -b 16 "$work/sweep.wav" synth 1.3 sine 200-4000 synth 1.3 pinknoise mix
lame --quiet -b 128 "$work/sweep.wav" "$out/len_cbr.mp3"
lame --quiet -b 128 -t "$work/sweep.wav" "$out/len_cbr_notag.mp3"
lame --quiet -V 4 "$work/sweep.wav" "$out/len_vbr.mp3"
lame --quiet -V 4 -t "$work/sweep.wav" "$out/len_vbr_notag.mp3"
lame --quiet --abr 96 --resample 44.1 "$work/sweep.wav" "$out/len_abr.mp3"
lame --quiet --abr 96 --resample 44.1 -t "$work/sweep.wav" "$out/len_abr_notag.mp3"
lame --quiet --resample 22.05 -m m -b 64 "$work/sweep.wav" "$out/len_mpeg2.mp3"

# WAV: 16-bit stereo 44.1 kHz; 32-bit float (fmt of 18 bytes and a fact chunk).
sox -n -r 44100 -c 2 -b 16 "$out/s16.wav" synth 0.1 sine 440
sox -n -r 44100 -c 2 -e floating-point -b 32 "$out/float.wav" synth 0.05 sine 440
python3 - "$out" <<'PY'
import struct, sys
out = sys.argv[1]
wav = open(out + "/s16.wav", "rb").read()
fmt_end = 12 + 8 + 16

def with_chunk(name, body):
    pad = b"\0" if len(body) % 2 else b""
    chunk = name + struct.pack("<I", len(body)) + body + pad
    data = wav[:fmt_end] + chunk + wav[fmt_end:]
    return data[:4] + struct.pack("<I", len(data) - 8) + data[8:]

# A LIST chunk of 26 bytes between "fmt " and "data".
info = b"INFO" + b"ICMT" + struct.pack("<I", 14) + b"VZI test file\0"
open(out + "/list.wav", "wb").write(with_chunk(b"LIST", info))
# An odd-sized chunk (25 bytes) followed by its pad byte.
open(out + "/odd.wav", "wb").write(with_chunk(b"junk", b"x" * 25))
PY
ls -l "$out"
