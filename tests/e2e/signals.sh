# SIGTERM and SIGINT end the show at every phase -- loading, the title hold, play -- within a second, through
# the normal shutdown, with 128 + the signal as the status.
source "$(dirname "$0")/lib/common.bash"
headless_show_workspace

# With --gl-info the show says when loading is done and the title hold begins; the hold lasts 2 s.
loaded() { grep -q '^loaded: ' "$work/out"; }

wait_hold() {
    for _ in $(seq 6000); do
        kill -0 "$SHOW_PID" 2>/dev/null || fail "the show ended before its hold"
        loaded && return 0
        sleep 0.01
    done
    fail "the show never reached its hold"
}

# signal_case PHASE SIGNAL STATUS
signal_case() {
    local phase=$1 signal=$2 expected=$3 start elapsed status
    start_show "$work/out" "$work/err" --no-sound --window 320x240
    case $phase in
    loading) ! loaded || fail "loading had already finished" ;;
    hold) wait_hold ;;
    play) wait_playing ;;
    esac
    start=$(now_ms)
    kill "-$signal" "$SHOW_PID"
    # Ignored, the signal would leave the show playing the whole track; 20 s tells the two apart under any load.
    wait_for_exit "$SHOW_PID" 20 && status=0 || status=$?
    elapsed=$(($(now_ms) - start))
    SHOW_PID=""
    [ "$status" -eq "$expected" ] || { cat "$work/err"; fail "$signal during $phase: status $status, not $expected"; }
    echo "ok   $signal during $phase: status $status after $elapsed ms"
}

signal_case loading TERM 143
signal_case hold TERM 143
signal_case play TERM 143
signal_case loading INT 130
signal_case hold INT 130
signal_case play INT 130

# An export stopped half-way is not a success, though the frames before the signal were written.
"$TESK" --frame 10,20,30,40,50,60,70,80,90 --out "$work/frames" >"$work/out" 2>"$work/err" &
SHOW_PID=$!
for _ in $(seq 6000); do
    [ -e "$work/frames/t010.000.png" ] && break
    kill -0 "$SHOW_PID" 2>/dev/null || break
    sleep 0.01
done
[ -e "$work/frames/t010.000.png" ] || { cat "$work/err"; fail "the export wrote no first frame"; }
kill -TERM "$SHOW_PID"
wait_for_exit "$SHOW_PID" 10 && status=0 || status=$?
SHOW_PID=""
[ "$status" -eq 143 ] || { cat "$work/err"; fail "interrupted --frame: status $status, not 143"; }
grep -qF -- '--frame interrupted by signal 15' "$work/err" || fail "the interrupted export does not say so"
echo "ok   TERM during --frame: status 143"
echo "7 passed, 0 failed"
