# SIGINT, SIGTERM, SIGHUP and SIGQUIT end every mode outside the live show -- the launcher dialog, a capture's
# pre-roll and its frames, the benchmark, a frame export between frames and inside a pre-roll -- within a few
# seconds, with 128 + the signal. A stopped capture is a finished file that plays; an export leaves whole PNGs
# only. Each case waits for what the program says (or, for the dialog, its window) before it sends the signal.
source "$(dirname "$0")/lib/common.bash"
export SDL_AUDIODRIVER=dummy NO_AT_BRIDGE=1
command -v ffprobe >/dev/null || fail "ffprobe is not installed (Debian package ffmpeg)"
work=$(mktemp -d)
SHOW_PID=""
trap '[ -z "$SHOW_PID" ] || kill -KILL $SHOW_PID 2>/dev/null; kill $XVFB_PID 2>/dev/null; rm -rf "$work"' EXIT
start_xvfb 1024x768x24
trap '[ -z "$SHOW_PID" ] || kill -KILL $SHOW_PID 2>/dev/null; kill $XVFB_PID 2>/dev/null; rm -rf "$work"' EXIT

# wait_said PATTERN: until the show's stdout or stderr has a line matching PATTERN (extended regex), or it ends.
wait_said() {
    for _ in $(seq 12000); do
        grep -Eqh "$1" "$work/out" "$work/err" 2>/dev/null && return 0
        kill -0 "$SHOW_PID" 2>/dev/null || return 1
        sleep 0.01
    done
    return 1
}

frames_in() { ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 "$1"; }

# The case table: mode | signal | what to wait for | arguments; each loads the show, so the table stays short enough
# for a loaded machine. Sizes are small and stretches short, except the
# capture pre-roll, which is made long enough (1280x720) for the signal to land inside it.
cases=(
    "dialog|TERM|window|"
    "dialog|HUP|window|"
    "capture pre-roll|TERM|half second before|--capture $work/pre.mp4 --window 1280x720 --from 30 --to 31"
    "capture|INT|^capture \\[|--capture $work/int.mp4 --window 160x120 --from 20 --to 40"
    "capture|HUP|^capture \\[|--capture $work/hup.mp4 --window 160x120 --from 20 --to 40"
    "capture|QUIT|^capture \\[|--capture $work/quit.webm --window 160x120 --from 20 --to 40"
    "benchmark|INT|^benchmark \\[|--benchmark --window 160x120"
    "frame export, next pre-roll|TERM|^frame 1\\.000|--frame 1,2,3 --describe --window 640x360 --out $work/frames_term"
    "frame export, next pre-roll|HUP|^frame 1\\.000|--frame 1,2,3 --describe --window 640x360 --out $work/frames_hup"
)

signal_number() { kill -l "$1"; }
table="mode | signal | status | ms to exit | said"
failures=0
for entry in "${cases[@]}"; do
    IFS='|' read -r mode signal marker args <<<"$entry"
    out="$work/out" err="$work/err"
    : >"$out"
    : >"$err"
    # shellcheck disable=SC2086
    "${TESK_SIGNALLED[@]}" $args >"$out" 2>"$err" &
    SHOW_PID=$!
    if [ "$marker" = window ]; then
        wait_for_window 'qorm - vantrel \(TESK\)' 60 >/dev/null && seen=0 || seen=1
    else
        wait_said "$marker" && seen=0 || seen=1
    fi
    if [ "$seen" -ne 0 ]; then
        echo "FAIL $mode $signal: never said '$marker'"
        sed 's/^/    /' "$err"
        kill -KILL "$SHOW_PID" 2>/dev/null
        SHOW_PID=""
        failures=$((failures + 1))
        continue
    fi
    start=$(now_ms)
    kill "-$signal" "$SHOW_PID"
    wait_for_exit "$SHOW_PID" 60 && status=0 || status=$?
    elapsed=$(($(now_ms) - start))
    SHOW_PID=""
    expected=$((128 + $(signal_number "$signal")))
    said=$(grep -E 'signal|interrupted' "$err" | tail -n 1)
    problem=""
    [ "$status" -eq "$expected" ] || problem="status $status, not $expected"
    ls "$work" | grep -q '\.part$' && problem="${problem:+$problem; }a temporary file was left"
    case $mode in
    "capture pre-roll")
        grep -q 'before its first frame; nothing written' "$err" || problem="${problem:+$problem; }not stopped in the pre-roll"
        ls "$work"/pre.* >/dev/null 2>&1 && problem="${problem:+$problem; }a file was left"
        ;;
    capture)
        file=$(echo "$args" | awk '{print $2}')
        frames=$(frames_in "$file" 2>/dev/null)
        [ "${frames:-0}" -gt 0 ] || problem="${problem:+$problem; }$file does not play"
        said="$said; ffprobe decodes ${frames:-0} frames"
        ;;
    "frame export, next pre-roll")
        dir=$(echo "$args" | awk '{print $NF}')
        for png in "$dir"/*.png; do
            [ -e "$png" ] || continue
            identify "$png" >/dev/null 2>&1 || problem="${problem:+$problem; }$png is not a whole PNG"
        done
        [ -e "$dir/t003.000.png" ] && problem="${problem:+$problem; }it went on to the last frame"
        said="$said; written: $(cd "$dir" && echo *.png)"
        ;;
    esac
    if [ -n "$problem" ]; then
        echo "FAIL $mode $signal: $problem"
        sed 's/^/    /' "$err"
        failures=$((failures + 1))
    fi
    table="$table
$mode | SIG$signal | $status | $elapsed | $said"
done
echo "$table"
[ "$failures" -eq 0 ] || fail "$failures of ${#cases[@]} cases misbehaved"
echo "${#cases[@]} passed, 0 failed"
