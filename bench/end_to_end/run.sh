#!/usr/bin/env bash
# End-to-end benchmark of vaskelconverter-cli against plain_script.sh, which runs the
# very same encoder command lines by hand. One command:
#
#   bench/end_to_end/run.sh                    # builds the tool into build-bench/
#   VASKEL_CLI=/path/to/vaskelconverter-cli bench/end_to_end/run.sh
#
# Environment: RUNS (timed pairs, default 5), FULL=1 for the full-length workload
# (about three times longer; see README.md).
#
# Steps: make the workload with ffmpeg; one untimed warm-up pair that takes the
# tool's standardised frames for the script and checks that the script's command
# lines are the tool's (read from /proc while the tool runs) and that both outputs
# probe alike; then RUNS timed pairs, alternating which
# side goes first. Wall times come from /usr/bin/time; the tool's own peak memory is
# the VmHWM of its process (/usr/bin/time's maximum RSS would include the encoder
# children, which wait4 folds into it).
set -euo pipefail

HERE=$(cd "$(dirname "$0")" && pwd)
REPO=$(cd "$HERE/../.." && pwd)
RUNS=${RUNS:-5}
SCRIPT="$HERE/plain_script.sh"
bash "$REPO/scripts/install-deps.sh" time

if [ "${FULL:-0}" = 1 ]; then
    CLIP_S=10 PHOTO_S=5 SLIDE_S=3 AUDIO_S=7
else
    CLIP_S=3 PHOTO_S=2 SLIDE_S=1 AUDIO_S=3
fi
SLIDES=10

CLI=${VASKEL_CLI:-}
if [ -z "$CLI" ]; then
    cmake -S "$REPO" -B "$REPO/build-bench" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF >/dev/null
    cmake --build "$REPO/build-bench" --target vaskelconverter-cli --parallel 2 >/dev/null
    CLI="$REPO/build-bench/vaskelconverter-cli"
fi
CLI=$(cd "$(dirname "$CLI")" && pwd)/$(basename "$CLI")
FFMPEG=$(command -v ffmpeg)

WORK=$(mktemp -d "${TMPDIR:-/tmp}/vaskel-e2e-XXXXXX")
trap 'rm -rf "$WORK"' EXIT
mkdir -p "$WORK/media" "$WORK/frames/photos" "$WORK/frames/slides" "$WORK/out" "$WORK/tmp" "$WORK/log"
export TMPDIR="$WORK/tmp"  # the job directories of both sides land here

say() { printf '%s\n' "$*" >&2; }

# --- Workload ---------------------------------------------------------------------
say "Workload: clips ${CLIP_S} s, photos ${PHOTO_S} s each, carousel ${SLIDES} x ${SLIDE_S} s over a looping ${AUDIO_S} s audio"
gen() { "$FFMPEG" -hide_banner -loglevel error -y "$@" </dev/null; }
M="$WORK/media"
gen -f lavfi -i "testsrc2=size=1280x720:rate=25:duration=$CLIP_S" \
    -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=$CLIP_S" \
    -c:v libx264 -preset veryfast -pix_fmt yuv420p -c:a aac -shortest "$M/clip720_sound.mp4"
gen -f lavfi -i "testsrc2=size=1920x1080:rate=25:duration=$CLIP_S" \
    -c:v libx264 -preset veryfast -pix_fmt yuv420p "$M/clip1080_silent.mp4"
# 12 MP photos; the grain makes them compress like camera pictures, not like flat test charts.
gen -f lavfi -i "testsrc2=size=4000x3000:rate=1" -vf "noise=alls=12:allf=t" \
    -frames:v 2 -q:v 2 "$M/photo_%02d.jpg"
gen -f lavfi -i "testsrc2=size=4000x3000:rate=1" -vf "hue=h=90,noise=alls=12:allf=t" \
    -frames:v "$SLIDES" -q:v 2 "$M/slide_%02d.jpg"
gen -f lavfi -i "sine=frequency=330:sample_rate=44100:duration=$AUDIO_S" -c:a libmp3lame \
    "$M/loop.mp3"

PHOTOS=("$M"/photo_*.jpg)
SLIDE_FILES=("$M"/slide_*.jpg)
OUT_CONVERT="$WORK/out/convert.ts"
OUT_CAROUSEL="$WORK/out/carousel.ts"

