# Under an address-space limit (ulimit -v) too small for the show, every run ends with a line that says so: a
# failed allocation of ours is a fatal error, and a crash where the GL driver does not check its own allocations
# names the limit; where the driver waits for a thread it could not start, a second SIGTERM ends the run. The
# limit is raised step by step until a frame export runs through.
source "$(dirname "$0")/lib/common.bash"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export LP_NUM_THREADS=2
problems=0 passed=""
for megabytes in $(seq 500 40 2500); do
    run_bounded 30 "$work/log" bash -c 'ulimit -v "$1" && exec "$0" --frame 1 --window 160x120 --out "$2"' \
        "$TESK" $((megabytes * 1024)) "$work/out.png"
    status=$RUN_STATUS
    said=$(grep '^tesk: error' "$work/log" | tail -n 1)
    echo "ulimit -v $((megabytes * 1024)): status $status: $said"
    if [ "$status" -eq 0 ]; then
        passed=$megabytes
        break
    fi
    [ -n "$said" ] || { echo "  FAIL no message"; sed 's/^/    /' "$work/log"; problems=$((problems + 1)); }
    if ls "$work" | grep -q '\.part$'; then
        echo "  FAIL a temporary file was left"
        problems=$((problems + 1))
        rm -f "$work"/*.part
    fi
done
[ -n "$passed" ] || fail "no limit up to 2.5 GB let a frame export run"
[ "$problems" -eq 0 ] || fail "$problems limits ended without a message"
