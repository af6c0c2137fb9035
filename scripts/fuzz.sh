#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each over its seed corpus for a
# bounded time. Usage: scripts/fuzz.sh [build dir] [seconds per target]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-fuzz}
seconds=${2:-20}
if ! command -v clang++ >/dev/null 2>&1; then
    echo "== fuzzing skipped: clang++ is not installed"
    exit 0
fi
echo "== fuzz targets"
CC=clang CXX=clang++ cmake -S . -B "$build" -DVELTRA_FUZZ=ON -DVELTRA_TESTS=OFF -DVELTRA_BENCH=OFF \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)"
shopt -s nullglob
for source in fuzz/*.cpp; do
    name=$(basename "$source" .cpp)
    corpus="$build/corpus/$name"
    mkdir -p "$corpus"
    [ -d "fuzz/corpus/$name" ] && cp -r "fuzz/corpus/$name/." "$corpus/"
    echo "-- $name"
    "$build/fuzz/$name" -max_total_time="$seconds" -rss_limit_mb=2048 -print_final_stats=0 "$corpus"
done
