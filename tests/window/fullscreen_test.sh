#!/usr/bin/env bash
# fontedit's picture fits its window after every change of the window's size, under Xvfb with no
# window manager (where SDL's own full screen would change nothing but its idea of the size):
# F11 makes the window cover the screen, F11 again gives it back its place and size, and a resize
# from outside is followed. The picture is read from the X server's own framebuffer.
#
#   fullscreen_test.sh FONTEDIT DATA_FOLDER
#
# Exit status 77 (skipped, with the reason) when fontedit is not built or Xvfb, xdotool,
# xwininfo or python3 is missing; 0 when the picture fits every time; 1 otherwise.
set -u

fontedit=${1:-}
data=${2:-}

source "$(dirname "$0")/xvfb.sh"
for tool in Xvfb xdotool xwininfo python3; do
  command -v $tool >/dev/null || skip "$tool is not installed"
done

mkdir "$work/fb"
start_xvfb -screen 0 1024x768x24 -fbdir "$work/fb"
start_editor editor

# The window's place and size on the screen: "x y w h".
geometry() {
  xwininfo -id "$window" |
    awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
         /Width:/ {w=$NF} /Height:/ {h=$NF} END {print x, y, w, h}'
}

# picture_fits WHAT: the lit part of the window (the display's picture and the panel of the
# whole font beside it; the bars around them are black) touches two opposite sides of the
# window and is centred between the other two, and the display in its top-left corner has the
# display's proportions: 720 x 344 pixels, each shown 1.5 times taller than wide.
picture_fits() {
  local g
  g=$(geometry)
  python3 - "$work/fb/Xvfb_screen0" $g "$1" <<'PY' || fail "$1"
import struct, sys
path, x, y, w, h, what = sys.argv[1], *map(int, sys.argv[2:6]), sys.argv[6]
d = open(path, 'rb').read()
head = struct.unpack('>25I', d[:100])
start, bytes_per_line, colours = head[0], head[12], head[19]
start += colours * 12
def lit(px, py):
    o = start + py * bytes_per_line + px * 4
    return max(d[o:o + 3]) > 0
def row_lit(py):
    o = start + py * bytes_per_line + x * 4
    row = d[o:o + 4 * w]
    on = [i for i in range(w) if row[4 * i] or row[4 * i + 1] or row[4 * i + 2]]
    return (on[0], on[-1]) if on else None
spans = [(j, s) for j in range(h) for s in [row_lit(y + j)] if s]
if not spans:
    sys.exit(f"{what}: nothing shown in the window {w} x {h}")
top, bottom = spans[0][0], spans[-1][0]
left, right = min(s[0] for _, s in spans), max(s[1] for _, s in spans)
def run(points):
    n = 0
    for p in points:
        if not lit(*p):
            break
        n += 1
    return n
# The display: from the top-left corner of the lit part, up to the first dark pixel.
pw = run([(x + left + i, y + top + 2) for i in range(w - left)])
ph = run([(x + left + 2, y + top + j) for j in range(h - top)])
margins = (left, w - 1 - right, top, h - 1 - bottom)
aspect = pw / max(1, ph)
want = 720 / (344 * 1.5)
problems = []
if min(margins) < 0 or not (margins[0] <= 1 and margins[1] <= 1 or margins[2] <= 1 and margins[3] <= 1):
    problems.append("touches no two opposite sides")
if abs(margins[0] - margins[1]) > 1 or abs(margins[2] - margins[3]) > 1:
    problems.append("is not centred")
if abs(aspect / want - 1) > 0.01:
    problems.append(f"has a display of proportions {aspect:.3f}, not {want:.3f}")
if problems:
    sys.exit(f"{what}: the picture {right - left + 1} x {bottom - top + 1} (display {pw} x {ph}, " +
             f"margins {margins}) in the window {w} x {h} " + ", ".join(problems))
PY
}

# wait_geometry WANT: waits (at most 5 s) for the window to be at WANT ("x y w h"; "-" for any
# part), then a moment for the frame after it.
wait_geometry() {
  local got
  for _ in $(seq 50); do
    got=$(geometry)
    python3 -c 'import sys; g, w = sys.argv[1].split(), sys.argv[2].split()
sys.exit(0 if all(b == "-" or a == b for a, b in zip(g, w)) else 1)' "$got" "$1" && break
    sleep 0.1
  done
  sleep 0.5
  got=$(geometry)
  python3 -c 'import sys; g, w = sys.argv[1].split(), sys.argv[2].split()
sys.exit(0 if all(b == "-" or a == b for a, b in zip(g, w)) else 1)' "$got" "$1" ||
    fail "the window is at $got, not $1"
}

sleep 1
picture_fits "at start"
before=$(geometry)

xdotool key F11 || fail "xdotool could not type"
wait_geometry "0 0 1024 768"
picture_fits "after F11"

xdotool key F11 || fail "xdotool could not type"
wait_geometry "$before"
picture_fits "after F11 again"

xdotool windowsize "$window" 600 300 || fail "xdotool could not resize the window"
wait_geometry "- - 600 300"
picture_fits "after a resize to 600 x 300"

echo "the picture fitted the window at start, in and out of full screen and after a resize"
