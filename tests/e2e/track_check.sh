# A track whose Info tag claims billions of frames is refused before the decoder walks them, at any sample rate,
# and Ctrl+C during loading is honoured: the run ends with the refusal, or with 130 if the signal came first.
source "$(dirname "$0")/lib/common.bash"
command -v ffmpeg >/dev/null || fail "ffmpeg is not installed"
work=$(mktemp -d)
SHOW_PID=""
trap '[ -z "$SHOW_PID" ] || kill -KILL $SHOW_PID 2>/dev/null; rm -rf "$work"' EXIT
make_run_dir "$work/run"
track=$(cd "$work/run" && ls data/*.mp3 | head -n 1)
failures=0
for rate in 44100 48000 32000; do
    ffmpeg -v error -y -ss 20 -t 1 -i "$TESK_BINARY_DIR/$track" -ar "$rate" -c:a libmp3lame -b:a 64k "$work/cut.mp3"
    # The Info tag's frame count (after its flags) made 4 000 000 000.
    python3 -c "
import struct, sys
b = bytearray(open(sys.argv[1], 'rb').read())
i = b.find(b'Info')
assert i > 0 and b[i + 7] & 1
b[i + 8:i + 12] = struct.pack('>I', 4000000000)
open(sys.argv[2], 'wb').write(b)" "$work/cut.mp3" "$work/claims.mp3" || fail "cannot make the damaged track"
    rm -f "$work/run/$track"
    cp "$work/claims.mp3" "$work/run/$track"
    (cd "$work/run" && exec "${TESK_SIGNALLED[@]}" --frame 1 --window 160x120 --out "$work/x.png") 2>"$work/err" &
    SHOW_PID=$!
    sleep 0.5
    signalled=no
    kill -0 "$SHOW_PID" 2>/dev/null && { kill -INT "$SHOW_PID"; signalled=yes; }
    wait_for_exit "$SHOW_PID" 60 && status=0 || status=$?
    SHOW_PID=""
    if [ "$signalled" = no ] && [ "$status" -eq 1 ] && grep -q "is damaged: its header announces" "$work/err"; then
        echo "ok   $rate Hz: refused before the decoder: $(tail -n 1 "$work/err")"
    elif [ "$signalled" = yes ] && [ "$status" -eq 130 ]; then
        echo "ok   $rate Hz: still loading after 0.5 s, and SIGINT ended it with 130"
    else
        echo "FAIL $rate Hz: status $status (SIGINT sent: $signalled)"
        cat "$work/err"
        failures=$((failures + 1))
    fi
done
[ "$failures" -eq 0 ] || fail "$failures tracks were not refused promptly"
