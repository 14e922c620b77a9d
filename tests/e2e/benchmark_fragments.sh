# tesk --benchmark counts what each frame shades where the driver offers pipeline statistics: the class table,
# the fragment columns and frag_ratio on the show line. Without the queries (switched off, or a driver without
# the extension) it says so in one line and keeps the fill floor alone.
source "$(dirname "$0")/lib/common.bash"
unset SDL_VIDEODRIVER DISPLAY
export SDL_AUDIODRIVER=none
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

"$TESK" --benchmark --window 160x120 --stride 900 >"$dir/on.out" 2>"$dir/on.err" || fail "benchmark failed"
cat "$dir/on.out"
grep -q '^class  *quad_ns  *alpha_ns  *depth_ns  *show_ns' "$dir/on.out" || fail "no class table"
for c in solid sky floor sprite spark debris view glow_taps glow_composite; do
    grep -qE "^$c +[0-9.]+ +[-0-9.]+ +[-0-9.]+ +[0-9.]+ " "$dir/on.out" || fail "class $c missing"
done
grep -qE '^window .* ratio +inv_pict +frag_ms +frag_ratio$' "$dir/on.out" || fail "no fragment columns"
grep -qE '^title +([-0-9.]+ +){14}[0-9.]+$' "$dir/on.out" || fail "a window row lacks the fragment columns"
grep -qE '^show .* ratio=[0-9.]+ inv_pict=[0-9.]+ frag_ms=[0-9.]+ frag_ratio=[0-9.]+$' "$dir/on.out" ||
    fail "no frag_ratio on the show line"
! grep -q 'frag_ratio=0.00' "$dir/on.out" || fail "a zero fragment floor"

TESK_BENCHMARK_NO_QUERIES=1 "$TESK" --benchmark --window 160x120 --stride 900 >"$dir/off.out" 2>/dev/null ||
    fail "benchmark without queries failed"
grep -qx 'fragment floor: off (TESK_BENCHMARK_NO_QUERIES); the fill floor only' "$dir/off.out" ||
    fail "no line saying the queries are off"
! grep -qE 'frag_ratio|inv_pict' "$dir/off.out" || fail "fragment columns without queries"
grep -qE '^show .* ratio=[0-9.]+$' "$dir/off.out" || fail "no show line without queries"

MESA_EXTENSION_OVERRIDE=-GL_ARB_pipeline_statistics_query \
    "$TESK" --benchmark --window 160x120 --stride 900 >"$dir/none.out" 2>/dev/null ||
    fail "benchmark on a driver without the extension failed"
grep -qx 'fragment floor: the driver has no GL_ARB_pipeline_statistics_query; the fill floor only' \
    "$dir/none.out" || fail "no line naming the missing extension"
! grep -q 'frag_ratio' "$dir/none.out" || fail "fragment columns without the extension"
echo "1 passed, 0 failed"
