# Shared by the farm tests: a short lossless stretch captured once and through capture_farm, with one segment's
# process killed at its first frame (the runner must retry it) and, in a second farm, one segment that fails on
# every try (the farm must name it and write nothing).
source "$(dirname "${BASH_SOURCE[0]}")/common.bash"
# CTest keeps a passing test's output to itself; CI prints this copy, the kill and the retry with it.
mkdir -p "$TESK_BINARY_DIR/artifacts"
exec > >(tee "$TESK_BINARY_DIR/artifacts/$(basename "$0" .sh).log") 2>&1

# skip REASON: the engine cannot be had here; CTest counts the test as skipped.
skip() {
    echo "SKIPPED: $*"
    exit 77
}

command -v ffmpeg >/dev/null || fail "ffmpeg is not installed"
FARM=${TESK_SOURCE_DIR:?}/scripts/capture_farm
# 2 s of the collage under its glow and echo, whose feedback crosses every segment boundary.
STRETCH=(--window 320x180 --from 33.5 --to 35.5 --clock 10:09:30 --crf 0)
SEGMENTS=3

# make_segment_program DIR: DIR/segment, the program the farm's segments run: the real one, except that the
# first try of segment $KILL_SEGMENT is killed with SIGKILL at its first frame, after its second of history
# (a lost node), and every try of
# segment $FAIL_SEGMENT fails before it starts. Each is read when the farm starts, from DIR/faults.
make_segment_program() {
    local dir=$1
    cat >"$dir/segment" <<EOF
#!/bin/bash
source "$dir/faults"
for word in "\$@"; do [ "\${previous:-}" != --segment ] || k=\${word%/*}; previous=\$word; done
echo "\$\$" >>"$dir/tries.\$k"
if [ "\$k" = "\$FAIL_SEGMENT" ]; then
    echo "tesk: farm test: segment \$k cannot run on this host" >&2
    exit 1
fi
[ "\$k" = "\$KILL_SEGMENT" ] && [ "\$(wc -l <"$dir/tries.\$k")" = 1 ] || exec "$TESK" "\$@"
fifo=\$(mktemp -u "$dir/fifo.XXXXXX")
mkfifo "\$fifo"
"$TESK" "\$@" >"\$fifo" 2>&1 &
pid=\$!
while IFS= read -r line; do
    printf '%s\n' "\$line" >&2
    # Its first progress line comes with its first frame drawn, the rest still to draw.
    case \$line in "capture \$k/"*"] 0/"*)
        kill -KILL "\$pid" && echo "killed segment \$k's process \$pid (SIGKILL) at: \$line" | tee -a "$dir/kills" >&2 ;;
    esac
done <"\$fifo"
rm -f "\$fifo"
wait "\$pid"
EOF
    chmod +x "$dir/segment"
}

# farm_case NAME KILL FAIL FARM-OPTIONS...: runs the farm with those faults into $FARM_DIR/NAME.mp4; its output is
# shown and left in $FARM_DIR/NAME.log, its status in FARM_STATUS.
farm_case() {
    local name=$1
    printf 'KILL_SEGMENT=%s\nFAIL_SEGMENT=%s\n' "$2" "$3" >"$FARM_DIR/faults"
    rm -f "$FARM_DIR"/tries.* "$FARM_DIR/kills"
    shift 3
    echo "== capture_farm $* ($name)"
    timeout 240 "$FARM" "$@" --tesk "$FARM_DIR/segment" --segments "$SEGMENTS" --retries 2 \
        "$FARM_DIR/$name.mp4" "${STRETCH[@]}" >"$FARM_DIR/$name.log" 2>&1 && FARM_STATUS=0 || FARM_STATUS=$?
    cat "$FARM_DIR/$name.log"
    echo "== status $FARM_STATUS"
    [ ! -f "$FARM_DIR/kills" ] || sed 's/^/== the test /' "$FARM_DIR/kills"
}

# framemd5 lists every decoded frame's timestamps and hash: equal lists are equal frames at equal times.
hashes() { ffmpeg -v error -i "$1" -map "0:$2" -fps_mode passthrough -c:a pcm_f32le -f framemd5 - | grep -v '^#'; }

# check_farm FARM-OPTIONS...: the single capture, the farm with segment 2 killed once (retried, joined, equal frame
# for frame and sample for sample) and the farm with segment 2 failing for good (named, no file).
check_farm() {
    local passed=0
    "$TESK" --capture "$FARM_DIR/single.mp4" "${STRETCH[@]}" 2>"$FARM_DIR/single.log" ||
        { cat "$FARM_DIR/single.log"; fail "the single capture failed"; }
    make_segment_program "$FARM_DIR"

    farm_case killed 2 0 "$@"
    [ "$FARM_STATUS" = 0 ] || fail "the farm failed with a segment killed once"
    grep -q "killed segment 2's process" "$FARM_DIR/kills" 2>/dev/null || fail "segment 2 was not killed"
    [ "$(grep -c "capture_farm: segment 2/3 starts on" "$FARM_DIR/killed.log")" = 2 ] ||
        fail "the farm did not show segment 2's two tries"
    [ "$(wc -l <"$FARM_DIR/tries.2")" = 2 ] || fail "segment 2 ran $(wc -l <"$FARM_DIR/tries.2") times, not twice"
    grep -q "capture_farm: wrote $FARM_DIR/killed.mp4" "$FARM_DIR/killed.log" || fail "the farm did not say what it wrote"
    grep -q "capture_farm: 3/3 segments done, 120/120 frames" "$FARM_DIR/killed.log" || fail "no progress line"
    cat "$FARM_DIR/tries.2" >/dev/null
    [ "$(hashes "$FARM_DIR/single.mp4" v | wc -l)" = 120 ] || fail "the single capture does not hold 120 frames"
    diff <(hashes "$FARM_DIR/single.mp4" v) <(hashes "$FARM_DIR/killed.mp4" v) >/dev/null ||
        fail "the joined frames differ from the single capture's"
    diff <(hashes "$FARM_DIR/single.mp4" a) <(hashes "$FARM_DIR/killed.mp4" a) >/dev/null ||
        fail "the joined sound differs from the single capture's"
    echo "the joined file equals the single capture: 120 frames and the sound"
    passed=$((passed + 1))
    ! ls -a "$FARM_DIR" | grep -q '\.farm\.' || fail "the farm left its segments behind"

    farm_case failing 0 2 "$@"
    echo "segment 2 ran $(wc -l <"$FARM_DIR/tries.2") times"
    [ "$FARM_STATUS" = 1 ] || fail "status $FARM_STATUS with a segment failing for good, expected 1"
    grep -q "capture_farm: segment 2/3 (frames 40 to 79) failed 2 times; its log: " "$FARM_DIR/failing.log" ||
        fail "the failing segment was not named"
    grep -q "capture_farm: nothing written" "$FARM_DIR/failing.log" || fail "not told that nothing was written"
    ! ls "$FARM_DIR"/failing.mp4* >/dev/null 2>&1 || fail "a joined file was written"
    passed=$((passed + 1))
    echo "$passed passed, 0 failed"
}
