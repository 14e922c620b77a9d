# A signal ignored when the show starts stays ignored, as nohup expects: a capture started with SIGHUP ignored runs
# on through a hang-up, and still stops on SIGTERM with 143 and a file that plays.
source "$(dirname "$0")/lib/common.bash"
command -v ffprobe >/dev/null || fail "ffprobe is not installed (Debian package ffmpeg)"
work=$(mktemp -d)
SHOW_PID=""
trap '[ -z "$SHOW_PID" ] || kill -KILL $SHOW_PID 2>/dev/null; rm -rf "$work"' EXIT

nohup "$TESK" --capture "$work/out.mp4" --window 160x120 --from 20 --to 60 >"$work/out" 2>"$work/err" &
SHOW_PID=$!
for _ in $(seq 6000); do
    grep -q '^capture \[' "$work/err" 2>/dev/null && break
    kill -0 "$SHOW_PID" 2>/dev/null || { cat "$work/err"; fail "the capture ended before its first frame"; }
    sleep 0.01
done
kill -HUP "$SHOW_PID"
sleep 1
kill -0 "$SHOW_PID" 2>/dev/null || { cat "$work/err"; fail "a hang-up stopped a capture started under nohup"; }
echo "ok   the capture runs on through SIGHUP"
kill -TERM "$SHOW_PID"
wait_for_exit "$SHOW_PID" 30 && status=0 || status=$?
SHOW_PID=""
[ "$status" -eq 143 ] || { cat "$work/err"; fail "status $status after SIGTERM, not 143"; }
frames=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 \
    "$work/out.mp4")
[ "${frames:-0}" -gt 0 ] || fail "the stopped capture holds no frames"
echo "ok   SIGTERM stops it with 143; $frames frames written"
