#!/bin/sh
# Standardisation benchmark: fits generated camera-size photos into 1920x1080 JPEG
# frames with the engine (one call, as the carousel page makes it), with ffmpeg
# (scale + pad) and with ImageMagick's convert, and prints seconds per picture and
# peak memory for each picture set.
#
#   bench/standardize/run.sh            # 3 runs, median time, largest peak
#   RUNS=1 bench/standardize/run.sh
#
# Needs cmake, a C++ compiler, Qt 5 development files, ffmpeg, ImageMagick and
# GNU time (/usr/bin/time). Pictures and the build are kept in $WORK between runs.
set -eu

HERE=$(cd "$(dirname "$0")" && pwd)
WORK=${WORK:-${TMPDIR:-/tmp}/vaskel-standardize-bench}
RUNS=${RUNS:-3}
PICS=$WORK/pictures
mkdir -p "$PICS"
bash "$HERE/../../scripts/install-deps.sh" imagemagick time

# --- the engine's bench program --------------------------------------------------
cmake -S "$HERE/../.." -B "$WORK/project-build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
    -DVASKEL_BUILD_BENCH=ON >/dev/null
cmake --build "$WORK/project-build" --target standardize_bench --parallel 2 >/dev/null
BENCH=$WORK/project-build/bench/standardize/standardize_bench

# --- pictures: 10 x 12 MP and 3 x 48 MP JPEG, 5 x 12 MP PNG -------------------------
# A moving test pattern with film grain, so the coded data is as busy as a photo's.
make_picture() { # name width height seed
    [ -s "$PICS/$1" ] && return 0
    ffmpeg -v error -y -f lavfi -i "testsrc2=size=$2x$3:rate=1,noise=alls=12:allf=t:all_seed=$4" \
        -frames:v 1 -q:v 2 -pix_fmt "$(case $1 in *.png) echo rgb24;; *) echo yuvj420p;; esac)" \
        "$PICS/$1"
}
# Three of the 12 MP photos were taken holding the camera upright: stored sideways
# with EXIF orientation 6, as phones write them.
add_orientation_6() {
    python3 - "$1" <<'PY'
import sys
path = sys.argv[1]
data = open(path, 'rb').read()
if b'Exif\0\0' not in data[:64]:
    tiff = b'MM\0\x2a\0\0\0\x08' + b'\0\x01' + b'\x01\x12\0\x03\0\0\0\x01\0\x06\0\0' + b'\0' * 4
    payload = b'Exif\0\0' + tiff
    app1 = b'\xff\xe1' + (len(payload) + 2).to_bytes(2, 'big') + payload
    open(path, 'wb').write(data[:2] + app1 + data[2:])
PY
}
JPEG_SET=""
i=0
while [ $i -lt 10 ]; do
    make_picture "photo12_$i.jpg" 4000 3000 $i
    [ $i -lt 3 ] && add_orientation_6 "$PICS/photo12_$i.jpg"
    JPEG_SET="$JPEG_SET $PICS/photo12_$i.jpg"
    i=$((i + 1))
done
for i in 0 1 2; do
    make_picture "photo48_$i.jpg" 8000 6000 $((20 + i))
    JPEG_SET="$JPEG_SET $PICS/photo48_$i.jpg"
done
PNG_SET=""
for i in 0 1 2 3 4; do
    make_picture "scan_$i.png" 4000 3000 $((40 + i))
    PNG_SET="$PNG_SET $PICS/scan_$i.png"
done

# --- the three ways to make the frames ------------------------------------------------
# Each is one command taking the output directory and the pictures.
FIT='scale=1920:1080:force_original_aspect_ratio=decrease,pad=1920:1080:(ow-iw)/2:(oh-ih)/2'
FFMPEG_LOOP='out=$1; shift; n=0
for p; do
    ffmpeg -v error -y -i "$p" -vf "'"$FIT"'" -q:v 3 "$out/frame_$n.jpg" || exit 1
    n=$((n + 1))
done'
CONVERT_LOOP='out=$1; shift; n=0
for p; do
    convert "$p" -resize 1920x1080 -background black -gravity center -extent 1920x1080 \
        -quality 90 "$out/frame_$n.jpg" || exit 1
    n=$((n + 1))
done'

# Prints seconds per picture (median wall time of $RUNS runs over the number of
# pictures) and the largest peak resident size of any one process in those runs.
measure() { # way pictures...
    way=$1; shift
    count=$#
    out=$WORK/out_$way
    times=""
    peak=0
    r=0
    while [ "$r" -lt "$RUNS" ]; do
        rm -rf "$out" && mkdir -p "$out"
        case $way in
            engine) /usr/bin/time -f "%e %M" -o "$WORK/time.txt" "$BENCH" "$out" "$@" >/dev/null ;;
            ffmpeg) /usr/bin/time -f "%e %M" -o "$WORK/time.txt" sh -c "$FFMPEG_LOOP" sh "$out" "$@" ;;
            convert) /usr/bin/time -f "%e %M" -o "$WORK/time.txt" sh -c "$CONVERT_LOOP" sh "$out" "$@" ;;
        esac
        read -r wall kib <"$WORK/time.txt"
        times="$times $wall"
        [ "$kib" -gt "$peak" ] && peak=$kib
        made=$(ls "$out" | wc -l)
        [ "$made" -eq "$count" ] || { echo "$way made $made of $count frames" >&2; exit 1; }
        r=$((r + 1))
    done
    median=$(printf '%s\n' $times | sort -n | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}')
    awk -v t="$median" -v n="$count" -v k="$peak" \
        'BEGIN {printf "%7.3f s/picture %6.0f MiB peak", t / n, k / 1024}'
}

echo "Standardising to 1920x1080 JPEG frames; $RUNS run(s) each, median time."
printf '%-34s %-8s %s\n' "set" "way" "result"
for set in jpeg png; do
    if [ $set = jpeg ]; then
        label="JPEG: 10 x 12 MP + 3 x 48 MP"
        # shellcheck disable=SC2086
        set -- $JPEG_SET
    else
        label="PNG: 5 x 4000x3000"
        # shellcheck disable=SC2086
        set -- $PNG_SET
    fi
    for way in engine ffmpeg convert; do
        printf '%-34s %-8s %s\n' "$label" "$way" "$(measure $way "$@")"
    done
done
