# A framed window titled "TESK" with alpha and the 24 depth bits Mesa offers; SIGTERM ends the show with status 0.
source "$(dirname "$0")/lib/common.bash"
start_xvfb
run_until_terminated TESK --window 640x480 --gl-info --no-sound
grep -qx 'alpha bits: 8' "$SHOW_OUTPUT" || fail "context has no 8-bit alpha"
grep -qx 'depth bits: 24' "$SHOW_OUTPUT" || fail "context has no 24-bit depth"
grep -qx 'screen: 640 x 480' "$SHOW_OUTPUT" || fail "picture is not 640 x 480"
echo "1 passed, 0 failed"
