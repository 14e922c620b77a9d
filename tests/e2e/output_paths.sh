# What sits at an --out or --capture path is never destroyed: only a missing or a regular file is written, a
# regular one only with --overwrite, a symlink to a regular file is written through, and a device node, a FIFO or
# a directory is refused -- like every other thing that cannot be done -- before any frame (the window, which
# --gl-info would report, is never opened); the time each took is printed, not asserted (20 s is a hang).
# Two captures to one file leave one good file.
source "$(dirname "$0")/lib/common.bash"
unset DISPLAY
export SDL_AUDIODRIVER=dummy
command -v ffprobe >/dev/null || fail "ffprobe is not installed (Debian package ffmpeg)"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A device node of our own (the null device's numbers), never the system's /dev.
mknod "$work/null" c 1 3 || fail "mknod needs root"
mkfifo "$work/fifo"
mkdir "$work/folder" "$work/folder.mp4"
echo "keep me" >"$work/kept.png"
echo "keep me" >"$work/kept.mp4"
ln -s "$work/nowhere.png" "$work/dangling.png"
ln -s "$work/loop.png" "$work/loop.png"
many=$(seq -s, 0 0.01 40.96)

# status | text on stderr | arguments
cases=(
    "1|null is a character device: only a regular file may be replaced|--frame 1 --out $work/null"
    "1|fifo is a FIFO: only a regular file may be replaced|--frame 1 --out $work/fifo"
    "1|folder is a directory, not a file|--frame 1 --out $work/folder"
    "1|. is a directory, not a file|--frame 1 --out ."
    "1|kept.png is not a directory; several times are written into one|--frame 1,2 --out $work/kept.png"
    "1|kept.png exists; --overwrite replaces it|--frame 1 --out $work/kept.png"
    "1|dangling.png is a symbolic link to nothing|--frame 1 --out $work/dangling.png"
    "1|loop.png is a symbolic link that leads round in a loop|--frame 1 --out $work/loop.png"
    "2|single.png names one picture, but --frame gives 2 times: give a directory|--frame 30,40 --out $work/single.png"
    "2|--frame 92.4049999: not a time in the soundtrack, which is 92.404|--frame 92.4049999 --out $work/a.png"
    "2|--frame 1e+308: not a time in the soundtrack|--frame 1e308 --out $work/a.png"
    "2|--crf for .mkv goes from 0 to 51, not 52|--capture $work/a.mkv --crf 52"
    "1|folder.mp4 is a directory, not a file|--capture $work/folder.mp4"
    "1|null is a character device|--capture $work/null --overwrite"
    "1|kept.mp4 exists; --overwrite replaces it|--capture $work/kept.mp4"
    "2|--to 999999.000 is past the end of the track|--capture $work/long.mp4 --to 999999"
    "2|--from 999.000 is past the end of the track|--capture $work/late.mp4 --from 999"
    "2|--frame and --capture are two different runs|--frame 1 --out $work/a.png --capture $work/a.mp4"
    "2|--frame takes at most 4096 times|--frame $many --out $work/many"
    "2|would both be written to t001.000.png|--frame 5,1,5,3,1.0001,1.0004 --out $work/close"
    "2|--fps takes a whole number of frames per second from 1 to 240|--capture $work/a.mp4 --fps 4294967356"
    "2|at most 16384x16384|--frame 1 --out $work/a.png --window 100000x100000"
    "2|--clock needs a time of day|--frame 1 --out $work/a.png --clock 4294967297:00:00"
)

failures=0
for entry in "${cases[@]}"; do
    IFS='|' read -r expected text args <<<"$entry"
    # shellcheck disable=SC2086
    timeout -s KILL 60 "$TESK" --gl-info $args >"$work/out" 2>"$work/err" && status=0 || status=$?
    problem=""
    [ "$status" -eq "$expected" ] || problem="status $status, not $expected"
    grep -qF -- "$text" "$work/err" || problem="${problem:+$problem; }no line '$text'"
    # Refused before any work: no window, nothing loaded, nothing drawn.
    grep -q '^GL renderer' "$work/out" && problem="${problem:+$problem; }it opened its window first"
    [ -s "$work/out" ] && problem="${problem:+$problem; }it wrote to stdout: $(head -c 80 "$work/out")"
    grep -qE '[0-9]+/[0-9]+ (frames|moments)' "$work/err" && problem="${problem:+$problem; }it started its work"
    if [ -n "$problem" ]; then
        echo "FAIL ${args:0:60}: $problem"
        sed 's/^/    /' "$work/err"
        failures=$((failures + 1))
    else
        echo "ok   status $status: $(grep -F -- "$text" "$work/err" | head -n 1 | cut -c1-150)"
    fi
done
[ -c "$work/null" ] || fail "the device node is no longer a device"
[ -p "$work/fifo" ] || fail "the FIFO is no longer a FIFO"
[ "$(cat "$work/kept.png")" = "keep me" ] || fail "kept.png was changed"
[ "$(cat "$work/kept.mp4")" = "keep me" ] || fail "kept.mp4 was changed"
[ -d "$work/folder" ] && [ -d "$work/folder.mp4" ] || fail "a directory was replaced"
[ ! -e "$work/close" ] && [ ! -e "$work/many" ] && [ ! -e "$work/single.png" ] ||
    fail "a refused export made its directory"
[ "$failures" -eq 0 ] || fail "$failures of ${#cases[@]} refusals misbehaved"
echo "ok   the device node, the FIFO, the directories and the existing files are as they were"

# --overwrite replaces a regular file, through a symlink the link stays and its target is replaced, and a time
# listed twice is written once.
"$TESK" --frame 1 --out "$work/kept.png" --overwrite --window 160x120 >/dev/null 2>"$work/err" || { cat "$work/err"; fail "--overwrite"; }
identify "$work/kept.png" >/dev/null 2>&1 || fail "--overwrite did not leave a PNG"
ln -s "$work/kept.png" "$work/link.png"
"$TESK" --frame 2 --out "$work/link.png" --overwrite --window 160x120 >/dev/null 2>"$work/err" || { cat "$work/err"; fail "symlink"; }
[ -L "$work/link.png" ] || fail "the symlink was replaced"
cmp -s "$work/kept.png" "$work/link.png" && identify "$work/kept.png" >/dev/null 2>&1 || fail "not written through"
"$TESK" --frame 5,1,5 --out "$work/twice" --window 160x120 >/dev/null 2>"$work/err" || { cat "$work/err"; fail "5,1,5"; }
grep -qF -- '--frame 5 is listed more than once; its picture is written once' "$work/err" || fail "no note of the repeat"
[ "$(ls "$work/twice" | tr '\n' ' ')" = "t001.000.png t005.000.png " ] || fail "5,1,5 wrote $(ls "$work/twice")"
echo "ok   --overwrite, a symlink written through, a repeated time written once"

# Two captures to one file at once: each writes a temporary file of its own, so the file is one whole capture.
"$TESK" --capture "$work/both.mp4" --window 160x120 --from 10 --to 11 >/dev/null 2>"$work/first" &
first=$!
"$TESK" --capture "$work/both.mp4" --window 160x120 --from 10 --to 11.5 >/dev/null 2>"$work/second" &
second=$!
wait "$first" && wait "$second" || { cat "$work/first" "$work/second"; fail "a simultaneous capture failed"; }
frames=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 \
    "$work/both.mp4")
