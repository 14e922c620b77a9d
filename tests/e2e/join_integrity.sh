# A join takes only segments that are whole and drawn alike: a flipped byte in a segment's picture data, a segment
# drawn at another render scale, quality or set of fast paths, and a joined file that would replace one of its
# segments are refused before anything is written. A signal while a capture or a join finishes its file ends
# with 128 + the signal and says the file is complete.
source "$(dirname "$0")/lib/common.bash"
command -v ffmpeg >/dev/null || fail "ffmpeg is not installed"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cc -shared -fPIC -o "$work/signal_at_rename.so" "$TESK_SOURCE_DIR/tests/e2e/lib/signal_at_rename.c" -ldl ||
    fail "cannot build the signal shim"
stretch=(--window 160x120 --from 30 --to 30.5 --clock 12:00:00)
failures=0
check() { # check WHAT CONDITION...
    local what=$1
    shift
    if "$@"; then echo "ok   $what"; else echo "FAIL $what"; failures=$((failures + 1)); fi
}
no_part_left() { ! ls "$work" | grep -q '\.part$'; }

# segment NAME K EXTRA... : segment K/2 of the stretch to $work/NAME.
segment() {
    local name=$1 k=$2
    shift 2
    "$TESK" --capture "$work/$name" --segment "$k/2" "${stretch[@]}" "$@" 2>"$work/$name.log" ||
        { cat "$work/$name.log"; fail "segment $name"; }
}
# refused WHAT SAYS ARGS... : the join fails, says SAYS, and leaves no output and no temporary file.
refused() {
    local what=$1 says=$2 status
    shift 2
    rm -f "$work/joined.mp4" "$work/joined.mkv"
    "$TESK" --join "$@" 2>"$work/join.log" && status=0 || status=$?
    check "$what: refused (status $status)" [ "$status" -eq 1 ]
    check "$what: says '$says'" grep -q -- "$says" "$work/join.log" || cat "$work/join.log"
    check "$what: nothing written" no_part_left
}

for ext in mp4 mkv; do
    segment "a1.$ext" 1
    segment "a2.$ext" 2
    cp "$work/a1.$ext" "$work/flipped.$ext"
    # Three quarters into the file is picture data in both containers (their index and tags are in front).
    python3 -c "import sys; p=sys.argv[1]; b=bytearray(open(p,'rb').read()); b[len(b)*3//4]^=0x55; open(p,'wb').write(b)" \
        "$work/flipped.$ext"
    refused "$ext, one byte flipped" "flipped.$ext is damaged: its frame [0-9]* is not the one it was written" \
        "$work/joined.$ext" "$work/flipped.$ext" "$work/a2.$ext"
    check "$ext, no joined file" [ ! -e "$work/joined.$ext" ]
done

# Each of these draws the frames differently, so a segment drawn with it is from another capture.
segment scaled.mp4 2 --render-scale 0.5
refused "render scale" "render-scale=0.5" "$work/joined.mp4" "$work/a1.mp4" "$work/scaled.mp4"
segment fast.mp4 2 --quality fast
refused "quality" "quality=fast" "$work/joined.mp4" "$work/a1.mp4" "$work/fast.mp4"
TESK_NO_FAST_PATHS=1 segment plain.mp4 2
refused "fast paths" "no-fast-paths=all" "$work/joined.mp4" "$work/a1.mp4" "$work/plain.mp4"

before=$(md5sum <"$work/a1.mp4")
refused "output is an input" "would replace the segment" "$work/a1.mp4" "$work/a1.mp4" "$work/a2.mp4" --overwrite
ln -s a2.mp4 "$work/link.mp4"
refused "output links to an input" "would replace the segment" "$work/link.mp4" "$work/a1.mp4" "$work/a2.mp4" \
    --overwrite
check "the segments are untouched" [ "$(md5sum <"$work/a1.mp4")" = "$before" ]

"$TESK" --join "$work/whole.mp4" "$work/a1.mp4" "$work/a2.mp4" 2>"$work/join.log" || { cat "$work/join.log"; fail "join"; }
check "the proper join decodes cleanly" ffmpeg -v error -xerror -i "$work/whole.mp4" -f null -

# finishing WHAT ARGS... : SIGTERM arrives as the file is renamed into place; the file is whole all the same.
finishing() {
    local what=$1 out=$2 status
    shift 2
    LD_PRELOAD="$work/signal_at_rename.so" TESK_TEST_SIGNAL_AT_RENAME=15 "$TESK" "$@" 2>"$work/finish.log" &&
        status=0 || status=$?
    check "$what: status $status after SIGTERM while finishing" [ "$status" -eq 143 ]
    check "$what: says the file is complete" grep -q "the file is complete" "$work/finish.log" || cat "$work/finish.log"
    check "$what: the file decodes" ffmpeg -v error -xerror -i "$out" -f null -
    check "$what: nothing else left" no_part_left
}
finishing "capture" "$work/signalled.mp4" --capture "$work/signalled.mp4" "${stretch[@]}"
finishing "join" "$work/signalled_join.mp4" --join "$work/signalled_join.mp4" "$work/a1.mp4" "$work/a2.mp4"

[ "$failures" -eq 0 ] || fail "$failures checks failed"
