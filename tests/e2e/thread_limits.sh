# Under a process limit (ulimit -u) too low for the threads a capture needs, every refusal is a clean fatal error
# naming what could not start, with no temporary file left and no abort; where the GL driver itself waits for a
# thread the system refused, a second SIGTERM 2 s after the first ends the run at once. The limit is raised one at
# a time until the capture runs through. Needs a user of its own (the limit counts a user's processes).
source "$(dirname "$0")/lib/common.bash"
if [ "$(id -u)" -ne 0 ]; then
    echo "SKIP: a process limit test needs root, to run the show as a user of its own"
    exit 0
fi
user=tesk-limits
id "$user" >/dev/null 2>&1 || useradd --system --no-create-home --shell /usr/sbin/nologin "$user" ||
    fail "cannot make the user $user"
work=$(mktemp -d)
chmod 777 "$work"
trap 'rm -rf "$work"' EXIT
# llvmpipe's thread count fixed, so that the limits do not follow the machine's cores.
export LP_NUM_THREADS=2

problems=0 ours=0 passed=""
for limit in $(seq 1 40); do
    rm -f "$work"/out.mp4
    run_bounded 20 "$work/log" setpriv --reuid="$user" --regid="$user" --clear-groups bash -c \
        "ulimit -u $limit && exec \"\$0\" --capture $work/out.mp4 --window 160x120 --from 30 --to 30.5" "$TESK"
    status=$RUN_STATUS stuck=""
    [ "$RUN_STUCK" = no ] || stuck=" (stuck; ended by a second SIGTERM)"
    said=$(grep '^tesk: \|^(' "$work/log" | grep -v '^tesk: capture' | tail -n 1)
    echo "ulimit -u $limit: status $status$stuck: $said"
    grep -q "refused to start\|refused the" "$work/log" && ours=$((ours + 1))
    case $status in
    0) passed=$limit ;;
    1) grep -q '^tesk: ' "$work/log" || { echo "  FAIL no message"; problems=$((problems + 1)); } ;;
    143) [ -n "$stuck" ] || { echo "  FAIL 143 unasked"; problems=$((problems + 1)); } ;;
    *) echo "  FAIL status $status"; sed 's/^/    /' "$work/log"; problems=$((problems + 1)) ;;
    esac
    if ls "$work" | grep -q '\.part$'; then
        echo "  FAIL a temporary file was left"
        problems=$((problems + 1))
        rm -f "$work"/*.part
    fi
    [ -z "$passed" ] || break
done
[ -n "$passed" ] || fail "no limit up to 40 let the capture run"
[ "$ours" -gt 0 ] || fail "no limit refused one of the show's own threads"
[ "$problems" -eq 0 ] || fail "$problems limits ended badly"
