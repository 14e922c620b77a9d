# Damaged data files: each start fails with a non-zero status and a line naming the file and the damage,
# without a crash or a hang. The time is reported, not asserted: on a loaded machine loading alone takes seconds.
source "$(dirname "$0")/lib/common.bash"
headless_show_workspace
ulimit -c unlimited 2>/dev/null

# oversize_jpeg SRC DST: SRC with its frame header claiming 65500 x 65500 pixels.
oversize_jpeg() {
    python3 - "$1" "$2" <<'PY'
import struct, sys
data = bytearray(open(sys.argv[1], "rb").read())
at = 2
while at + 4 <= len(data):
    marker, length = data[at + 1], struct.unpack(">H", data[at + 2:at + 4])[0]
    if marker in (0xC0, 0xC1, 0xC2):
        data[at + 5:at + 9] = struct.pack(">HH", 65500, 65500)
        break
    at += 2 + length
else:
    sys.exit("no frame header")
open(sys.argv[2], "wb").write(data)
PY
}

# damage CASE FILE: replaces data/FILE in the current run directory as CASE says.
damage() {
    local target="data/$2" original="$TESK_BINARY_DIR/data/$2"
    rm -f "$target"
    case $1 in
    empty) : >"$target" ;;
    random) head -c 4096 /dev/urandom >"$target" ;;
    truncated) head -c "${TRUNCATE:-1000}" "$original" >"$target" ;;
    oversized) oversize_jpeg "$original" "$target" ;;
    directory) mkdir "$target" ;;
    fifo) mkfifo "$target" ;;
    text) yes "this is not an MP3 file" | head -c 200000 >"$target" ;;
    cut-middle | damaged-header | trailing-junk | trailing-tag | cut-last-frame)
        edit_track "$1" "$original" "$target" ;;
    esac
}

