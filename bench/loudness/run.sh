#!/usr/bin/env bash
# Cost of the loudness passes next to the encode of the same item: the measuring run on
# the item before its encode, and the one on its output for the log. One command:
#
#   bench/loudness/run.sh
#
# Environment: RUNS (timed pairs, default 3), SECONDS_LONG (clip length, default 30),
# WORK (kept between runs, default ${TMPDIR:-/tmp}/vaskel-loudness-bench).
#
# The item: a 1920x1080 30 fps H.264 clip with 44.1 kHz stereo AAC sound, the kind a
# sequence gets. The measuring run is the engine's (the first audio stream alone,
# turned into 48 kHz stereo, through the R128 meter with true peak, nothing written);
# the encode is the convert command with the gain chain the measurement gives, both
# written out here as the engine builds them. CPU time is user + system of the whole
# process from /usr/bin/time (the machine is shared, wall time means little); the
# figures are medians.
set -euo pipefail

HERE=$(cd "$(dirname "$0")" && pwd)
REPO=$(cd "$HERE/../.." && pwd)
RUNS=${RUNS:-3}
SECONDS_LONG=${SECONDS_LONG:-30}
WORK=${WORK:-${TMPDIR:-/tmp}/vaskel-loudness-bench}
mkdir -p "$WORK"
bash "$REPO/scripts/install-deps.sh" time

VIDEO=(-c:v libx264 -profile:v main -level 4.0 -g 30 -keyint_min 30 -bsf:v h264_mp4toannexb
       -b:v 8000k -minrate 8000k -maxrate 8000k -bufsize 8000k -nal-hrd cbr
       -x264-params vbv-init=1
       -colorspace bt709 -color_primaries bt709 -color_trc bt709 -color_range tv)
AUDIO=(-c:a mp2 -b:a 256k -ar 48000 -ac 2)
TRANSPORT=(-f mpegts -muxrate 10M -mpegts_flags resend_headers)
CONVERT_CHAIN='yadif=deint=interlaced,fps=30:start_time=0,scale=round(iw*sar):ih,setsar=1,scale=1920:1080:force_original_aspect_ratio=decrease,pad=1920:1080:(ow-iw)/2:(oh-ih)/2'
METER='aformat=sample_rates=48000:channel_layouts=stereo,ebur128=peak=true:framelog=verbose'

CLIP=$WORK/item_${SECONDS_LONG}s.mp4
if [ ! -s "$CLIP" ]; then
    ffmpeg -hide_banner -loglevel error -y \
        -f lavfi -i "testsrc2=size=1920x1080:rate=30:duration=$SECONDS_LONG" \
        -f lavfi -i "anoisesrc=color=pink:amplitude=0.05:sample_rate=44100:duration=$SECONDS_LONG" \
        -ac 2 -c:v libx264 -preset veryfast -b:v 6M -c:a aac -b:a 160k "$CLIP" </dev/null
fi

cpu() { # prints user+system seconds of the command and its children
    /usr/bin/time -o "$WORK/time.txt" -f '%U %S' "$@" >/dev/null 2>/dev/null </dev/null
    awk '{ printf "%.2f\n", $1 + $2 }' "$WORK/time.txt"
}
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

measure() { ffmpeg -y -hide_banner -nostats -i "${1:-$CLIP}" -map 0:a:0 -af "$METER" -f null -; }

# The gain chain for this clip, as the engine derives it (below the ceiling: no limiter).
I=$(measure 2>&1 | awk '/Integrated loudness:/ { f = 1 } f && /I:/ { print $2; exit }')
GAIN=$(awk -v i="$I" 'BEGIN { printf "%.2f", -23 - i }')
GAIN_CHAIN="aformat=sample_rates=48000:channel_layouts=stereo,volume=${GAIN}dB"

encode() {
    ffmpeg -y -i "$CLIP" -i "$CLIP" -vf "$CONVERT_CHAIN" -aspect 16:9 -pix_fmt yuv420p \
        -map 0:v:0 -map 1:a:0? "${VIDEO[@]}" "${AUDIO[@]}" \
        -af "aresample=async=1:first_pts=0,$GAIN_CHAIN,apad" -shortest \
        "${TRANSPORT[@]}" "$WORK/out.ts"
}

: >"$WORK/measure.txt"
: >"$WORK/encode.txt"
: >"$WORK/result.txt"
for ((r = 1; r <= RUNS; r++)); do
    cpu bash -c "$(declare -f measure); CLIP='$CLIP' METER='$METER' measure" >>"$WORK/measure.txt"
    cpu bash -c "$(declare -p VIDEO AUDIO TRANSPORT); $(declare -f encode); \
        CLIP='$CLIP' CONVERT_CHAIN='$CONVERT_CHAIN' GAIN_CHAIN='$GAIN_CHAIN' WORK='$WORK' encode" \
        >>"$WORK/encode.txt"
    cpu bash -c "$(declare -f measure); METER='$METER' measure '$WORK/out.ts'" >>"$WORK/result.txt"
done
M=$(median <"$WORK/measure.txt")
E=$(median <"$WORK/encode.txt")
R=$(median <"$WORK/result.txt")
printf 'clip: %s s, measured %s LUFS, gain %s dB\n' "$SECONDS_LONG" "$I" "$GAIN"
printf 'measuring the item:   %s s CPU\n' "$M"
printf 'encode:               %s s CPU\n' "$E"
printf 'measuring the output: %s s CPU  (medians of %s runs)\n' "$R" "$RUNS"
awk -v m="$M" -v r="$R" -v e="$E" 'BEGIN {
    printf "measuring the item: %.3f of the encode; both passes: %.3f\n", m / e, (m + r) / e }'
