# Without a display the launcher cannot ask; that is a failure with a hint, not the viewer's "Exit".
source "$(dirname "$0")/lib/common.bash"
err=$(mktemp)
env -u DISPLAY -u WAYLAND_DISPLAY timeout 60 "$TESK" 2>"$err" && status=0 || status=$?
cat "$err"
[ "$status" -ne 0 ] && [ "$status" -ne 124 ] || fail "status $status"
grep -qE 'Cannot open the display: |could not be shown' "$err" || fail "no reason given"
echo "1 passed, 0 failed"
