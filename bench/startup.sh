#!/usr/bin/env bash
# Start-up of a terminal run: `VZIUtil -l` of a small image against a C
# program that opens the same file and reads its header and directory,
# interleaved runs side by side (medians), and the peak memory of each.
#   bench/startup.sh [work folder]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
bench_setup "${1:-}" '[ISO2VZI_MODE]\nMANUAL_SETUP=0\n[VZI2ISO_MISC]\nVERBOSE=0\n'
cp "$top/tests/data/probes/plain.iso" "$work/tiny.iso"
env -u DISPLAY -u WAYLAND_DISPLAY "$work/bin/VZIUtil" "$work/tiny.iso" >/dev/null
cat > "$work/read_header.c" <<'C'
#include <stdio.h>
int main(int argc, char** argv) {
  static unsigned char header[10102];
  FILE* f = fopen(argv[1], "rb");
  if (!f) return 1;
  size_t n = fread(header, 1, sizeof header, f);
  fclose(f);
  printf("%zu bytes, %.8s\n", n, (const char*)header + 140);
  return n == sizeof header ? 0 : 1;
}
C
cc -O2 -o "$work/read_header" "$work/read_header.c"
cd "$work"
versus "VZIUtil -l vs a C program reading the header" 30 ':' \
  "exec env -u DISPLAY -u WAYLAND_DISPLAY bin/VZIUtil -l tiny.vzi" "exec ./read_header tiny.vzi"
for c in "bin/VZIUtil -l tiny.vzi" "./read_header tiny.vzi"; do
  rss=$(env -u DISPLAY -u WAYLAND_DISPLAY /usr/bin/time -f %M $c 2>&1 >/dev/null | tail -1)
  echo "peak resident memory, $c: $rss kB"
done
