# Shared helpers for the end-to-end scripts: a private Xvfb display and waiting for windows.
set -u
export TESK_NO_DIALOGS=1
: "${TESK:?TESK must name the binary}"
: "${TESK_BINARY_DIR:?}"
cd "$TESK_BINARY_DIR"

fail() { echo "FAIL: $*" >&2; exit 1; }

# A script's background job starts with SIGINT and SIGQUIT ignored, and the show keeps what it inherits; this
# starts it with them as a terminal leaves them, for the tests that send them.
TESK_SIGNALLED=(env --default-signal=INT,QUIT "$TESK")

# start_xvfb [WxHxD]: a display of our own (Xvfb picks a free number), killed when the script exits.
# -noreset: a server that resets when its last client leaves refuses the next one for a moment.
start_xvfb() {
    local screen=${1:-1024x768x24} number_file
    command -v Xvfb >/dev/null || fail "Xvfb is not installed"
    number_file=$(mktemp)
    Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -noreset 3>"$number_file" >/dev/null 2>&1 &
    XVFB_PID=$!
    trap 'kill $XVFB_PID 2>/dev/null; wait $XVFB_PID 2>/dev/null' EXIT
    for _ in $(seq 100); do
        [ -s "$number_file" ] && break
        sleep 0.1
    done
    [ -s "$number_file" ] || fail "Xvfb did not start"
    export DISPLAY=":$(head -n 1 "$number_file")"
    rm -f "$number_file"
    unset SDL_VIDEODRIVER
    for _ in $(seq 100); do
        xdpyinfo >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    fail "Xvfb did not answer on $DISPLAY"
}

# wait_for_window NAME [seconds]: prints the window id once a window with exactly that name exists.
wait_for_window() {
    local name=$1 limit=${2:-30} id
    for _ in $(seq $((limit * 10))); do
        id=$(xdotool search --name "^${name}\$" 2>/dev/null | head -n 1)
        [ -n "$id" ] && { echo "$id"; return 0; }
        sleep 0.1
    done
    return 1
}

# wait_for_exit PID [seconds]: the process's exit status, or fails after the limit. Polls every 10 ms, so
# that the "ends within N s" checks measure the program rather than the polling.
wait_for_exit() {
    local pid=$1 limit=${2:-30}
    for _ in $(seq $((limit * 100))); do
        kill -0 "$pid" 2>/dev/null || { wait "$pid"; return $?; }
        sleep 0.01
    done
    kill -KILL "$pid" 2>/dev/null
    fail "process $pid did not end within ${limit}s"
}

# run_until_terminated WINDOW_NAME ARGS...: starts the show with ARGS, waits for WINDOW_NAME, ends it with
# SIGTERM and fails unless it exits 143 (128 + SIGTERM). Its output is left in $SHOW_OUTPUT.
run_until_terminated() {
    local name=$1 pid status
    shift
    SHOW_OUTPUT=$(mktemp)
    "$TESK" "$@" >"$SHOW_OUTPUT" 2>&1 &
    pid=$!
    wait_for_window "$name" 30 >/dev/null || { cat "$SHOW_OUTPUT"; fail "no window titled $name"; }
    sleep 1
    [ -z "${WHILE_RUNNING:-}" ] || eval "$WHILE_RUNNING"
    kill -TERM "$pid"
    wait_for_exit "$pid" 20 && status=0 || status=$?
    cat "$SHOW_OUTPUT"
    [ "$status" -eq 143 ] || fail "exit status $status after SIGTERM"
}

# run_bounded SECONDS LOG CMD...: runs CMD (output to LOG) and waits; one still running after SECONDS is sent
# SIGTERM and, 2.5 s later, SIGTERM again, which ends a run stuck in the GL driver. Sets RUN_STATUS, and RUN_STUCK
# to "yes" when the signals were needed.
run_bounded() {
    local limit=$1 log=$2 pid
    shift 2
    "$@" >"$log" 2>&1 &
    pid=$!
    RUN_STUCK=no
    for _ in $(seq $((limit * 100))); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.01
    done
    if kill -0 "$pid" 2>/dev/null; then
        RUN_STUCK=yes
        kill -TERM "$pid"
        sleep 2.5
        kill -TERM "$pid" 2>/dev/null
    fi
    wait_for_exit "$pid" 10 && RUN_STATUS=0 || RUN_STATUS=$?
}

