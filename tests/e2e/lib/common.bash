# Shared helpers for the end-to-end scripts: a private Xvfb display and waiting for windows.
set -u
export TESK_NO_DIALOGS=1
: "${TESK:?TESK must name the binary}"
: "${TESK_BINARY_DIR:?}"
cd "$TESK_BINARY_DIR"

fail() { echo "FAIL: $*" >&2; exit 1; }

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

# wait_for_exit PID [seconds]: the process's exit status, or fails after the limit.
wait_for_exit() {
    local pid=$1 limit=${2:-30}
    for _ in $(seq $((limit * 10))); do
        kill -0 "$pid" 2>/dev/null || { wait "$pid"; return $?; }
        sleep 0.1
    done
    kill -KILL "$pid" 2>/dev/null
    fail "process $pid did not end within ${limit}s"
}

# run_until_terminated WINDOW_NAME ARGS...: starts the show with ARGS, waits for WINDOW_NAME, ends it with
# SIGTERM and fails unless it exits 0. Its output is left in $SHOW_OUTPUT.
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
    [ "$status" -eq 0 ] || fail "exit status $status after SIGTERM"
}
