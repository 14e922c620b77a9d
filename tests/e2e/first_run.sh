# A first run on a screen the launcher has no mode for (1280x800) and without a sound device: one message names
# both fallbacks, it shows in a box even where SDL's box cannot be shown, and the line it gives plays.
source "$(dirname "$0")/lib/common.bash"
start_xvfb 1280x800x24
work=$(mktemp -d)
SHOW_PID=""
trap '[ -z "$SHOW_PID" ] || kill $SHOW_PID 2>/dev/null; kill $XVFB_PID 2>/dev/null; wait $XVFB_PID 2>/dev/null; rm -rf "$work"' EXIT
passed=0

# An audio driver that does not exist stands for a machine without a sound card; SDL's dummy driver for one with.
for audio in missing dummy; do
    driver=$audio
    [ "$audio" = missing ] && driver=no_such_driver
    SDL_AUDIODRIVER=$driver timeout 60 "$TESK" 2>"$work/err" && status=0 || status=$?
    cat "$work/err"
    [ "$status" -eq 1 ] || fail "no launcher mode, sound $audio: status $status"
    grep -qF 'tesk: error: Could not find any suitable display modes' "$work/err" || fail "sound $audio: no reason"
    grep -qF -- '--window 1280x720' "$work/err" || fail "sound $audio: no --window fallback"
    if [ "$audio" = missing ]; then
        grep -qxF './tesk --window 1280x720 --no-sound' "$work/err" || fail "no sound device: --no-sound not named"
    else
        ! grep -qF -- '--no-sound' "$work/err" || fail "a sound device opens, yet --no-sound is named"
    fi
    ! grep -q 'ALSA\|snd_' "$work/err" || fail "the sound probe's library noise reached stderr"
    echo "ok   no launcher mode, sound device $audio: one message with the fallbacks that apply"
    passed=$((passed + 1))
done

# The same failure from a desktop (boxes allowed): a box captioned TESK that Return closes; the run still fails.
env -u TESK_NO_DIALOGS -u CI SDL_AUDIODRIVER=no_such_driver "$TESK" 2>"$work/err" &
SHOW_PID=$!
box=""
for _ in $(seq 300); do
    box=$(xdotool search --onlyvisible --name '^TESK$' 2>/dev/null | head -n 1)
    [ -n "$box" ] && break
    sleep 0.1
done
[ -n "$box" ] || { cat "$work/err"; fail "no message box"; }
sleep 0.5   # drawn, not only mapped
mkdir -p "$TESK_BINARY_DIR/artifacts"
import -window "$box" "$TESK_BINARY_DIR/artifacts/message_box.png" || fail "no screenshot"
echo "screenshot: $TESK_BINARY_DIR/artifacts/message_box.png"
xdotool windowfocus "$box" 2>/dev/null; xdotool key Return
wait_for_exit "$SHOW_PID" 10 && status=0 || status=$?
SHOW_PID=""
[ "$status" -eq 1 ] || fail "after the box: status $status"
echo "ok   the error shows in a box captioned TESK, and Return closes it"
passed=$((passed + 1))

# The line the message gives plays.
SDL_AUDIODRIVER=no_such_driver start_show "$work/out" "$work/err" --window 1280x720 --no-sound
stops_cleanly_after_playing "$work/err" "--window 1280x720 --no-sound"
echo "ok   ./tesk --window 1280x720 --no-sound plays"
passed=$((passed + 1))
echo "$passed passed, 0 failed"
