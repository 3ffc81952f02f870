#!/usr/bin/env bash
# Builds the fuzz targets with clang's libFuzzer (ASan + UBSan) and fuzzes one
# of them: fuzz/run.sh TARGET [SECONDS]. New inputs go to fuzz/findings/TARGET;
# the seed corpus is only read. A crash leaves crash-* in the current folder.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
target="$1"
seconds="${2:-600}"
build="$top/build/fuzz"
CC=clang CXX=clang++ cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVZI_FUZZ=ON -DVZI_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target "fuzz_$target"
mkdir -p "$top/fuzz/findings/$target"
"$build/fuzz_$target" -max_total_time="$seconds" -rss_limit_mb=2048 -max_len=200000 \
  "$top/fuzz/findings/$target" "$top/fuzz/corpus/$target"
