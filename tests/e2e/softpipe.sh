# Two moments drawn on Mesa's softpipe and on llvmpipe: the programs that stand in for blends must not depend
# on one driver's rounding. 30 s is the tunnel under the simple echo, 35.2 s the collage under the echo's full
# feedback, both with the hue pass and the glow; 320x180 keeps softpipe to about a minute.
source "$(dirname "$0")/lib/common.bash"
unset SDL_VIDEODRIVER DISPLAY
export SDL_AUDIODRIVER=none
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

frames=(--window 320x180 --frame 30.0,35.2 --clock 10:08:00)
for driver in llvmpipe softpipe; do
    GALLIUM_DRIVER=$driver "$TESK" "${frames[@]}" --gl-info --out "$dir/$driver" >"$dir/$driver.out" 2>&1 ||
        { cat "$dir/$driver.out"; fail "export on $driver failed"; }
    grep -q "renderer.*$driver" "$dir/$driver.out" || { cat "$dir/$driver.out"; fail "not drawn by $driver"; }
done
for name in t030.000.png t035.200.png; do
    psnr=$(compare -metric PSNR "$dir/llvmpipe/$name" "$dir/softpipe/$name" null: 2>&1 || true)
    echo "$name: softpipe against llvmpipe $psnr dB"
    [ "$psnr" = inf ] || awk -v p="$psnr" 'BEGIN { exit !(p >= 38) }' || fail "$name: $psnr dB, under 38"
done
echo PASS
