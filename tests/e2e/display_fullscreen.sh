# Full screen needs a listed mode; a listed one starts, SIGTERM ends it with status 0 and the desktop mode is back.
source "$(dirname "$0")/lib/common.bash"
start_xvfb 1024x768x24
out=$(mktemp)
timeout 60 "$TESK" --fullscreen 800x600 --no-sound >"$out" 2>&1 && status=0 || status=$?
cat "$out"
[ "$status" -ne 0 ] && [ "$status" -ne 124 ] || fail "an unlisted mode did not fail cleanly (status $status)"
grep -qF 'No 800 x 600 display mode' "$out" || fail "no clear message for an unlisted mode"
grep -qF -- '--fullscreen takes one of: 1024x768; --window WxH takes any size' "$out" ||
    fail "the message does not name the listed modes"

run_until_terminated TESK --fullscreen 1024x768 --gl-info --no-sound
grep -qx 'screen: 1024 x 768' "$SHOW_OUTPUT" || fail "picture is not the mode's size"
xdpyinfo | grep -q 'dimensions: *1024x768 pixels' || fail "desktop mode not restored"
echo "1 passed, 0 failed"
