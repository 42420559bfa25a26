#!/usr/bin/env bash
# Takes the README's picture of the viewer: starts the real viewer on the bundled samples of
# entry 0 on a virtual X display (Xvfb) and saves its window as docs/viewer.png.
#   tools/viewer_screenshot.sh [OUTPUT.png]     (run ./run or cmake --build build first)
set -euo pipefail
cd "$(dirname "$0")/.."
output=${1:-docs/viewer.png}
viewer=build/bin/tallyscope
samples=build/samples/0-HALVEX-CX1-V2-0-0-4-SC
[ -x "$viewer" ] || { echo "viewer_screenshot: $viewer is not built (run ./run first)" >&2; exit 1; }
[ -d "$samples" ] || { echo "viewer_screenshot: $samples is missing (run ./run first)" >&2; exit 1; }

# A display number no other X server holds.
display=99
while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do
    display=$((display + 1))
done
settings=$(mktemp -d)
xvfb_pid=""
viewer_pid=""
cleanup() {
    [ -z "$viewer_pid" ] || kill "$viewer_pid" 2>/dev/null || true
    [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$settings"
}
trap cleanup EXIT

Xvfb ":$display" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 50); do
    xdpyinfo -display ":$display" >/dev/null 2>&1 && break
    sleep 0.1
done

# A settings folder of its own, so that no recent files or folders of the user show.
DISPLAY=":$display" XDG_CONFIG_HOME="$settings" LC_ALL=C.UTF-8 QT_QPA_PLATFORM=xcb \
    "$viewer" --type 0 "$samples" >/dev/null 2>&1 &
viewer_pid=$!

# The viewer's top-level window, once it is mapped; then time to load and draw the rows.
window=""
for _ in $(seq 100); do
    window=$(xwininfo -display ":$display" -root -children 2>/dev/null |
        awk '/("tallyscope" "Tallyscope")/ { print $1; exit }')
    [ -n "$window" ] && xwininfo -display ":$display" -id "$window" | grep -q "IsViewable" && break
    sleep 0.1
done
[ -n "$window" ] || { echo "viewer_screenshot: the viewer's window did not appear" >&2; exit 1; }
sleep 2

geometry=$(xwininfo -display ":$display" -id "$window" |
    awk '/Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF }
         /^ *Width/ { w = $NF } /^ *Height/ { h = $NF } END { print x, y, w, h }')
/usr/bin/python3 - ":$display" "$output" $geometry <<'EOF'
import sys
from PIL import ImageGrab

display, output, x, y, width, height = sys.argv[1], sys.argv[2], *map(int, sys.argv[3:])
ImageGrab.grab(bbox=(x, y, x + width, y + height), xdisplay=display).save(output, optimize=True)
EOF
read -r _ _ width height <<<"$geometry"
echo "viewer_screenshot: wrote $output (${width}x$height)"
