# tesk --frame: the default size and the line naming what was written, the title at 1.0 s, a clock flash that follows --clock, the end screen at 91.0 s, and the same
# frame twice with the same --clock byte for byte. No display or audio device is set up: the program picks
# the headless driver itself.
source "$(dirname "$0")/lib/common.bash"
unset SDL_VIDEODRIVER DISPLAY
export SDL_AUDIODRIVER=none
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$TESK_BINARY_DIR"

# 27.0 s is t = 4.106: the clock flash of [4, 4.25) replaces the tunnel.
"$TESK" --window 640x480 --frame 1.0,27.0,91.0 --out "$dir/a" --clock 03:00:00 || fail "export failed"
"$TESK" --window 640x480 --frame 27.0 --out "$dir/clock_again.png" --clock 03:00:00 || fail "single export failed"
# stdout holds only the answer: --describe's blocks; the profile lines and progress go to stderr.
"$TESK" --window 640x480 --frame 1.0,2.0 --out "$dir/described" --describe >"$dir/describe.out" 2>"$dir/describe.err" ||
    fail "describe failed"
! grep -qE 'profile|_fragment_program|moments' "$dir/describe.out" || fail "diagnostics on stdout"
grep -q 'using fragment profile' "$dir/describe.err" || fail "no profile lines on stderr"
grep -q '^frames \[' "$dir/describe.err" || fail "no progress line on stderr"
"$TESK" --window 640x480 --frame 27.0 --out "$dir/clock_later.png" --clock 09:40:30 || fail "second clock export failed"
for f in t001.000.png t027.000.png t091.000.png; do [ -s "$dir/a/$f" ] || fail "$f missing"; done
ls "$dir/a" | grep -q part && fail "a temporary file was left"

size=$(identify -format '%wx%h' "$dir/a/t001.000.png")
[ "$size" = 640x480 ] || fail "size $size"
# Without --window a picture is 1280x720, the picture's own 16:9 with no bars, and the run says what it wrote.
"$TESK" --frame 27.0 --out "$dir/default.png" --clock 03:00:00 2>"$dir/default.err" || fail "default export failed"
size=$(identify -format '%wx%h' "$dir/default.png")
[ "$size" = 1280x720 ] || fail "default size $size"
grep -qxF "tesk: wrote a picture of 1280 x 720 to $dir/default.png" "$dir/default.err" ||
    { cat "$dir/default.err"; fail "no line naming the picture written"; }
"$TESK" --window 320x180 --frame 1,2 --out "$dir/two" 2>"$dir/two.err" || fail "two-moment export failed"
grep -qxF "tesk: wrote 2 pictures of 320 x 180 to $dir/two" "$dir/two.err" ||
    { cat "$dir/two.err"; fail "no line naming the directory written"; }

# Statistics of the 16:9 picture (rows 60..419) in grey: mean and standard deviation, 0..1.
stats() { convert "$1" -crop 640x360+0+60 -colorspace gray -format '%[fx:mean] %[fx:standard_deviation]' info:; }
bars() { convert "$1" -crop 640x50+0+0 -colorspace gray -format '%[fx:maxima]' info:; }
above() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a > b) }'; }

read -r mean sd <<<"$(stats "$dir/a/t001.000.png")"
echo "title: mean $mean sd $sd"
above "$sd" 0.08 || fail "title lettering not visible (sd $sd)"
above 0.01 "$(bars "$dir/a/t001.000.png")" || fail "the top bar is not black"

read -r mean sd <<<"$(stats "$dir/a/t091.000.png")"
echo "end: mean $mean sd $sd"
above "$sd" 0.08 || fail "end screen not visible (sd $sd)"
diff=$(compare -metric RMSE "$dir/a/t001.000.png" "$dir/a/t091.000.png" null: 2>&1 | sed 's/.*(\(.*\))/\1/')
above "$diff" 0.05 || fail "title and end screen look alike ($diff)"

read -r mean sd <<<"$(stats "$dir/a/t027.000.png")"
echo "clock: mean $mean sd $sd"
above "$mean" 0.08 || fail "clock face too dark ($mean)"
cmp -s "$dir/a/t027.000.png" "$dir/clock_again.png" || fail "same --clock, different bytes"
diff=$(compare -metric AE "$dir/clock_again.png" "$dir/clock_later.png" null: 2>&1 | sed 's/ .*//')
echo "pixels moved by the hands: $diff"
above "$diff" 500 || fail "the hands do not follow --clock ($diff pixels differ)"
# Each moment is the same whatever else the list holds: every pre-roll starts from the render targets as loading
# left them, so the floor's reflection and the echoes carry nothing of an earlier moment. (Before, 6.5 s after
# 40 s differed from 6.5 s alone at this size by 37.8 dB.)
"$TESK" --window 640x480 --frame 6.5 --out "$dir/alone.png" >/dev/null 2>&1 || fail "6.5 alone failed"
"$TESK" --window 640x480 --frame 40,6.5 --out "$dir/after40" >/dev/null 2>&1 || fail "40,6.5 failed"
cmp -s "$dir/alone.png" "$dir/after40/t006.500.png" || fail "6.5 s after 40 s differs from 6.5 s alone"
echo "6.5 s alone and after 40 s: the same bytes"
echo PASS
