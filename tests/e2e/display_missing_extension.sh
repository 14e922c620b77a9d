# A driver without the fixed-function multitexture extensions ends the start-up with the fatal text.
source "$(dirname "$0")/lib/common.bash"
err=$(mktemp)
SDL_VIDEODRIVER=offscreen MESA_EXTENSION_OVERRIDE=-GL_ARB_multitexture \
    timeout 60 "$TESK" --window 640x480 --no-sound 2>"$err" && status=0 || status=$?
cat "$err"
[ "$status" -ne 0 ] || fail "a fatal error exited with status 0"
[ "$status" -ne 124 ] || fail "timed out"
grep -qF 'Your display adapter does not support the required extension GL_ARB_multitexture!' "$err" || fail "fatal text missing"
echo "1 passed, 0 failed"
