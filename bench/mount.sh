#!/usr/bin/env bash
# --mount: the sequential read of the mounted BIN against -c of the same
# 650 MB image (goal: at most 1.0x its time; each run mounts afresh, so
# nothing comes from the page cache); the mean cost of 500 random 2352-byte
# reads of the mounted BIN of a 600 MB and a 60 MB image, High Compress after
# one read-through and LZ from the first read (goal: 600 MB at most 1.5x
# 60 MB: a seek costs the same whatever the size); the server's peak memory.
# The random reads drop the file's pages from the page cache before each
# read and turn off read-ahead, so every read reaches the server.
#   bench/mount.sh [work folder] [runs]   (needs about 4 GB free there; root or FUSE access)
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
bench_setup "${1:-}" '[VZI2ISO_MISC]\nVERBOSE=0\n[ISO2VZI_MODE]\nMANUAL_SETUP=0\n' make_image
make_disc_image 650
cd "$work"
export -n DISPLAY WAYLAND_DISPLAY
mkdir -p mnt
unmount() { fusermount3 -u mnt 2>/dev/null || true; sleep 0.2; }
trap unmount EXIT

versus "read of the mounted BIN, 650 MB, vs -c" "${2:-5}" \
  'unmount; rm -f disc650.bin disc650.cue; sync; bin/VZIUtil --mount disc650.vzi mnt' \
  'exec cat mnt/disc650.bin' 'exec bin/VZIUtil -c disc650.vzi'
unmount
rm -f disc650.bin disc650.cue

# compressed <MB> <coding>: $work/<coding><MB>.vzi of text (numbers), which
# compresses well and refers back across chunks.
compressed() {
  local mb=$1 coding=$2 name="$3$1mb"  # no number at the end: packing would drop it
  [ -f "$name.vzi" ] && return
  rm -rf tree && mkdir tree
  { seq 1 200000000 || true; } | head -c "$((mb * 1024 * 1024))" > tree/numbers.txt  # seq ends by SIGPIPE
  genisoimage -quiet -V BENCH -o "$name.iso" tree
  rm -rf tree
  sed -i "s/^COMPRESS=.*//" bin/VZIUtil.ini
  printf 'COMPRESS=%d\n' "$coding" >> bin/VZIUtil.ini
  bin/VZIUtil "$name.iso" >/dev/null
  rm -f "$name.iso"
}

# random_reads <file> <count>: mean microseconds of `count` 2352-byte reads at
# random sector offsets, each after the file's pages were dropped.
random_reads() {
  python3 - "$1" "$2" <<'EOF'
import os, random, sys, time
path, count = sys.argv[1], int(sys.argv[2])
fd = os.open(path, os.O_RDONLY)
size = os.fstat(fd).st_size
os.posix_fadvise(fd, 0, 0, os.POSIX_FADV_RANDOM)
rng = random.Random(1)
total = 0.0
for _ in range(count):
    offset = rng.randrange(size // 2352) * 2352
    os.posix_fadvise(fd, 0, 0, os.POSIX_FADV_DONTNEED)
    start = time.perf_counter()
    if len(os.pread(fd, 2352, offset)) != 2352:
        sys.exit("short read")
    total += time.perf_counter() - start
print(f"{total / count * 1e6:.0f}")
EOF
}

server_memory() { grep VmHWM "/proc/$(pgrep -n -f 'VZIUtil --mount')/status" | awk '{print $2}'; }

for coding in 2 1; do
  label=$([ "$coding" = 2 ] && echo "High Compress" || echo "LZ")
  prefix=$([ "$coding" = 2 ] && echo hc || echo lz)
  declare -A cost=()
  for mb in 60 600; do
    compressed "$mb" "$coding" "$prefix"
    bin/VZIUtil --mount "$prefix${mb}mb.vzi" mnt
    bin="mnt/$prefix${mb}mb.bin"
    first=$(random_reads "$bin" 500)
    start=$(date +%s.%N)
    cat "$bin" > /dev/null
    through=$(echo "$(date +%s.%N) - $start" | bc)
    cost[$mb]=$(random_reads "$bin" 500)
    echo "$label $mb MB: random 2352-byte read $first us first, ${cost[$mb]} us after a read-through" \
      "($through s); server peak memory $(server_memory) kB"
    unmount
  done
  printf '%s: random read cost 600 MB / 60 MB = %.2f\n' "$label" "$(echo "scale=3; ${cost[600]} / ${cost[60]}" | bc)"
done
