# A GL 2.x driver: the show plays past its first frames, and moments drawn by copies alone on such a context
# match the default path's.
source "$(dirname "$0")/lib/common.bash"
headless_show_workspace
export SDL_AUDIODRIVER=none
old_driver="MESA_GL_VERSION_OVERRIDE=2.1 MESA_EXTENSION_OVERRIDE=-GL_ARB_framebuffer_object"

echo "live show on a GL 2.1 context"
env $old_driver TESK_FRAME_LOG="$work/frames" "$TESK" --gl-info --window 320x240 --no-sound >"$work/out" \
    2>"$work/err" &
SHOW_PID=$!
wait_for_frames "$work/frames" "$SHOW_PID" || { cat "$work/out" "$work/err"; fail "the show ended early"; }
kill -TERM "$SHOW_PID"
wait_for_exit "$SHOW_PID" 20 && status=0 || status=$?
SHOW_PID=""
grep -q '^GL version: 2\.1' "$work/out" || { cat "$work/out"; fail "the context is not GL 2.1"; }
grep -q 'error' "$work/err" && { cat "$work/err"; fail "the show reported an error"; }
[ "$status" -eq 143 ] || { cat "$work/err"; fail "exit status $status after SIGTERM"; }

echo "moments on a GL 2.1 context by copies, against the default path"
moments=2.0,21.5,30.0,47.0,61.0,64.5,79.0
frame=(--window 320x240 --clock 10:08:00 --frame "$moments")
"$TESK" "${frame[@]}" --out "$work/default" 2>"$work/default.err" || { cat "$work/default.err"; fail "default export"; }
env $old_driver TESK_NO_FAST_PATHS=1 "$TESK" "${frame[@]}" --out "$work/old" 2>"$work/old.err" ||
    { cat "$work/old.err"; fail "GL 2.1 export"; }
for picture in "$work"/default/*.png; do
    name=$(basename "$picture")
    [ -s "$work/old/$name" ] || fail "$name missing on GL 2.1"
    psnr=$(compare -metric PSNR "$picture" "$work/old/$name" null: 2>&1 | sed 's/ .*//')
    echo "$name: PSNR $psnr dB"
    [ "$psnr" = inf ] || awk -v p="$psnr" 'BEGIN { exit !(p >= 50) }' || fail "$name differs (PSNR $psnr dB)"
done
echo PASS
