# With no window system the show does not play to an invisible window: the start fails and says why.
source "$(dirname "$0")/lib/common.bash"
err=$(mktemp)
env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER timeout 60 "$TESK" --window 640x480 --no-sound 2>"$err" \
    && status=0 || status=$?
cat "$err"
[ "$status" -ne 0 ] && [ "$status" -ne 124 ] || fail "status $status"
grep -qF 'no window system answers (is DISPLAY set?)' "$err" || fail "no reason given"
grep -qF 'Error occured while creating a window!' "$err" || fail "no fatal text"
# The cause is what a reader of the terminal sees last, and nothing speaks of the Windows API.
tail -n 1 "$err" | grep -qF 'is DISPLAY set?' || fail "the cause is not the last line"
! grep -q 'RegisterClass' "$err" || fail "Windows wording in the messages"
echo "1 passed, 0 failed"
