#!/usr/bin/env bash
# Stills and carousels: CPU and picture quality of the full per-frame encode against the
# tool's repeated-group path, in one run. One command:
#
#   bench/fast_stills/run.sh                    # builds the tool into build-bench/
#   VASKEL_CLI=/path/to/vaskelconverter-cli bench/fast_stills/run.sh
#
# Cases: a 60 s still of a textured photo, a 30 s still of a detailed (noise) photo, and
# carousels of 12 photos x 5 s and x 10 s over a 7 s looping song. For each case the
# full encode (the per-frame command lines, typed out below as the tool ran them before
# the repeated-group path) and the tool run back to back; CPU is user+sys of the whole
# process tree from GNU time, PSNR is of every output picture against the standardised
# frame it shows (the tool's standardised frame, in the 4:2:0 BT.709 form the encoder is
# fed). See README.md.
set -euo pipefail

HERE=$(cd "$(dirname "$0")" && pwd)
REPO=$(cd "$HERE/../.." && pwd)
bash "$REPO/scripts/install-deps.sh" time

CLI=${VASKEL_CLI:-}
if [ -z "$CLI" ]; then
    cmake -S "$REPO" -B "$REPO/build-bench" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF >/dev/null
    cmake --build "$REPO/build-bench" --target vaskelconverter-cli --parallel 2 >/dev/null
    CLI="$REPO/build-bench/vaskelconverter-cli"
fi
CLI=$(cd "$(dirname "$CLI")" && pwd)/$(basename "$CLI")
FFMPEG=$(command -v ffmpeg)

WORK=$(mktemp -d "${TMPDIR:-/tmp}/vaskel-faststills-XXXXXX")
trap 'rm -rf "$WORK"' EXIT
mkdir -p "$WORK/media" "$WORK/out" "$WORK/tmp"
export TMPDIR="$WORK/tmp"
M="$WORK/media"

say() { printf '%s\n' "$*" >&2; }
gen() { "$FFMPEG" -hide_banner -loglevel error -y "$@" </dev/null; }

# --- Workload: 1920x1080 photos, so the tool's standardised frame is the photo itself
# (re-encoded as JPEG) and both sides show the same picture.
say "Making the photos and the song..."
gen -f lavfi -i "gradients=s=1920x1080:seed=3" -frames:v 1 \
    -vf "format=rgb24,noise=alls=30:allf=t,gblur=sigma=1.2" -q:v 2 "$M/textured.jpg"
gen -f lavfi -i "color=gray:s=1920x1080" -frames:v 1 -vf "format=rgb24,noise=alls=100:allf=t" \
    -q:v 2 "$M/noise.jpg"
for i in $(seq -w 1 12); do
    gen -f lavfi -i "gradients=s=1920x1080:seed=$((10#$i * 7))" -frames:v 1 \
        -vf "format=rgb24,noise=alls=20:allf=t,gblur=sigma=0.8" -q:v 2 "$M/slide_$i.jpg"
done
SLIDES=("$M"/slide_*.jpg)
gen -f lavfi -i "sine=frequency=330:sample_rate=44100:duration=7" -c:a libmp3lame "$M/song.mp3"

# --- The full per-frame encode, as the tool's commands were. -------------------------
V=(-c:v libx264 -profile:v main -level 4.0 -g 30 -keyint_min 30 -bsf:v h264_mp4toannexb
   -b:v 8000k -minrate 8000k -maxrate 8000k -bufsize 8000k -nal-hrd cbr -x264-params vbv-init=1
   -colorspace bt709 -color_primaries bt709 -color_trc bt709 -color_range tv)
A=(-c:a mp2 -b:a 256k -ar 48000 -ac 2)
T=(-f mpegts -muxrate 10M -mpegts_flags resend_headers)
PHOTO=scale=in_color_matrix=bt601:in_range=pc:out_color_matrix=bt709:out_range=tv
OLD_CHAIN="$PHOTO,fps=30,format=yuv420p"

