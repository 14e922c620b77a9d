# A framed window titled "TESK" with alpha and 16 depth bits; SIGTERM ends the show with status 0.
source "$(dirname "$0")/lib/common.bash"
start_xvfb
out=$(mktemp)
"$TESK" --window 640x480 --gl-info --no-sound >"$out" 2>&1 &
pid=$!
wait_for_window TESK 30 >/dev/null || { cat "$out"; fail "no window titled TESK"; }
sleep 1
kill -TERM "$pid"
wait_for_exit "$pid" 20 && status=0 || status=$?
cat "$out"
[ "$status" -eq 0 ] || fail "exit status $status after SIGTERM"
grep -qx 'alpha bits: 8' "$out" || fail "context has no 8-bit alpha"
grep -qx 'depth bits: 16' "$out" || fail "context has no 16-bit depth"
grep -qx 'screen: 640 x 480' "$out" || fail "picture is not 640 x 480"
echo "1 passed, 0 failed"
