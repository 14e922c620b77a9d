#!/usr/bin/env bash
# The launcher dialog of the real binary under Xvfb: what it offers, Run, Exit, Escape, and its failures.
# Sourced by the other window scripts for its helpers; run directly it runs the launcher cases.
# Xvfb offers exactly one display mode, the screen's size, so the screen size decides what the dialog lists.
set -u

: "${TESK:?path of the tesk binary}"
: "${TESK_BINARY_DIR:?build directory}"
export TESK_NO_DIALOGS=1
export SDL_AUDIODRIVER=dummy
export NO_AT_BRIDGE=1

work=$(mktemp -d)
xvfb_pid=""
tesk_pid=""

cleanup() {
    [ -n "$tesk_pid" ] && kill "$tesk_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    for log in "$work"/tesk.out "$work"/tesk.err; do
        [ -s "$log" ] && { echo "--- $log" >&2; tail -20 "$log" >&2; }
    done
    exit 1
}

stop_xvfb() {
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
    xvfb_pid=""
}

# Starts a private X server with one screen of the given WxHxD; Xvfb picks a free display number itself.
# -noreset: a server that resets when its last client leaves refuses the next one for a moment.
start_xvfb() {
    stop_xvfb
    rm -f "$work/display"
    Xvfb -displayfd 3 -screen 0 "$1" -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
    xvfb_pid=$!
    for _ in $(seq 100); do
        [ -s "$work/display" ] && break
        sleep 0.1
    done
    [ -s "$work/display" ] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
    export DISPLAY=":$(head -1 "$work/display")"
    # The number is written before the server has finished setting up; wait until it answers.
    for _ in $(seq 100); do
        xdpyinfo >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    fail "Xvfb did not answer on $DISPLAY: $(cat "$work/xvfb.log")"
}

start_tesk() {
    : >"$work/tesk.out"
    : >"$work/tesk.err"
    "$TESK" "$@" >"$work/tesk.out" 2>"$work/tesk.err" &
    tesk_pid=$!
}

# Prints the ids of windows whose title is exactly $1 (xdotool's own match ignores case).
windows_named() {
    local id
    for id in $(xdotool search --name "^$(printf '%s' "$1" | sed 's/[][().*^$]/\\&/g')\$" 2>/dev/null); do
        [ "$(xdotool getwindowname "$id" 2>/dev/null)" = "$1" ] && echo "$id"
    done
}

show_window() { windows_named "TESK"; windows_named "TESK (FSAA)"; }

# Waits up to $1 seconds for a window titled exactly one of the other arguments and prints its id.
wait_window() {
    local seconds=$1 id title
    shift
    for _ in $(seq $((seconds * 10))); do
        for title in "$@"; do
            id=$(windows_named "$title" | head -1)
            [ -n "$id" ] && { echo "$id"; return 0; }
        done
        kill -0 "$tesk_pid" 2>/dev/null || return 1
        sleep 0.1
    done
    return 1
}

# Waits up to $1 seconds for tesk to end; its status goes to $status. A show window seen meanwhile sets
# $saw_show_window.
wait_exit() {
    saw_show_window=0
    for _ in $(seq $(($1 * 10))); do
        if ! kill -0 "$tesk_pid" 2>/dev/null; then
            wait "$tesk_pid"
            status=$?
            tesk_pid=""
            return 0
        fi
        [ -n "$(show_window)" ] && saw_show_window=1
        sleep 0.1
    done
    fail "tesk still running after $1 s"
}

dialog_title="qorm - vantrel (TESK)"

# Starts tesk without arguments and waits for its dialog; the id goes to $dialog.
open_dialog() {
    start_tesk
    dialog=$(wait_window 20 "$dialog_title") || fail "no launcher dialog"
    sleep 0.5
    xdotool windowfocus --sync "$dialog" 2>/dev/null
}

# Clicks at a point of the dialog given in pixels of its client area.
click() {
    xdotool mousemove --window "$dialog" "$1" "$2" click 1
    sleep 0.2
}

# Control centres in pixels: the template's dialog units at 6/4 pixels across and 13/8 down.
mode_row_x=60 mode_row_y=112
fullscreen_x=20 antialias_x=150 check_y=179
exit_x=238 exit_y=179