TOOL_CONVERT=("$CLI" convert -o "$OUT_CONVERT" --force --image-seconds "$PHOTO_S"
              "$M/clip720_sound.mp4" "$M/clip1080_silent.mp4" "${PHOTOS[@]}")
TOOL_CAROUSEL=("$CLI" carousel -o "$OUT_CAROUSEL" --force --seconds "$SLIDE_S"
               --audio "$M/loop.mp3" "${SLIDE_FILES[@]}")

# The script gets the very frames the tool standardised (byte for byte, so that
# both sides' encoders decode the same JPEG data), copied out of the tool's job
# directory while the encoder that reads them runs. The still segments of the
# convert job are segment_0002 and segment_0003 (the photos follow the two clips);
# the carousel's frames all exist before its encoder starts.
capture_frames() {
    local arg segment n
    for arg in "$@"; do
        case $arg in
        */vaskel-sequence-*/frame_0000.jpg)
            segment=${*: -1}
            n=${segment##*segment_}
            n=$((10#${n%.ts} - 1))
            cp "$arg" "$(printf '%s/frames/photos/photo_%02d.jpg' "$WORK" "$n")"
            ;;
        */vaskel-carousel-*/concat_carousel.txt)
            cp "${arg%/*}"/frame_*.jpg "$WORK/frames/slides/"
            ;;
        esac
    done
}

# --- Measuring one run -------------------------------------------------------------
# measure NAME CMD...: runs CMD under /usr/bin/time and, while it runs, polls its
# process for VmHWM (its own peak RSS) and, with WATCH_CHILDREN set, records the
# command lines of its children into $WORK/log/NAME.children. Sets ELAPSED (wall
# seconds), CPU (user + system seconds of the process and all its children),
# OWN_CPU (those of the process alone, as last seen) and PEAK_KB. The same polling runs for both sides, so it costs both alike.
measure() {
    local name=$1
    shift
    local timefile="$WORK/log/$name.time"
    /usr/bin/time -f '%e %U %S' -o "$timefile" "$@" </dev/null >/dev/null 2>"$WORK/log/$name.err" &
    local tpid=$! pid="" hwm=0 own_ticks=0 key value rest stat
    declare -A seen=()
    while kill -0 "$tpid" 2>/dev/null; do
        if [ -z "$pid" ]; then
            { read -r pid _ || true; } <"/proc/$tpid/task/$tpid/children" 2>/dev/null || pid=""
        fi
        if [ -n "$pid" ] && [ -r "/proc/$pid/status" ]; then
            while IFS=$':\t ' read -r key value rest; do
                if [ "$key" = VmHWM ]; then hwm=$value; fi
            done <"/proc/$pid/status" 2>/dev/null || true
            # utime + stime: the process itself, without its children.
            if read -r -a stat <"/proc/$pid/stat" 2>/dev/null && [ "${#stat[@]}" -gt 15 ]; then
                own_ticks=$((stat[13] + stat[14]))
            fi
            if [ -n "${WATCH_CHILDREN:-}" ]; then
                local task child
                for task in /proc/"$pid"/task/*/children; do
                    for child in $(cat "$task" 2>/dev/null); do
                        [ -n "${seen[$child]:-}" ] && continue
                        local args=()
                        mapfile -d '' args <"/proc/$child/cmdline" 2>/dev/null || continue
                        # Between fork and exec a child still shows the tool's own command line.
                        [ "${#args[@]}" -gt 0 ] && [ "${args[0]}" != "$1" ] || continue
                        seen[$child]=1
                        local line
                        printf -v line '%s ' "${args[@]}"
                        printf '%s\n' "${line% }" >>"$WORK/log/$name.children"
                        capture_frames "${args[@]}"
                    done
                done
            fi
        fi
        if [ -n "${WATCH_CHILDREN:-}" ]; then sleep 0.02; else sleep 0.2; fi
    done
    wait "$tpid" || { say "FAILED: $name"; cat "$WORK/log/$name.err" >&2; exit 1; }
    local user sys
    read -r ELAPSED user sys < <(tail -n 1 "$timefile")
    CPU=$(awk -v u="$user" -v s="$sys" 'BEGIN {printf "%.2f", u + s}')
    PEAK_KB=$hwm
    OWN_CPU=$(awk -v t="$own_ticks" -v hz="$(getconf CLK_TCK)" 'BEGIN {printf "%.2f", t / hz}')
}

# Job directories differ by name only: JOBDIR stands for any of them.
normalise() { sed -E 's#[^ ]*/vaskel-[a-z]+-[A-Za-z0-9]{6}#JOBDIR#g' "$@"; }

probe() {
    ffprobe -v error -show_entries stream=codec_type,codec_name,width,height,sample_rate,channels \
        -show_entries format=duration -of compact=nk=0 "$1" | sed -E '/^program/d' | sed -E 's/\|duration=([0-9]+\.[0-9]).*/|duration≈\1/' | sort
}

# --- Warm-up pair with checks ------------------------------------------------------
say "Warm-up pair (untimed): checking that both sides run the same encoder command lines"
WATCH_CHILDREN=1 measure check_tool_convert "${TOOL_CONVERT[@]}"
cp "$OUT_CONVERT" "$WORK/out/tool_convert.ts"
WATCH_CHILDREN=1 measure check_tool_carousel "${TOOL_CAROUSEL[@]}"
cp "$OUT_CAROUSEL" "$WORK/out/tool_carousel.ts"

PHOTO_FRAMES=("$WORK"/frames/photos/photo_*.jpg)
SLIDE_FRAMES=("$WORK"/frames/slides/frame_*.jpg)
if [ "${#PHOTO_FRAMES[@]}" -ne "${#PHOTOS[@]}" ] || [ "${#SLIDE_FRAMES[@]}" -ne "$SLIDES" ]; then
    say "Could not take the standardised frames from the tool's job directories."
    exit 1
fi
SCRIPT_CONVERT=("$SCRIPT" convert "$OUT_CONVERT" "$PHOTO_S"
                "$M/clip720_sound.mp4" "$M/clip1080_silent.mp4" "${PHOTO_FRAMES[@]}")
SCRIPT_CAROUSEL=("$SCRIPT" carousel "$OUT_CAROUSEL" "$SLIDE_S" "$M/loop.mp3" "${SLIDE_FRAMES[@]}")
rm -f "$WORK/log/script.commands"
E2E_COMMAND_LOG="$WORK/log/script.commands" measure check_script_convert "${SCRIPT_CONVERT[@]}"
E2E_COMMAND_LOG="$WORK/log/script.commands" measure check_script_carousel "${SCRIPT_CAROUSEL[@]}"

# The tool also runs a short audio probe ("-hide_banner -i ITEM") per video item;
# it is part of the tool's cost, not of the floor.
cat "$WORK/log/check_tool_convert.children" "$WORK/log/check_tool_carousel.children" \
    | grep -v -- ' -hide_banner -i ' | normalise | sort >"$WORK/log/tool.sorted"
normalise "$WORK/log/script.commands" | sort >"$WORK/log/script.sorted"
if ! diff -u "$WORK/log/tool.sorted" "$WORK/log/script.sorted" >&2; then
    say "The script's command lines differ from the tool's (diff above)."
    exit 1
fi
# The carousel logs its command; it must be the one that really ran.
if ! sed -n 's/^Iniciando: //p' "$WORK/log/check_tool_carousel.err" | normalise \
        | grep -Fxq -f - "$WORK/log/tool.sorted"; then
    say "The carousel's 'Iniciando:' line is not the command that ran."
    exit 1
fi
say "  $(wc -l <"$WORK/log/script.sorted") encoder command lines, identical on both sides."
for job in convert carousel; do
    if [ "$(probe "$WORK/out/tool_$job.ts")" != "$(probe "$WORK/out/$job.ts")" ]; then
        say "The $job outputs differ:"; probe "$WORK/out/tool_$job.ts" >&2; probe "$WORK/out/$job.ts" >&2
        exit 1
    fi
    say "  $job output: $(probe "$WORK/out/$job.ts" | tr '\n' ' ')"
done
if [ -n "$(ls -A "$TMPDIR")" ]; then
    say "Temporary files were left behind: $(ls -A "$TMPDIR")"
    exit 1
fi

# --- Timed pairs -------------------------------------------------------------------
say "Timed pairs: $RUNS (alternating which side goes first); load average now $(cut -d' ' -f1-3 /proc/loadavg)"
RESULTS="$WORK/log/results.tsv"
: >"$RESULTS"
run_tool() {
    measure tool_convert "${TOOL_CONVERT[@]}"
    T_CONV=$ELAPSED; M_CONV=$PEAK_KB; TC_CONV=$CPU; TO_CONV=$OWN_CPU
    measure tool_carousel "${TOOL_CAROUSEL[@]}"
    T_CAR=$ELAPSED; M_CAR=$PEAK_KB; TC_CAR=$CPU; TO_CAR=$OWN_CPU
}
run_script() {
    measure script_convert "${SCRIPT_CONVERT[@]}"
    S_CONV=$ELAPSED; SC_CONV=$CPU
    measure script_carousel "${SCRIPT_CAROUSEL[@]}"
    S_CAR=$ELAPSED; SC_CAR=$CPU
}
for ((i = 1; i <= RUNS; i++)); do
    if ((i % 2)); then run_tool; run_script; else run_script; run_tool; fi
    printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$T_CONV" "$S_CONV" "$T_CAR" "$S_CAR" \
        "$M_CONV" "$M_CAR" "$TC_CONV" "$SC_CONV" "$TC_CAR" "$SC_CAR" "$TO_CONV" "$TO_CAR" >>"$RESULTS"
    say "  pair $i: wall tool $T_CONV + $T_CAR s, script $S_CONV + $S_CAR s; cpu tool $TC_CONV + $TC_CAR s (own $TO_CONV + $TO_CAR), script $SC_CONV + $SC_CAR s; tool peak RSS $M_CONV / $M_CAR kB; load $(cut -d' ' -f1-3 /proc/loadavg)"
done

# --- Summary -----------------------------------------------------------------------
median() { sort -g | awk '{v[NR]=$1} END {print (NR%2) ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2}'; }
col() { cut -f"$1" "$RESULTS"; }
ratio_col() { awk -F'\t' -v a="$1" -v b="$2" '{print $a/$b}' "$RESULTS"; }
total_ratio() { awk -F'\t' '{print ($1+$3)/($2+$4)}' "$RESULTS"; }
cpu_ratio() { awk -F'\t' '{print ($7+$9)/($8+$10)}' "$RESULTS"; }
own_share() { awk -F'\t' '{print ($11+$12)/($8+$10)}' "$RESULTS"; }

echo
echo "End-to-end benchmark: $RUNS alternated pairs, $(nproc) cores, $(ffmpeg -version | head -n 1 | cut -d' ' -f1-3)"
echo "Medians over the pairs (ratio = median of the per-pair ratios tool/script)"
printf '%-30s %9s %9s %7s   %9s %9s %7s\n' "job" "wall tool" "script" "ratio" "cpu tool" "script" "ratio"
row() {
    printf '%-30s %9s %9s %7.4f   %9s %9s %7.4f\n' "$1" "$(col "$2" | median)" "$(col "$3" | median)" \
        "$(ratio_col "$2" "$3" | median)" "$(col "$4" | median)" "$(col "$5" | median)" \
        "$(ratio_col "$4" "$5" | median)"
}
row "convert (2 clips, 2 photos)" 1 2 7 8
row "carousel ($SLIDES photos, audio)" 3 4 9 10
printf '%-30s %9s %9s %7.4f   %9s %9s %7.4f\n' "both jobs" "" "" "$(total_ratio | median)" "" "" "$(cpu_ratio | median)"
echo "per-pair wall-time ratios (both jobs): $(total_ratio | tr '\n' ' ')"
echo "per-pair cpu-time ratios (both jobs):  $(cpu_ratio | tr '\n' ' ')"
echo "tool's own cpu time (process alone, children excluded), median: convert $(col 11 | median) s, carousel $(col 12 | median) s"
echo "  = $(own_share | median | awk '{printf "%.2f", $1 * 100}') % of the script's cpu time (median of pairs); per pair: $(own_share | tr '\n' ' ')"
echo "tool's own peak RSS (VmHWM), largest of all runs: convert $(col 5 | sort -g | tail -n 1) kB, carousel $(col 6 | sort -g | tail -n 1) kB"
