# With --fsaa the live context is multisampled and the first window is gone.
source "$(dirname "$0")/lib/common.bash"
start_xvfb
WHILE_RUNNING='xdotool search --name "^TESK\$" >/dev/null 2>&1 && fail "the first window still exists"'
run_until_terminated "TESK \(FSAA\)" --window 640x480 --fsaa --gl-info --no-sound
grep -qx 'samples: 4' "$SHOW_OUTPUT" || fail "live context is not 4x multisampled"
echo "1 passed, 0 failed"
