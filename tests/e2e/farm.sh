# --segment and --join: four segments of a short stretch rendered through GNU parallel and joined equal one capture
# of the stretch frame by frame (lossless) and sample by sample; a join refuses a missing, repeated, foreign or
# damaged segment and writes nothing; a stopped segment leaves no file; capture_farm on this machine asks the track's
# length and plans one plain capture for a short stretch, or joins the segments it is given into the same frames.
source "$(dirname "$0")/lib/common.bash"
command -v parallel >/dev/null || fail "GNU parallel is not installed (Debian package parallel)"
command -v ffmpeg >/dev/null || fail "ffmpeg is not installed"
OUT=$(mktemp -d)
trap 'rm -rf "$OUT"' EXIT
passed=0

# 33.5 s to 35.5 s: the collage under its glow and echo, whose feedback crosses every segment boundary.
stretch=(--window 320x180 --from 33.5 --to 35.5 --clock 10:09:30 --crf 0)
"$TESK" --capture "$OUT/single.mp4" "${stretch[@]}" 2>"$OUT/log" || { cat "$OUT/log"; fail "single capture failed"; }
LP_NUM_THREADS=1 parallel -q -j2 --halt now,fail=1 "$TESK" --capture "$OUT/seg{}.mp4" --segment {}/4 "${stretch[@]}" \
    ::: 1 2 3 4 2>"$OUT/log" || { cat "$OUT/log"; fail "a segment failed"; }
grep -q 'capture 3/4 \[' "$OUT/log" || { cat "$OUT/log"; fail "no progress line naming its segment"; }
"$TESK" --join "$OUT/joined.mp4" "$OUT"/seg{3,1,4,2}.mp4 2>"$OUT/log" || { cat "$OUT/log"; fail "join failed"; }
grep -q "joined 4 segments, 120 frames" "$OUT/log" || { cat "$OUT/log"; fail "no report of the join"; }

# framemd5 lists every decoded frame's timestamps and hash: equal lists are equal frames at equal times.
hashes() { ffmpeg -v error -i "$1" -map "0:$2" -fps_mode passthrough -c:a pcm_f32le -f framemd5 - | grep -v '^#'; }
[ "$(hashes "$OUT/single.mp4" v | wc -l)" = 120 ] || fail "the single capture does not hold 120 frames"
if ! diff <(hashes "$OUT/single.mp4" v) <(hashes "$OUT/joined.mp4" v) >"$OUT/diff"; then
    ffmpeg -v error -i "$OUT/joined.mp4" -i "$OUT/single.mp4" -lavfi "[0:v][1:v]psnr=stats_file=$OUT/psnr" -f null -
    sed -n 's/.*n:\([0-9]*\).*psnr_avg:\([0-9.inf]*\).*/\1 \2/p' "$OUT/psnr" | grep -v inf | head
    fail "joined frames differ from the single capture's"
fi
passed=$((passed + 1))
diff <(hashes "$OUT/single.mp4" a) <(hashes "$OUT/joined.mp4" a) >/dev/null || fail "joined sound differs from the single capture's"
passed=$((passed + 1))

# refuse MESSAGE SEGMENT...: status 1, the message, and no joined file or temporary file.
refuse() {
    local message=$1 status
    shift
    "$TESK" --join "$OUT/refused.mp4" "$@" 2>"$OUT/log" && status=0 || status=$?
    [ "$status" -eq 1 ] || { cat "$OUT/log"; fail "$message: status $status, expected 1"; }
    grep -q -- "$message" "$OUT/log" || { cat "$OUT/log"; fail "no message '$message'"; }
    grep -q "nothing written" "$OUT/log" || { cat "$OUT/log"; fail "$message: not told that nothing was written"; }
    ! ls "$OUT"/refused.mp4* >/dev/null 2>&1 || fail "$message: a file was left"
    passed=$((passed + 1))
}
cp "$OUT/seg2.mp4" "$OUT/again.mp4"
head -c "$(($(stat -c %s "$OUT/seg3.mp4") / 2))" "$OUT/seg3.mp4" >"$OUT/cut.mp4"
"$TESK" --capture "$OUT/other.mp4" --segment 4/4 "${stretch[@]/10:09:30/10:09:31}" 2>"$OUT/log" ||
    { cat "$OUT/log"; fail "the foreign segment failed"; }
