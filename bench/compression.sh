#!/bin/bash
# Encoder ratio and speed beside gzip on the same data, in one run: an ISO
# 9660 volume of /usr/share/doc made by xorriso (optionally only its first
# MB megabytes). Prints a Markdown table (bench/README.md keeps one).
#   bench/compression.sh [work folder] [MB]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
bench_setup "${1:-}" "" bench_encoders
data="$work/doc.iso"
[ -f "$work/doc_full.iso" ] || xorriso -as mkisofs -quiet -R -J -o "$work/doc_full.iso" /usr/share/doc 2>/dev/null
if [ -n "${2:-}" ]; then head -c "$(( $2 * 1048576 ))" "$work/doc_full.iso" > "$data"; else cp "$work/doc_full.iso" "$data"; fi
bytes=$(stat -c %s "$data")

middle3() { printf '%s\n' "$@" | sort -n | sed -n 2p; }
declare -A gzsize gztime
for level in 1 6 9; do
  gzsize[$level]=$(gzip -$level -c "$data" | wc -c)
  t=(); for r in 1 2 3; do t+=("$(seconds gzip -$level -c "$data")"); done
  gztime[$level]=$(middle3 "${t[@]}")
done

mbs() { echo "scale=1; $bytes / $1 / 1048576" | bc; }
pct() { echo "scale=1; 100 * $1 / $bytes" | bc; }
rel() { echo "scale=1; 100 * ($1 - $2) / $2" | bc; }

echo "Data: $(basename "$data"), $((bytes / 1048576)) MB; $(nproc) cores; $(date +%F)"
echo
echo "| coding | threads | size | of input | size vs gzip -9 | MB/s | speed vs gzip -6 |"
echo "|---|---|---|---|---|---|---|"
for level in 1 6 9; do
  echo "| gzip -$level | 1 | ${gzsize[$level]} | $(pct ${gzsize[$level]}) % | $(rel ${gzsize[$level]} ${gzsize[9]}) % | $(mbs ${gztime[$level]}) | |"
done
"$build/bench/bench_encoders" "$data" 3 | while read -r name threads _ size secs; do
  speed=$(mbs "$secs")
  echo "| $name | $threads | $size | $(pct "$size") % | $(rel "$size" "${gzsize[9]}") % | $speed | $(echo "scale=2; ${gztime[6]} / $secs" | bc)x |"
done
