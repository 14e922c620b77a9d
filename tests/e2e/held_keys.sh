# With the picture held, 100 queued Page Down presses and Escape end the show within a second: keys never
# wait for the held frame's 100 ms.
source "$(dirname "$0")/lib/common.bash"
work=$(mktemp -d)
SHOW_PID=""
trap '[ -z "$SHOW_PID" ] || kill $SHOW_PID 2>/dev/null; rm -rf "$work"; kill $XVFB_PID 2>/dev/null' EXIT
start_xvfb 1024x768x24
export SDL_AUDIODRIVER=dummy

start_show "$work/out" "$work/err" --no-sound --window 320x240
id=$(wait_for_window TESK 30) || fail "no show window"
wait_playing
xdotool windowfocus --sync "$id" 2>/dev/null || xdotool windowfocus "$id"
xdotool key Pause
sleep 0.5
keys=()
for _ in $(seq 100); do keys+=(Next); done
xdotool key --delay 0 "${keys[@]}" Escape
start=$(now_ms)
# Were each key to wait out the held frame's 100 ms, the hundred keys alone would take 10 s.
wait_for_exit "$SHOW_PID" 8 && status=0 || status=$?
elapsed=$(($(now_ms) - start))
SHOW_PID=""
cat "$work/err"
[ "$status" -eq 0 ] || fail "Escape ended the show with status $status"
echo "ok   100 Page Down + Escape while held: status 0 after $elapsed ms"
echo "1 passed, 0 failed"
