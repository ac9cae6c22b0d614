#!/usr/bin/env bash
# The floor for this design: the encoder command lines that vaskelconverter-cli
# runs, typed out by hand in a plain script (segments, segment list, join; the
# carousel list and the carousel command). The argument lists mirror the engine's
# builders word for word; run.sh checks that against the commands the tool really
# starts. The 1920x1080 frames are the ones the tool made (run.sh copies them
# out of its job directory); standardising is work the tool does on top of this.
#
#   plain_script.sh convert  OUTPUT SECONDS CLIP_WITH_SOUND CLIP_WITHOUT_SOUND FRAME...
#   plain_script.sh carousel OUTPUT SECONDS AUDIO FRAME...
#
# With E2E_COMMAND_LOG set, every encoder command is also appended to that file,
# one per line, its arguments joined by blanks.
set -euo pipefail

FFMPEG=$(command -v ffmpeg)

VIDEO=(-c:v libx264 -profile:v main -level 4.0 -g 30 -keyint_min 30 -bsf:v h264_mp4toannexb
       -b:v 8000k -minrate 8000k -maxrate 8000k -bufsize 8000k -nal-hrd cbr
       -x264-params vbv-init=1
       -colorspace bt709 -color_primaries bt709 -color_trc bt709 -color_range tv)
AUDIO=(-c:a mp2 -b:a 256k -ar 48000 -ac 2)
TRANSPORT=(-f mpegts -muxrate 10M -mpegts_flags resend_headers)
# The workload's clips are BT.709 HD (untagged), whose chain converts no colour.
CONVERT_CHAIN='yadif=deint=interlaced,fps=30:start_time=0,scale=round(iw*sar):ih,setsar=1,scale=1920:1080:force_original_aspect_ratio=decrease,pad=1920:1080:(ow-iw)/2:(oh-ih)/2'
FRAME_CHAIN=scale=in_color_matrix=bt601:in_range=pc:out_color_matrix=bt709:out_range=tv,fps=30,format=yuv420p
SILENCE=anullsrc=r=48000:cl=stereo

encode() {
    if [ -n "${E2E_COMMAND_LOG:-}" ]; then
        local IFS=' '
        printf '%s\n' "$*" >>"$E2E_COMMAND_LOG"
    fi
    "$@" </dev/null >/dev/null 2>&1
}

job_dir() { mktemp -d "${TMPDIR:-/tmp}/vaskel-script-XXXXXX"; }

# The segment list: each segment with its picture's length, written as the steps
# between running totals rounded to microseconds (the tool reads the frame count from
# the encoder's last report; here ffprobe counts the packets).
segment_list() {
    local segment frames total=0
    for segment in "$@"; do
        frames=$(ffprobe -v error -select_streams v:0 -count_packets \
            -show_entries stream=nb_read_packets -of csv=p=0 "$segment" | sed -n 1p)
        printf "file '%s'\n" "$segment"
        awk -v a="$total" -v b="$((total + frames))" 'BEGIN {
            d = sprintf("%.6f", (int(b * 1e6 / 30 + 0.5) - int(a * 1e6 / 30 + 0.5)) / 1e6)
            sub(/0+$/, "", d); sub(/\.$/, "", d); print "duration " d }'
        total=$((total + frames))
    done
}

convert() {
    local output=$1 seconds=$2 with_sound=$3 without_sound=$4
    shift 4
    local dir segments=() i=0
    dir=$(job_dir)

    encode "$FFMPEG" -y -i "$with_sound" -i "$with_sound" -vf "$CONVERT_CHAIN" -aspect 16:9 \
        -pix_fmt yuv420p -map 0:v:0 -map '1:a:0?' "${VIDEO[@]}" "${AUDIO[@]}" \
        -af aresample=async=1:first_pts=0,apad -shortest \
        "${TRANSPORT[@]}" "$dir/segment_0000.ts"
    segments+=("$dir/segment_0000.ts")

    encode "$FFMPEG" -y -i "$without_sound" -f lavfi -i "$SILENCE" -vf "$CONVERT_CHAIN" \
        -aspect 16:9 -pix_fmt yuv420p -map 0:v:0 -map 1:a:0 "${VIDEO[@]}" "${AUDIO[@]}" \
        -shortest "${TRANSPORT[@]}" "$dir/segment_0001.ts"
    segments+=("$dir/segment_0001.ts")

    i=2
    for frame in "$@"; do
        local segment
        segment=$(printf '%s/segment_%04d.ts' "$dir" "$i")
        cp "$frame" "$dir/frame_0000.jpg"
        encode "$FFMPEG" -y -loop 1 -i "$dir/frame_0000.jpg" -f lavfi -i "$SILENCE" \
            -t "$seconds" -vf "$FRAME_CHAIN" -aspect 16:9 -map 0:v:0 -map 1:a:0 \
            "${VIDEO[@]}" "${AUDIO[@]}" "${TRANSPORT[@]}" "$segment"
        segments+=("$segment")
        i=$((i + 1))
    done

    segment_list "${segments[@]}" >"$dir/concat.txt"
    encode "$FFMPEG" -y -f concat -safe 0 -i "$dir/concat.txt" -c:v copy "${AUDIO[@]}" \
        -af aresample=async=1:min_hard_comp=0.001:first_pts=0 "${TRANSPORT[@]}" "$output"
    rm -rf "$dir"
}

carousel() {
    local output=$1 seconds=$2 audio=$3
    shift 3
    local dir i=0 last=
    dir=$(job_dir)
    : >"$dir/concat_carousel.txt"
    for frame in "$@"; do
        last=$(printf '%s/frame_%04d.jpg' "$dir" "$i")
        cp "$frame" "$last"
        printf "file '%s'\nduration %s\n" "$last" "$seconds" >>"$dir/concat_carousel.txt"
        i=$((i + 1))
    done
    printf "file '%s'\n" "$last" >>"$dir/concat_carousel.txt"

    encode "$FFMPEG" -y -f concat -safe 0 -i "$dir/concat_carousel.txt" \
        -stream_loop -1 -i "$audio" -map 0:v:0 -map 1:a:0 -vf "$FRAME_CHAIN" \
        "${VIDEO[@]}" "${AUDIO[@]}" -af asetpts=N/SR/TB -shortest -t "$((i * seconds))" \
        "${TRANSPORT[@]}" "$output"
    rm -rf "$dir"
}

case "${1:-}" in
convert | carousel) "$@" ;;
*)
    echo "uso: $0 convert|carousel ..." >&2
    exit 2
    ;;
esac