# edit_track CASE SRC DST: the whole track with bytes cut out, added or changed as CASE says.
edit_track() {
    python3 - "$@" <<'PY'
import sys
case, source, target = sys.argv[1:]
data = bytearray(open(source, "rb").read())
if case == "cut-middle":
    data[len(data) // 3:len(data) // 3 + 200000] = b""
elif case == "damaged-header":
    # The Info tag's frame count, the first field after its flags, doubled.
    at = data.find(b"Info") + 8
    data[at:at + 4] = (2 * int.from_bytes(data[at:at + 4], "big")).to_bytes(4, "big")
elif case == "trailing-junk":
    data += bytes((i * 7919 + 13) % 251 for i in range(8192))
elif case == "trailing-tag":
    data += b"TAG" + b"a title".ljust(30, b"\0") + b"an artist".ljust(30, b"\0") + bytes(62) + b"\xff"
elif case == "cut-last-frame":
    data[-200:] = b""
open(target, "wb").write(data)
PY
}

# case | file | expected stderr text, which also names the file
cases=(
    "empty|stone.jpg|data/stone.jpg: Empty input file"
    "random|stone.jpg|data/stone.jpg: Not a JPEG file"
    "truncated|stone.jpg|data/stone.jpg: Premature end of JPEG file"
    "oversized|stone.jpg|data/stone.jpg is 65500 x 65500 pixels, larger than the largest image we take"
    "directory|stone.jpg|data/stone.jpg is a directory, not a file"
    "empty|vezudez_edit.mp3|data/vezudez_edit.mp3: Unknown file format"
    "truncated|vezudez_edit.mp3|data/vezudez_edit.mp3 is damaged: "
    "cut-middle|vezudez_edit.mp3|data/vezudez_edit.mp3 is damaged: it decodes to 86."
    "damaged-header|vezudez_edit.mp3|data/vezudez_edit.mp3 is damaged: it decodes to 92.4"
    "text|vezudez_edit.mp3|data/vezudez_edit.mp3: Unknown file format"
    "directory|vezudez_edit.mp3|data/vezudez_edit.mp3 is a directory, not a file"
    "fifo|vezudez_edit.mp3|data/vezudez_edit.mp3 is not a regular file (a FIFO)"
    "fifo|stone.jpg|data/stone.jpg is not a regular file (a FIFO)"
    "fifo|cg/ps_blur.cg|data/cg/ps_blur.cg is not a regular file (a FIFO)"
    "empty|cg/ps_blur.cg|data/cg/ps_blur.cg is empty"
    "directory|cg/ps_blur.cg|data/cg/ps_blur.cg is a directory, not a file"
)

failures=0
for entry in "${cases[@]}"; do
    IFS='|' read -r kind file expected <<<"$entry"
    run="$work/$kind-${file//\//-}"
    make_run_dir "$run"
    TRUNCATE=1000
    [ "$file" = vezudez_edit.mp3 ] && TRUNCATE=10240
    (cd "$run" && damage "$kind" "$file")
    start=$(now_ms)
    (cd "$run" && timeout -s KILL 120 "$TESK" --no-sound --window 320x240 >"$run/out" 2>"$run/err") && status=0 ||
        status=$?
    elapsed=$(($(now_ms) - start))
    problem=""
    [ "$status" -ne 0 ] || problem="status 0"
    [ "$status" -lt 128 ] || problem="status $status (killed or crashed)"
    grep -qF "$expected" "$run/err" || problem="${problem:+$problem; }no line '$expected'"
    ls "$run"/core* >/dev/null 2>&1 && problem="${problem:+$problem; }core dumped"
    if [ -n "$problem" ]; then
        echo "FAIL $kind $file: $problem"
        sed 's/^/    /' "$run/err"
        failures=$((failures + 1))
    else
        echo "ok   $kind $file: status $status in $elapsed ms: $(grep -F "$expected" "$run/err" | head -n 1)"
    fi
done
[ "$failures" -eq 0 ] || fail "$failures of ${#cases[@]} damaged inputs misbehaved"

# Not damaged: the whole track followed by bytes that are not audio plays, with a warning where the decoder
# noticed them (an ID3v1 tag it reads as a tag).
played=(
    "trailing-junk|data/vezudez_edit.mp3 has bytes after its 92.40"
    "trailing-tag|"
    "cut-last-frame|data/vezudez_edit.mp3 ends 0.0"
)
for entry in "${played[@]}"; do
    IFS='|' read -r kind expected <<<"$entry"
    run="$work/$kind"
    make_run_dir "$run"
    (cd "$run" && damage "$kind" vezudez_edit.mp3)
    (cd "$run" && timeout -s KILL 120 "$TESK" --frame 0 --window 64x36 --out "$run/start.png" >"$run/out" \
        2>"$run/err") && status=0 || status=$?
    [ "$status" -eq 0 ] && [ -s "$run/start.png" ] || { cat "$run/err"; fail "$kind: status $status"; }
    if [ -n "$expected" ]; then
        grep -qF "$expected" "$run/err" || { cat "$run/err"; fail "$kind: no warning '$expected'"; }
    fi
    echo "ok   $kind: plays (status 0)${expected:+, warns: $(grep -F "$expected" "$run/err" | head -n 1)}"
done

# Not damaged: the track re-encoded at a constant rate without the Info header frame. libmpg123 can only estimate
# its length from the file size, and the estimate runs 0.14 s past what it really holds.
run="$work/no-header"
make_run_dir "$run"
rm "$run/data/vezudez_edit.mp3"
ffmpeg -v error -i "$TESK_BINARY_DIR/data/vezudez_edit.mp3" -c:a libmp3lame -b:a 192k -write_xing 0 \
    "$run/data/vezudez_edit.mp3" || fail "ffmpeg could not re-encode the track"
(cd "$run" && timeout -s KILL 60 "$TESK" --frame 92 --out "$run/end.png" >"$run/out" 2>"$run/err") && status=0 ||
    status=$?
[ "$status" -eq 0 ] && [ -s "$run/end.png" ] || { cat "$run/err"; fail "the track without a header: status $status"; }
echo "ok   constant-rate track without a header: --frame 92 exits 0 and writes its picture"
echo "$((${#cases[@]} + ${#played[@]} + 1)) passed, 0 failed"