# make_run_dir DIR: a run directory whose data/ links to the build's files, shader programs copied, so that a
# test can damage one file without touching the build.
make_run_dir() {
    local dir=$1 file
    mkdir -p "$dir/data/cg"
    for file in "$TESK_BINARY_DIR"/data/*; do
        [ "$(basename "$file")" = cg ] || ln -s "$file" "$dir/data/"
    done
    cp "$TESK_BINARY_DIR"/data/cg/*.cg "$dir/data/cg/"
}

# wait_for_frames LOG PID [seconds]: until the show PID, started with TESK_FRAME_LOG=LOG, has presented frames
# past its loading (the log is written in blocks, so its first line stands for a few dozen frames). Fails when
# the show ends first or after the limit.
wait_for_frames() {
    local log=$1 pid=$2 limit=${3:-120}
    for _ in $(seq $((limit * 100))); do
        [ -s "$log" ] && return 0
        kill -0 "$pid" 2>/dev/null || fail "the show ended before it presented its frames"
        sleep 0.01
    done
    fail "the show presented no frames within $limit s"
}

# now_ms: a monotonic-enough wall clock in milliseconds, for the "ends within N s" checks.
now_ms() { date +%s%3N; }

# show_threads PID: the process's thread count. The music's decoder and clock threads start with play.
show_threads() { awk '/^Threads:/ {print $2}' "/proc/$1/status" 2>/dev/null; }

# start_show OUT ERR ARGS...: starts the show in the background with --gl-info, waits for its GL report (the
# window exists, loading begins) and sets SHOW_PID and LOADING_THREADS.
start_show() {
    local out=$1 err=$2
    shift 2
    "${TESK_SIGNALLED[@]}" --gl-info "$@" >"$out" 2>"$err" &
    SHOW_PID=$!
    for _ in $(seq 3000); do
        if grep -q '^GL renderer:' "$out"; then
            LOADING_THREADS=$(show_threads "$SHOW_PID")
            return 0
        fi
        kill -0 "$SHOW_PID" 2>/dev/null || break
        sleep 0.01
    done
    cat "$out" "$err"
    fail "the show did not open its window"
}

# wait_playing [seconds]: until the music threads of SHOW_PID run, then a second of play.
wait_playing() {
    local limit=${1:-60}
    for _ in $(seq $((limit * 100))); do
        kill -0 "$SHOW_PID" 2>/dev/null || fail "the show ended before it played"
        if [ "$(show_threads "$SHOW_PID")" -gt "$LOADING_THREADS" ]; then
            sleep 1
            return 0
        fi
        sleep 0.01
    done
    fail "the show did not start playing within $limit s"
}

# stops_cleanly_after_playing ERR WHAT: once SHOW_PID plays, SIGTERM ends it with 143 and ERR holds no error.
stops_cleanly_after_playing() {
    local err=$1 what=$2 status
    wait_playing
    kill -TERM "$SHOW_PID"
    wait_for_exit "$SHOW_PID" 10 && status=0 || status=$?
    SHOW_PID=""
    cat "$err"
    [ "$status" -eq 143 ] || fail "$what: status $status"
    ! grep -q 'tesk: error' "$err" || fail "$what reported an error"
}

# headless_show_workspace: offscreen video and dummy audio, a temporary $work removed at exit, and a show
# started with start_show (SHOW_PID) ended if the script stops early.
headless_show_workspace() {
    export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy
    work=$(mktemp -d)
    SHOW_PID=""
    trap '[ -z "$SHOW_PID" ] || kill $SHOW_PID 2>/dev/null; rm -rf "$work"' EXIT
}
