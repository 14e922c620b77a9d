# The headless start: profile lines, the whole loading sequence, the show running; then the profile and
# program failures as a start-up meets them.
source "$(dirname "$0")/lib/common.bash"
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy
out=$(mktemp) err=$(mktemp) run=$(mktemp -d)
trap 'rm -rf "$out" "$err" "$run"' EXIT

TESK_FRAME_LOG="$run/frames" "$TESK" --window 640x480 >"$out" 2>"$err" &
pid=$!
wait_for_frames "$run/frames" "$pid" || { cat "$out" "$err"; fail "the show ended on its own during the first seconds"; }
kill -TERM "$pid"
wait_for_exit "$pid" 30 && status=0 || status=$?
cat "$out" "$err"
[ "$status" -eq 143 ] || fail "exit status $status after SIGTERM"
grep -qx 'using vertex profile: CG_PROFILE_ARBVP1' "$out" || fail "vertex profile line missing"
grep -qx 'using fragment profile: CG_PROFILE_ARBFP1' "$out" || fail "fragment profile line missing"

MESA_EXTENSION_OVERRIDE=-GL_ARB_fragment_program timeout 60 "$TESK" --window 640x480 --no-sound \
    >"$out" 2>"$err" && status=0 || status=$?
cat "$out" "$err"
[ "$status" -ne 0 ] && [ "$status" -ne 124 ] || fail "no fragment profile: status $status"
grep -qx 'ARB_fragment_program: 0' "$out" || fail "extension line missing"
grep -qx 'using vertex profile: CG_PROFILE_ARBVP1' "$out" || fail "vertex profile line missing"
grep -qF "Couldn't find a supported fragment program profile." "$err" || fail "fatal text missing"

# A run directory whose programs include one that does not compile.
mkdir -p "$run/data/cg"
for file in "$TESK_BINARY_DIR"/data/*; do [ "$(basename "$file")" = cg ] || ln -s "$file" "$run/data/"; done
cp "$TESK_BINARY_DIR"/data/cg/*.cg "$run/data/cg/"
printf '#version 120\nvoid main() { gl_FragColor = vec4(1.0) + ; }\n' >"$run/data/cg/ps_leissi.cg"
(cd "$run" && timeout 60 "$TESK" --window 640x480 --no-sound) >"$out" 2>"$err" && status=0 || status=$?
cat "$err"
[ "$status" -ne 0 ] && [ "$status" -ne 124 ] || fail "broken program: status $status"
grep -qF 'data/cg/ps_leissi.cg: the program does not compile:' "$err" || fail "file name missing from the message"
echo "3 passed, 0 failed"
