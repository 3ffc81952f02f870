#!/usr/bin/env bash
# The peak memory of -v with a large DAT file: 50,000 games of 11 or 12
# roms each (575,000 roms, about 145 MB with long names and descriptions)
# over 20 small images, and a 50 MB DAT of nothing but empty elements.
#   bench/dat_memory.sh [work folder]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
bench_setup "${1:-}" '[VZI2ISO_MISC]\nVERBOSE=0\n[ISO2VZI_MODE]\nMANUAL_SETUP=0\n'
cd "$work"
export -n DISPLAY WAYLAND_DISPLAY
python3 - <<'PY'
import hashlib
with open("big.dat", "w") as f:
    f.write('<?xml version="1.0"?>\n<datafile>\n<header><name>bench</name></header>\n')
    for g in range(50000):
        name = "Game %05d (Japan) (Disc 1) (Rev A) (Some Publisher, Another Label)" % g
        f.write('\t<game name="%s">\n\t\t<category>Games</category>\n\t\t<description>%s</description>\n' % (name, name))
        f.write('\t\t<rom name="%s.cue" size="1234" crc="00000000" md5="%s" sha1="%s"/>\n'
                % (name, "0" * 32, hashlib.sha1(b"cue%d" % g).hexdigest()))
        for t in range(11 + g % 2):
            h = b"%d-%d" % (g, t)
            f.write('\t\t<rom name="%s (Track %02d).bin" size="%d" crc="%s" md5="%s" sha1="%s"/>\n'
                    % (name, t + 1, 2352 * (1000 + t), hashlib.md5(h).hexdigest()[:8], hashlib.md5(h).hexdigest(),
                       hashlib.sha1(h).hexdigest()))
        f.write('\t</game>\n')
    f.write('</datafile>\n')
with open("empty.dat", "w") as f:
    f.write('<datafile>\n')
    while f.tell() < 50 << 20:
        f.write('<a/><b/><c/><d/><e/><f/><g/><h/><i/><j/>\n')
    f.write('</datafile>\n')
PY
mkdir -p src
head -c 300000 /dev/urandom > src/data.bin
genisoimage -quiet -o disc.iso src
for i in $(seq -w 1 20); do cp disc.iso "disc$i.iso"; bin/VZIUtil "disc$i.iso" >/dev/null 2>&1; done
for dat in big.dat empty.dat; do
  kb=$(/usr/bin/time -f %M bin/VZIUtil -v "$dat" disc*.vzi 2>&1 >/dev/null | tail -1)
  echo "peak resident memory, -v $dat ($(( $(stat -c %s "$dat") >> 20 )) MB) over 20 images: $kb kB"
done
rm -rf src disc*.iso disc*.vzi big.dat empty.dat
