# What the show says when it refuses: the whole line for a long path, a name too long for its temporary file
# refused before loading, JPEG warnings and PNG write failures in the show's own words, a join out of file
# descriptors that does not call its segments damaged, and a data/ symlink loop called what it is.
source "$(dirname "$0")/lib/common.bash"
command -v python3 >/dev/null || fail "python3 is not installed"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
check() { # check WHAT CONDITION...
    local what=$1
    shift
    if "$@"; then echo "ok   $what"; else echo "FAIL $what"; failures=$((failures + 1)); fi
}
said() { grep -q -- "$1" "$work/err" || { sed 's/^/    /' "$work/err"; false; }; }
not_said() { ! grep -q -- "$1" "$work/err" || { sed 's/^/    /' "$work/err"; false; }; }

# Three directories of 200 characters: the refusal's line is over 600 characters long, and ends with its reason.
deep="$work/$(printf 'd%.0s' $(seq 200))/$(printf 'e%.0s' $(seq 200))/$(printf 'f%.0s' $(seq 200))"
"$TESK" --capture "$deep/missing/out.mp4" --window 160x120 2>"$work/err"
check "long path: the reason ends the line" said "missing/out.mp4: its directory does not exist$"
"$TESK" --frame 1 --out "$deep/missing/out.png" --window 160x120 2>"$work/err"
check "long path, frame export: the reason ends the line" said "missing/out.png: its directory does not exist$"

mkdir -p "$deep"
long_name=$(printf 'n%.0s' $(seq 248))
"$TESK" --capture "$deep/$long_name.mp4" --window 160x120 --from 90 2>"$work/err" && status=0 || status=$?
check "a name too long for its temporary file: refused (status $status)" [ "$status" -ne 0 ]
check "... before anything is loaded" not_said "rendering\|profile"
check "... saying why" said "too long for the temporary file"

# Two stray bytes before a marker: libjpeg warns, and every pixel still decodes.
make_run_dir "$work/run"
image=$(cd "$work/run" && ls data/*.jpg | head -n 1)
python3 -c "
import sys
b = open(sys.argv[1], 'rb').read()
i = b.find(b'\xff\xda')
open(sys.argv[2], 'wb').write(b[:i] + b'\x00\x00' + b[i:])" "$TESK_BINARY_DIR/$image" "$work/stray.jpg"
rm "$work/run/$image"
cp "$work/stray.jpg" "$work/run/$image"
(cd "$work/run" && "$TESK" --frame 1 --window 160x120 --out "$work/stray.png") 2>"$work/err"
check "JPEG warning: in the show's words" said "^tesk: warning: data/.*extraneous bytes"
check "JPEG warning: no other prefix" not_said "^TESK"

# A file-size limit of 1 KiB: the PNG cannot be written.
bash -c 'ulimit -f 1 && exec "$0" --frame 1 --window 160x120 --out "$1"' "$TESK" "$work/limited.png" 2>"$work/err" &&
    status=0 || status=$?
check "PNG write failure: refused (status $status)" [ "$status" -ne 0 ]
check "PNG write failure: names the file" said "limited.png"
check "PNG write failure: no line of libpng's own" not_said "^libpng"

for k in 1 2; do
    "$TESK" --capture "$work/s$k.mp4" --segment "$k/2" --window 160x120 --from 30 --to 30.3 --clock 12:00:00 \
        2>"$work/err" || { cat "$work/err"; fail "segment $k"; }
done
bash -c 'ulimit -n 5 && exec "$0" --join "$1" "$2" "$3"' "$TESK" "$work/j.mp4" "$work/s1.mp4" "$work/s2.mp4" \
    2>"$work/err" && status=0 || status=$?
check "join out of descriptors: fails (status $status)" [ "$status" -ne 0 ]
check "join out of descriptors: says so" said "Too many open files"
check "join out of descriptors: no segment called damaged" not_said "damaged"

# Started from a directory whose data is a link to itself, with the binary beside it.
mkdir "$work/loop"
cp "$TESK" "$work/loop/tesk"
ln -s data "$work/loop/data"
(cd "$work/loop" && ./tesk --frame 1 --out "$work/loop.png") 2>"$work/err"
check "data/ symlink loop: called a loop" said "data cannot be followed: Too many levels of symbolic links"

[ "$failures" -eq 0 ] || fail "$failures checks failed"
