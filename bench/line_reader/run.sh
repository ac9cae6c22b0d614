#!/bin/sh
# Line reader benchmark: a child prints one line of 32, 64 and 300 MiB; the engine
# reads it as it reads an encoder's output. Prints the CPU time (user + system) and
# the peak resident size of the reading process alone for each size. Reading must
# stay linear in the output and bounded in memory, however long a line grows.
#
#   bench/line_reader/run.sh
#
# Needs cmake, a C++ compiler and Qt 5 development files.
set -eu

HERE=$(cd "$(dirname "$0")" && pwd)
WORK=${WORK:-${TMPDIR:-/tmp}/vaskel-line-reader-bench}
mkdir -p "$WORK"

cmake -S "$HERE/../.." -B "$WORK/project-build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
    -DVASKEL_BUILD_BENCH=ON >/dev/null
cmake --build "$WORK/project-build" --target line_reader_bench --parallel 2 >/dev/null
BENCH=$WORK/project-build/bench/line_reader/line_reader_bench

printf '%-10s %-12s %-12s %s\n' "line" "cpu (s)" "peak (MiB)" "read"
for size in 32 64 300; do
    "$BENCH" "$size"
done