refuse "segment 3/4 (frames 60 to 89) is missing" "$OUT"/seg{1,2,4}.mp4
refuse "seg2.mp4 and .*again.mp4 are both segment 2/4" "$OUT"/seg{1,2,3,4}.mp4 "$OUT/again.mp4"
refuse "other.mp4 is from another capture than .*seg1.mp4 (clock=10:09:31 where .*seg1.mp4 has clock=10:09:30)" \
    "$OUT"/seg{1,2,3}.mp4 "$OUT/other.mp4"
refuse "cut.mp4 is damaged" "$OUT"/seg{1,2,4}.mp4 "$OUT/cut.mp4"
refuse "single.mp4 is no segment of a capture" "$OUT/single.mp4"

# SIGTERM while a segment renders: status 143 and no file, so a job runner's retry starts clean.
"$TESK" --capture "$OUT/stopped.mp4" --segment 1/2 --window 320x180 --clock 10:09:30 2>"$OUT/log" &
pid=$!
for _ in $(seq 300); do
    grep -q 'capture 1/2 \[.*\] [1-9]' "$OUT/log" && break
    sleep 0.1
done
kill -TERM "$pid"
wait_for_exit "$pid" 30 && status=0 || status=$?
[ "$status" -eq 143 ] || { cat "$OUT/log"; fail "status $status after SIGTERM, expected 143"; }
grep -q "capture 1/2 stopped by signal 15 .*; nothing written" "$OUT/log" || { cat "$OUT/log"; fail "no message"; }
! ls "$OUT"/stopped.mp4* >/dev/null 2>&1 || fail "a stopped segment left a file"
passed=$((passed + 1))

# capture_farm on this machine, to the track's end (it asks tesk for the length): its default plan for so short a
# stretch is one plain capture; two segments forced join into the same frames.
length=$("$TESK" --capture "$OUT/none.mp4" --to 999999 2>&1 | sed -n 's/.*end of the track (\([0-9.]*\) s).*/\1/p')
[ -n "$length" ] || fail "tesk did not tell the track's length"
end_stretch=(--window 320x180 --from "$(awk -v l="$length" 'BEGIN { print l - 0.4 }')" --clock 10:09:30 --crf 0)
"$TESK" --capture "$OUT/tail.mp4" "${end_stretch[@]}" 2>"$OUT/log" ||
    { cat "$OUT/log"; fail "the capture of the track's end failed"; }
tail_frames=$(hashes "$OUT/tail.mp4" v | wc -l)
"$TESK_SOURCE_DIR/scripts/capture_farm" "$OUT/tail1.mp4" "${end_stretch[@]}" 2>"$OUT/log" ||
    { cat "$OUT/log"; fail "capture_farm failed"; }
grep -q "capture_farm: 2 segments of this stretch would be shorter than 10 s each; using 1" "$OUT/log" &&
    grep -q "capture_farm: $tail_frames frames in one segment on this machine" "$OUT/log" ||
    { cat "$OUT/log"; fail "capture_farm did not plan one segment for $tail_frames frames"; }
"$TESK_SOURCE_DIR/scripts/capture_farm" --segments 2 "$OUT/tail2.mp4" "${end_stretch[@]}" 2>"$OUT/log" ||
    { cat "$OUT/log"; fail "capture_farm with two segments failed"; }
for joined in tail1 tail2; do
    diff <(hashes "$OUT/tail.mp4" v) <(hashes "$OUT/$joined.mp4" v) >/dev/null ||
        fail "capture_farm's $joined.mp4 differs from the single capture"
done
! ls -a "$OUT" | grep -q '\.farm\.' || fail "capture_farm left its segments behind"
passed=$((passed + 1))

echo "$passed passed, 0 failed"
