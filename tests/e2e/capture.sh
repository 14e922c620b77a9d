# --capture: headless video files with the soundtrack, clear refusals, and a playable file after SIGTERM.
source "$(dirname "$0")/lib/common.bash"
command -v ffprobe >/dev/null || fail "ffprobe is not installed (Debian package ffmpeg)"
OUT=$(mktemp -d)
trap 'rm -rf "$OUT"' EXIT
passed=0

# probe FILE STREAM ENTRY: one value of the first video (v) or audio (a) stream, frames counted by decoding.
probe() {
    ffprobe -v error -count_frames -select_streams "$2:0" -show_entries "stream=$3" -of default=nw=1:nk=1 "$1"
}

# near A B TOLERANCE: |A - B| <= TOLERANCE
near() { awk -v a="$1" -v b="$2" -v t="$3" 'BEGIN { d = a - b; if (d < 0) d = -d; exit !(d <= t) }'; }

"$TESK" --capture "$OUT/two.mp4" --window 160x120 --from 26.0 --to 28.0 --clock 10:09:30 2>"$OUT/log" || { cat "$OUT/log"; fail "capture failed"; }
[ "$(probe "$OUT/two.mp4" v nb_read_frames)" = 120 ] || fail "expected 120 frames, got $(probe "$OUT/two.mp4" v nb_read_frames)"
[ "$(probe "$OUT/two.mp4" v avg_frame_rate)" = 60/1 ] || fail "expected 60 fps"
[ "$(probe "$OUT/two.mp4" v width)x$(probe "$OUT/two.mp4" v height)" = 160x120 ] || fail "wrong size"
audio=$(probe "$OUT/two.mp4" a duration)
near "$audio" 2.0 0.0167 || fail "audio lasts $audio s, not 2.0 s"
[ ! -e "$OUT/two.mp4.part" ] || fail "temporary file left behind"
passed=$((passed + 1))

# The frame at 1.0 s is the picture --frame gives for 27.0 s. yuv420p halves the colour resolution, which alone
# keeps even a lossless encode of a 160x120 frame near 33 dB in RGB, so the brightness is what is compared.
"$TESK" --frame 27.0 --out "$OUT/still.png" --window 160x120 --clock 10:09:30 >/dev/null 2>"$OUT/log" ||
    { cat "$OUT/log"; fail "--frame 27.0 failed"; }
ffmpeg -v error -i "$OUT/two.mp4" -vf 'select=eq(n\,60)' -frames:v 1 "$OUT/captured.png"
convert "$OUT/still.png" -colorspace gray "$OUT/still_y.png"
convert "$OUT/captured.png" -colorspace gray "$OUT/captured_y.png"
psnr=$(compare -metric PSNR "$OUT/still_y.png" "$OUT/captured_y.png" null: 2>&1 || true)
rm "$OUT"/still*.png "$OUT"/captured*.png
awk -v p="$psnr" 'BEGIN { exit !(p == "inf" || p + 0 >= 35) }' || fail "frame at 1.0 s differs from --frame 27.0: PSNR $psnr dB"
passed=$((passed + 1))

for ext in webm mkv; do
    "$TESK" --capture "$OUT/half.$ext" --window 160x120 --from 10 --to 10.5 2>"$OUT/log" || { cat "$OUT/log"; fail ".$ext capture failed"; }
    [ "$(probe "$OUT/half.$ext" v nb_read_frames)" = 30 ] || fail ".$ext: expected 30 frames"
    [ "$(probe "$OUT/half.$ext" a codec_name)" = opus ] || fail ".$ext: no Opus sound"
    passed=$((passed + 1))
done

# refuse STATUS MESSAGE PATH ARGS...: that status (1 where the file cannot be written, 2 for a container, size or
# quality the options ask for that cannot be made), the message on stderr, no file in $OUT or at the named path.
refuse() {
    local expected=$1 message=$2 path=$3 status
    shift 3
    "$TESK" --capture "$path" "$@" 2>"$OUT/log" && status=0 || status=$?
    [ "$status" -eq "$expected" ] || { cat "$OUT/log"; fail "$path: status $status, expected $expected"; }
    grep -q -- "$message" "$OUT/log" || { cat "$OUT/log"; fail "$path: no message '$message'"; }
    [ ! -e "$path" ] && ! ls "$path".*part >/dev/null 2>&1 || fail "$path: a file was left"
    passed=$((passed + 1))
}
refuse 2 "name it .mp4, .mkv or .webm" "$OUT/show.avi" --window 160x120 --to 1
refuse 1 "cannot write /nonexistent_dir/show.mp4" /nonexistent_dir/show.mp4 --window 160x120 --to 1
refuse 1 "cannot write /proc/show.mkv" /proc/show.mkv --window 160x120 --to 1
refuse 2 "sizes must be even" "$OUT/odd.mp4" --window 161x120 --to 1
refuse 2 "crf for .mkv goes from 0 to 51, not 52" "$OUT/crf.mkv" --window 160x120 --to 1 --crf 52
[ -z "$(ls -A "$OUT" | grep -v '^\(two.mp4\|half.webm\|half.mkv\|log\)$')" ] || fail "stray files: $(ls "$OUT")"

# A write failing half-way (a file size limit standing in for a full disk): status 1, a message naming the file
# and the limit, and nothing left. The limit's signal is left as it comes: the program itself turns it into an error.
status=0
(ulimit -f 200; exec "$TESK" --capture "$OUT/full.mp4" --window 320x240 --to 20) 2>"$OUT/log" || status=$?
[ "$status" -eq 1 ] || { cat "$OUT/log"; fail "status $status when the disk fills, expected 1"; }
grep -q "capture failed, nothing written: cannot write .*full.mp4: File too large" "$OUT/log" || { cat "$OUT/log"; fail "no clear message on a failed write"; }
[ ! -e "$OUT/full.mp4" ] && ! ls "$OUT"/full.mp4.*part >/dev/null 2>&1 || fail "a failed capture left a file"
passed=$((passed + 1))

# SIGTERM once frames are being written: the file is finalised up to where it stopped.
"$TESK" --capture "$OUT/stopped.mp4" --window 320x240 2>"$OUT/log" &
pid=$!
for _ in $(seq 300); do
    ls "$OUT"/stopped.mp4.*.part >/dev/null 2>&1 && grep -q 'capture \[.*\] [1-9]' "$OUT/log" && break
    sleep 0.1
done
kill -TERM "$pid"
wait_for_exit "$pid" 30 && status=0 || status=$?
cat "$OUT/log"
[ "$status" -eq 143 ] || fail "status $status after SIGTERM, expected 143"
frames=$(sed -n 's/.*(frame \([0-9]*\) of [0-9]*).*/\1/p' "$OUT/log")
[ -n "$frames" ] || fail "no message saying where the capture stopped"
[ "$(probe "$OUT/stopped.mp4" v nb_read_frames)" = "$frames" ] || fail "the stopped file does not hold its $frames frames"
audio=$(probe "$OUT/stopped.mp4" a duration)
near "$audio" "$(awk -v f="$frames" 'BEGIN { print f / 60 }')" 0.0167 || fail "stopped file's audio lasts $audio s"
! ls "$OUT"/stopped.mp4.*part >/dev/null 2>&1 || fail "temporary file left after SIGTERM"
passed=$((passed + 1))

echo "$passed passed, 0 failed"
