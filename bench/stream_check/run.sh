#!/usr/bin/env bash
# Speed of the transport stream check on a 1 GB stream, next to a plain `cat` of the
# same file once it is in the page cache. One command:
#
#   bench/stream_check/run.sh                    # builds the tool into build-bench/
#   VASKEL_CLI=/path/to/vaskelconverter-cli bench/stream_check/run.sh
#
# Environment: RUNS (timed pairs, default 5), SIZE_MB (default 1024), WORK (where the
# stream is kept between runs, default ${TMPDIR:-/tmp}/vaskel-stream-check-bench).
#
# The stream: a 3-second output of the tool itself (the broadcast profile's own command
# line), joined to itself by stream copy at the profile's mux rate until it reaches
# SIZE_MB. Each timed pair runs `cat FILE >/dev/null` and `vaskelconverter-cli check
# FILE >/dev/null` under /usr/bin/time -v, alternating which goes first; the figures
# are medians and bests of wall and CPU (user + system) time, speed from the median
# wall time, and the largest maximum RSS. The
# check's RSS is also measured on the 3-second file: memory must not grow with the file.
set -euo pipefail

HERE=$(cd "$(dirname "$0")" && pwd)
REPO=$(cd "$HERE/../.." && pwd)
RUNS=${RUNS:-5}
SIZE_MB=${SIZE_MB:-1024}
WORK=${WORK:-${TMPDIR:-/tmp}/vaskel-stream-check-bench}
mkdir -p "$WORK"
bash "$REPO/scripts/install-deps.sh" time

CLI=${VASKEL_CLI:-}
if [ -z "$CLI" ]; then
    cmake -S "$REPO" -B "$REPO/build-bench" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF >/dev/null
    cmake --build "$REPO/build-bench" --target vaskelconverter-cli --parallel 2 >/dev/null
    CLI="$REPO/build-bench/vaskelconverter-cli"
fi

say() { printf '%s\n' "$*" >&2; }
gen() { ffmpeg -hide_banner -loglevel error -y "$@" </dev/null; }

# --- The stream -----------------------------------------------------------------------
SEGMENT=$WORK/segment.ts
BIG=$WORK/stream_${SIZE_MB}MB.ts
if [ ! -s "$SEGMENT" ]; then
    say "Encoding a 3-second segment with the tool..."
    gen -f lavfi -i "testsrc2=size=1920x1080:rate=30:duration=3" \
        -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=3" \
        -c:v libx264 -preset veryfast -pix_fmt yuv420p -c:a aac "$WORK/clip.mp4"
    "$CLI" convert --force -o "$SEGMENT" "$WORK/clip.mp4" 2>/dev/null
fi
if [ ! -s "$BIG" ]; then
    segment_bytes=$(stat -c %s "$SEGMENT")
    copies=$(( (SIZE_MB * 1048576 + segment_bytes - 1) / segment_bytes ))
    say "Joining $copies copies into $BIG..."
    for _ in $(seq "$copies"); do printf "file '%s'\n" "$SEGMENT"; done >"$WORK/list.txt"
    gen -f concat -safe 0 -i "$WORK/list.txt" -c copy \
        -f mpegts -muxrate 10M -mpegts_flags resend_headers "$BIG"
fi
bytes=$(stat -c %s "$BIG")

# --- Timing ---------------------------------------------------------------------------
# Prints "wall cpu rss_kib exit" of one run.
timed() {
    set +e
    /usr/bin/time -v -o "$WORK/time.txt" "$@" >/dev/null 2>"$WORK/stderr.txt"
    status=$?
    set -e
    awk -v status="$status" -F': ' '
        /User time/ {u = $2} /System time/ {s = $2} /Maximum resident/ {m = $2}
        /Elapsed \(wall clock\)/ {n = split($2, p, ":"); w = 0; for (i = 1; i <= n; i++) w = w * 60 + p[i]}
        END {printf "%.3f %.3f %d %d\n", w, u + s, m, status}' "$WORK/time.txt"
}
median() { sort -n | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'; }
best() { sort -n | head -1; }

cat "$BIG" >/dev/null  # into the page cache
cat "$BIG" >/dev/null
: >"$WORK/cat.txt"
: >"$WORK/check.txt"
for r in $(seq "$RUNS"); do
    if [ $((r % 2)) -eq 1 ]; then
        timed cat "$BIG" >>"$WORK/cat.txt"
        timed "$CLI" check "$BIG" >>"$WORK/check.txt"
    else
        timed "$CLI" check "$BIG" >>"$WORK/check.txt"
        timed cat "$BIG" >>"$WORK/cat.txt"
    fi
done
small=$(timed "$CLI" check "$SEGMENT")

report() { # name file
    wall=$(awk '{print $1}' "$2" | median)
    cpu=$(awk '{print $2}' "$2" | median)
    wall_best=$(awk '{print $1}' "$2" | best)
    cpu_best=$(awk '{print $2}' "$2" | best)
    rss=$(awk '{print $3}' "$2" | sort -n | tail -1)
    awk -v n="$1" -v w="$wall" -v c="$cpu" -v wb="$wall_best" -v cb="$cpu_best" -v m="$rss" -v b="$bytes" \
        'BEGIN {printf "%-26s %6.3f s %6.3f s %7.0f MB/s   %6.3f s %6.3f s   %6.1f MiB\n", n, w, c, b / 1e6 / w, wb, cb, m / 1024}'
}
ratio() { # column (1 wall, 2 CPU) and median or best: check over cat
    awk -v a="$(awk "{print \$$1}" "$WORK/check.txt" | $2)" -v b="$(awk "{print \$$1}" "$WORK/cat.txt" | $2)" \
        'BEGIN {printf "%.2f", a / b}'
}
printf 'Stream: %s (%d bytes), %d timed pairs\n' "$BIG" "$bytes" "$RUNS"
printf '%-26s %8s %8s %12s   %8s %8s   %10s\n' "" "wall" "CPU" "speed" "best wall" "best CPU" "max RSS"
report "cat" "$WORK/cat.txt"
report "vaskelconverter-cli check" "$WORK/check.txt"
printf 'check / cat (goal: at most 3 x): median %s x wall, %s x CPU; best %s x wall, %s x CPU\n' \
    "$(ratio 1 median)" "$(ratio 2 median)" "$(ratio 1 best)" "$(ratio 2 best)"
read -r _ _ small_rss _ <<<"$small"
big_rss=$(awk '{print $3}' "$WORK/check.txt" | sort -n | tail -1)
printf 'check max RSS: %.1f MiB on the 3-second segment, %.1f MiB on %d MB\n' \
    "$(awk -v m="$small_rss" 'BEGIN {print m / 1024}')" "$(awk -v m="$big_rss" 'BEGIN {print m / 1024}')" "$SIZE_MB"
printf 'check exit status on the joined stream: %s\n' "$(awk '{print $4}' "$WORK/check.txt" | sort -u | tr '\n' ' ')"
say "Checks the joined stream fails (the joins themselves, see README.md):"
"$CLI" check "$BIG" | grep -F '[FALLA]' >&2 || true
