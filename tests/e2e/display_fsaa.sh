# With --fsaa the live context is multisampled and the first window is gone.
source "$(dirname "$0")/lib/common.bash"
start_xvfb
out=$(mktemp)
"$TESK" --window 640x480 --fsaa --gl-info --no-sound >"$out" 2>&1 &
pid=$!
wait_for_window "TESK \(FSAA\)" 30 >/dev/null || { cat "$out"; fail "no window titled TESK (FSAA)"; }
sleep 1
xdotool search --name '^TESK$' >/dev/null 2>&1 && fail "the first window still exists"
kill -TERM "$pid"
wait_for_exit "$pid" 20 && status=0 || status=$?
cat "$out"
[ "$status" -eq 0 ] || fail "exit status $status"
grep -qx 'samples: 4' "$out" || fail "live context is not 4x multisampled"
echo "1 passed, 0 failed"
