# The show finds its data beside the executable: started from the repository root, through a symlink, and
# installed with cmake --install and started from /. Without data anywhere the error names each
# place searched once; a data directory without the track names the track.
source "$(dirname "$0")/lib/common.bash"
headless_show_workspace

# plays_from DIR BINARY: started in DIR, the show loads and plays; SIGTERM then ends it with 143.
plays_from() {
    local dir=$1 TESK=$2
    pushd "$dir" >/dev/null
    start_show "$work/out" "$work/err" --no-sound --window 320x240
    popd >/dev/null
    stops_cleanly_after_playing "$work/err" "$TESK from $dir"
    echo "ok   $TESK plays from $dir"
}

[ ! -e "$TESK_SOURCE_DIR/data/vezudez_edit.mp3" ] || fail "the repository root has a soundtrack of its own"
plays_from "$TESK_SOURCE_DIR" "$TESK"
# A relative frame log lands where the show was started, not in the data directory it moves to.
mkdir "$work/logged"
TESK_FRAME_LOG=frames.txt plays_from "$work/logged" "$TESK"
[ -s "$work/logged/frames.txt" ] || fail "no frame log in the starting directory"
[ ! -e "$TESK_BINARY_DIR/frames.txt" ] || fail "the frame log went beside the data"
awk 'NF != 5 { exit 1 }' "$work/logged/frames.txt" || fail "a frame log line without its five columns"
[ "$(grep -c 'live play now draws' "$work/err")" -le 1 ] || fail "the softer picture was reported more than once"
echo "ok   the frame log is relative to the starting directory and has its five columns"
ln -s "$TESK" "$work/linked-tesk"
plays_from / "$work/linked-tesk"

cmake --install "$TESK_BINARY_DIR" --prefix "$work/prefix" >"$work/install.log" || { cat "$work/install.log"; fail "install"; }
[ -x "$work/prefix/bin/tesk" ] && [ -f "$work/prefix/share/tesk/data/vezudez_edit.mp3" ] || fail "install layout"
page="$work/prefix/share/man/man6/tesk.6"
for section in SYNOPSIS DESCRIPTION OPTIONS EXAMPLES ENVIRONMENT '"EXIT STATUS"' FILES; do
    grep -qx ".SH $section" "$page" || fail "the manual page has no $section section"
done
grep -q '^\.B TESK_NO_FAST_PATHS' "$page" || fail "the manual page does not name TESK_NO_FAST_PATHS"
grep -q 'five columns' "$page" || fail "the manual page does not give the frame log's columns"
echo "ok   the installed manual page has its sections"
plays_from / "$work/prefix/bin/tesk"

mkdir "$work/lonely"
cp "$TESK" "$work/lonely/tesk"
(cd "$work" && timeout 10 "$work/lonely/tesk" --no-sound --window 320x240) 2>"$work/err" && status=0 || status=$?
cat "$work/err"
[ "$status" -eq 1 ] || fail "no data anywhere: status $status"
grep -qF "No show data: no data/ in $work, $work/lonely or $work/lonely/../share/tesk" "$work/err" ||
    fail "the message does not name each place searched once"
(cd "$work/lonely" && timeout 10 ./tesk --no-sound --window 320x240) 2>"$work/err" && status=0 || status=$?
cat "$work/err"
[ "$status" -eq 1 ] && grep -qF "No show data: no data/ in $work/lonely or $work/lonely/../share/tesk" "$work/err" ||
    fail "started beside the executable, the message names that place twice"
echo "ok   without data anywhere the message names each place searched once"

# A data directory beside the executable without the track: the track's own name, not another search.
make_run_dir "$work/partial"
rm "$work/partial/data/vezudez_edit.mp3"
cp "$TESK" "$work/partial/tesk"
(cd "$work/partial" && timeout 60 ./tesk --no-sound --window 320x240) 2>"$work/err" && status=0 || status=$?
cat "$work/err"
[ "$status" -eq 1 ] && grep -qF "error opening file: data/vezudez_edit.mp3" "$work/err" ||
    fail "a missing track in data/: status $status"
echo "ok   a missing track is named"
echo "7 passed, 0 failed"