[ "$frames" = 60 ] || [ "$frames" = 90 ] || fail "the file left decodes to '$frames' frames, neither capture's"
ls "$work" | grep -q '\.part$' && fail "a temporary file was left"
echo "ok   two captures to one file: one good file of $frames frames"

# A working directory whose path is longer than PATH_MAX: a relative --out cannot be named from elsewhere.
deep="$work"
long=$(printf 'd%.0s' $(seq 200))
(
    cd "$deep" || exit 1
    for _ in $(seq 22); do mkdir "$long" && cd "$long" || exit 1; done
    timeout -s KILL 60 "$TESK" --frame 1 --out rel.png >"$work/out" 2>"$work/err"
    echo $? >"$work/status"
)
[ "$(cat "$work/status")" = 2 ] || { cat "$work/err"; fail "a relative --out from a deep directory: status $(cat "$work/status")"; }
grep -qF 'give it as an absolute path' "$work/err" || fail "no reason for the deep directory"
[ ! -e "$TESK_BINARY_DIR/rel.png" ] || { rm -f "$TESK_BINARY_DIR/rel.png"; fail "rel.png landed beside the executable"; }
echo "ok   relative --out from a directory deeper than PATH_MAX is refused"

# A rule name the show does not know would turn every rule off unnoticed: refused, with the names it knows.
TESK_NO_FAST_PATHS=EARLY_FILL timeout -s KILL 60 "$TESK" --frame 1 --out "$work/rules.png" >"$work/out" \
    2>"$work/err" && status=0 || status=$?
[ "$status" -eq 2 ] && grep -qF "no rule is named 'EARLY_FILL'" "$work/err" && grep -qF "early_fill" "$work/err" ||
    { cat "$work/err"; fail "an unknown TESK_NO_FAST_PATHS name: status $status"; }
echo "ok   an unknown TESK_NO_FAST_PATHS name is refused: $(cut -c1-100 "$work/err")"

# Stdout closed early: the run stops as on a signal, with no temporary file left.
mkdir "$work/piped"
timeout -s KILL 120 "$TESK" --frame 1,2,3 --describe --window 64x36 --out "$work/piped" 2>"$work/err" | head -n 1 \
    >"$work/out"
status=${PIPESTATUS[0]}
[ "$status" -eq 141 ] && grep -qF "interrupted by signal 13" "$work/err" ||
    { cat "$work/err"; fail "--describe | head -1: status $status"; }
[ "$(cut -d' ' -f1-2 "$work/out")" = "frame 1.000" ] || fail "the first line is '$(cat "$work/out")'"
ls "$work/piped" | grep -q '\.part$' && fail "a temporary file was left"
echo "ok   --describe | head -1 stops with status 141 and leaves $(ls "$work/piped" | wc -l) whole picture(s)"

# --gl-info needs no display and no mode: a headless context answers.
timeout -s KILL 60 "$TESK" --gl-info >"$work/out" 2>"$work/err" || { cat "$work/err"; fail "--gl-info headless"; }
grep -q '^GL renderer: ' "$work/out" || fail "--gl-info printed no renderer"
echo "ok   --gl-info without a display: $(head -n 1 "$work/out")"
echo PASS