launcher_cases() {
    local id status saw_show_window geometry

    echo "640 x 480 screen: the dialog, its picture, keys that must not close it, then Run"
    start_xvfb 640x480x24
    open_dialog
    geometry=$(xwininfo -id "$dialog" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}')
    [ "$geometry" = "324x214" ] || fail "dialog is $geometry, the template gives 324x214"
    mkdir -p "$TESK_BINARY_DIR/artifacts"
    import -window "$dialog" "$TESK_BINARY_DIR/artifacts/launcher.png" || fail "no screenshot"
    echo "screenshot: $TESK_BINARY_DIR/artifacts/launcher.png"
    xdotool key Escape
    xdotool key alt+F4
    sleep 1
    [ -n "$(windows_named "$dialog_title")" ] || fail "Escape or Alt+F4 closed the dialog"
    # Ctrl+Space toggles a row's selection in a list; neither list may be left without one.
    xdotool key ctrl+space
    xdotool key Tab ctrl+space
    sleep 0.3
    xdotool key Return
    id=$(wait_window 120 "TESK" "TESK (FSAA)") || fail "Enter did not start the show: $(grep -o 'Error [0-9]*' "$work/tesk.err")"
    sleep 1
    xdotool key Escape
    wait_exit 60
    [ "$status" = 0 ] || fail "Escape in the show ended with status $status"

    echo "640 x 480 screen: Exit ends with status 0 and opens no show window"
    open_dialog
    click $exit_x $exit_y
    wait_exit 20
    [ "$status" = 0 ] || fail "Exit ended with status $status"
    [ "$saw_show_window" = 0 ] || fail "a show window appeared after Exit"
    [ -z "$(show_window)" ] || fail "a show window exists after Exit"

    echo "1024 x 768 screen: centred, kept above, a dialog without a close box"
    start_xvfb 1024x768x24
    open_dialog
    xwininfo -id "$dialog" | grep -q "Absolute upper-left X:  350" || fail "dialog not centred across"
    xwininfo -id "$dialog" | grep -q "Absolute upper-left Y:  277" || fail "dialog not centred down"
    xprop -id "$dialog" _NET_WM_STATE | grep -q _NET_WM_STATE_ABOVE || fail "dialog not kept above"
    xprop -id "$dialog" _NET_WM_WINDOW_TYPE | grep -q _NET_WM_WINDOW_TYPE_DIALOG || fail "not a dialog window"
    # Motif function hints 0x21: every window function except close.
    xprop -id "$dialog" _MOTIF_WM_HINTS | grep -q "= 0x1, 0x21," || fail "dialog offers a close box"

    echo "1024 x 768 screen: the listed mode is not preselected, so Run fails"
    xdotool key Return
    wait_exit 20
    [ "$status" = 1 ] || fail "Run without a mode ended with status $status"
    grep -q "Error 7678" "$work/tesk.err" || fail "no Error 7678"
    [ "$saw_show_window" = 0 ] || fail "a show window appeared without a mode"

    echo "1024 x 768 screen: pick the mode, windowed without anti-aliasing, Run"
    open_dialog
    click $mode_row_x $mode_row_y
    click $fullscreen_x $check_y
    click $antialias_x $check_y
    xdotool key Return
    id=$(wait_window 120 "TESK") || fail "Run did not open a window titled TESK"
    geometry=$(xwininfo -id "$id" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}')
    [ "$geometry" = "1024x768" ] || fail "the show window is $geometry, the chosen mode is 1024x768"
    sleep 1
    xdotool key Escape
    wait_exit 60
    [ "$status" = 0 ] || fail "Escape in the show ended with status $status"

    echo "1280 x 1024 screen: no mode qualifies"
    start_xvfb 1280x1024x24
    start_tesk
    wait_exit 20
    [ "$status" = 1 ] || fail "no suitable mode ended with status $status"
    grep -q "Could not find any suitable display modes" "$work/tesk.err" || fail "no 'Could not find any suitable display modes'"
    [ -z "$(windows_named "$dialog_title")" ] || fail "a dialog without modes stayed open"

    echo "PASS"
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
    launcher_cases
fi