full_still() {  # photo seconds output
    "$FFMPEG" -hide_banner -loglevel error -y -loop 1 -i "$1" -f lavfi -i anullsrc=r=48000:cl=stereo \
        -t "$2" -vf "$OLD_CHAIN" -aspect 16:9 -map 0:v:0 -map 1:a:0 "${V[@]}" "${A[@]}" "${T[@]}" "$3"
}
full_carousel() {  # seconds output
    local list="$WORK/tmp/carousel_$1.txt" f
    : >"$list"
    for f in "${SLIDES[@]}"; do printf "file '%s'\nduration %s\n" "$f" "$1" >>"$list"; done
    printf "file '%s'\n" "${SLIDES[-1]}" >>"$list"
    "$FFMPEG" -hide_banner -loglevel error -y -f concat -safe 0 -i "$list" -stream_loop -1 -i "$M/song.mp3" \
        -map 0:v:0 -map 1:a:0 -vf "$OLD_CHAIN" "${V[@]}" "${A[@]}" -af asetpts=N/SR/TB -shortest \
        -t $((${#SLIDES[@]} * $1)) "${T[@]}" "$2"
}

# --- Measures ------------------------------------------------------------------------
cpu_of() {  # command or function of this script, then its arguments; prints user+sys of the whole tree
    local t="$WORK/tmp/time.txt"
    if declare -F "$1" >/dev/null; then
        # A function runs in a bash of its own, given its definition and the settings.
        set -- bash -c "$(declare -p FFMPEG V A T OLD_CHAIN SLIDES WORK M); $(declare -f "$1"); $1 \"\$@\"" _ "${@:2}"
    fi
    /usr/bin/time -f "%U %S" -o "$t" "$@" >/dev/null 2>"$WORK/tmp/err.txt" \
        || { cat "$WORK/tmp/err.txt" >&2; return 1; }
    awk '{printf "%.2f", $1 + $2}' "$t"
}

# PSNR (all planes) of every picture of `output` against what it should show: `photo`
# for a still, or the slides for `seconds` each.
psnr_still() {  # output photo
    "$FFMPEG" -hide_banner -nostats -i "$1" -loop 1 -framerate 1 -i "$2" \
        -lavfi "[1:v]$PHOTO,format=yuv420p,fps=30[ref];[0:v][ref]psnr=shortest=1" -f null - 2>&1 \
        | sed -n 's/.*PSNR .* average:\([^ ]*\).*/\1/p' | tail -1
}
psnr_carousel() {  # output seconds
    local list="$WORK/tmp/ref_$2.txt" f
    : >"$list"
    for f in "${SLIDES[@]}"; do printf "file '%s'\nduration %s\n" "$f" "$2" >>"$list"; done
    printf "file '%s'\n" "${SLIDES[-1]}" >>"$list"
    "$FFMPEG" -hide_banner -nostats -i "$1" -f concat -safe 0 -i "$list" \
        -lavfi "[1:v]$PHOTO,format=yuv420p,fps=30[ref];[0:v][ref]psnr=shortest=1" -f null - 2>&1 \
        | sed -n 's/.*PSNR .* average:\([^ ]*\).*/\1/p' | tail -1
}
frames_of() {
    ffprobe -v error -select_streams v:0 -count_packets -show_entries stream=nb_read_packets -of csv=p=0 "$1" | head -1
}
verdict_of() {  # the tool's own stream check
    if "$CLI" check "$1" >/dev/null; then echo conforme; else echo "NO CONFORME"; fi
}

O="$WORK/out"
row() {  # case full_cpu fast_cpu full_out fast_out psnr_full psnr_fast
    printf '| %s | %s | %s | %.1fx | %s | %s | %s / %s | %s / %s |\n' "$1" "$2" "$3" \
        "$(awk -v a="$2" -v b="$3" 'BEGIN {print a / b}')" "$6" "$7" \
        "$(frames_of "$4")" "$(frames_of "$5")" "$(verdict_of "$4")" "$(verdict_of "$5")"
}

# The tool's standardised frames (its JPEG re-encoding of the photos), copied out of its
# job directory once its unit is being encoded: the full encode is given the same
# frames, and both outputs are measured against them.
capture_frames() {  # job-directory pattern, file that shows the frames are complete, destination
    mkdir -p "$3"
    (
        for _ in $(seq 1 6000); do
            for d in $TMPDIR/$1; do
                if [ -e "$d/$2" ]; then cp "$d"/frame_*.jpg "$3"/ && exit 0; fi
            done
            sleep 0.05
        done
        exit 1
    ) &
    CAPTURE=$!
}

say "Timing (each case: the tool, then the full encode of its frames)..."
echo "| case | full CPU-s | tool CPU-s | ratio | PSNR full dB | PSNR tool dB | frames full / tool | check full / tool |"
echo "|---|---|---|---|---|---|---|---|"

still_case() {  # label photo seconds name
    capture_frames "vaskel-sequence-*" still_unit.ts "$WORK/frames_$4"
    local c2 c1 frame="$WORK/frames_$4/frame_0000.jpg"
    c2=$(cpu_of "$CLI" convert -o "$O/$4_tool.ts" --force --image-seconds "$3" "$2")
    wait "$CAPTURE"
    c1=$(cpu_of full_still "$frame" "$3" "$O/$4_full.ts")
    row "$1" "$c1" "$c2" "$O/$4_full.ts" "$O/$4_tool.ts" \
        "$(psnr_still "$O/$4_full.ts" "$frame")" "$(psnr_still "$O/$4_tool.ts" "$frame")"
}
still_case "still 60 s, textured photo" "$M/textured.jpg" 60 still60
still_case "still 30 s, noise photo" "$M/noise.jpg" 30 still30

PHOTOS=("${SLIDES[@]}")
for s in 5 10; do
    capture_frames "vaskel-carousel-*" unit "$WORK/frames_carousel$s"
    c2=$(cpu_of "$CLI" carousel -o "$O/carousel${s}_tool.ts" --force --seconds "$s" --audio "$M/song.mp3" "${PHOTOS[@]}")
    wait "$CAPTURE"
    SLIDES=("$WORK/frames_carousel$s"/frame_*.jpg)
    c1=$(cpu_of full_carousel "$s" "$O/carousel${s}_full.ts")
    row "carousel 12 x $s s, 7 s song" "$c1" "$c2" "$O/carousel${s}_full.ts" "$O/carousel${s}_tool.ts" \
        "$(psnr_carousel "$O/carousel${s}_full.ts" "$s")" "$(psnr_carousel "$O/carousel${s}_tool.ts" "$s")"
done
