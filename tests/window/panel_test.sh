#!/usr/bin/env bash
# The panel's large view of the glyph in a real window, under Xvfb, with xdotool's mouse: a drag
# with the left button draws a stroke, the right button erases, the wheel zooms the view (a click
# after it lands on the cell the larger cells put there).
#
#   panel_test.sh FONTEDIT DATA_FOLDER
#
# Exit status 77 (skipped, with the reason) when fontedit is not built or Xvfb or xdotool is
# missing; 0 when the view behaves; 1 otherwise.
set -u

fontedit=${1:-}
data=${2:-}

source "$(dirname "$0")/xvfb.sh"
command -v Xvfb >/dev/null || skip "Xvfb is not installed (Debian package xvfb)"
command -v xdotool >/dev/null || skip "xdotool is not installed (Debian package xdotool)"

start_xvfb -screen 0 1280x1024x24

start_editor view
keys r t
for _ in $(seq 50); do
  title=$(xdotool getwindowname "$window")
  [ "$title" = "fontedit — normal" ] && break
  sleep 0.1
done
[ "$title" = "fontedit — normal" ] || fail "view: the title is '$title'"
# The window lays the panel out when it first shows it; a slow build (the sanitizers) takes a
# moment more than the title.
sleep 1
eval "$(xdotool getwindowgeometry --shell "$window")"

# Where the window shows panel pixel (PX, PY).
at() { window_point panel "$1" "$2"; }
# The middle of cell (C, T) of the view (C from the left, T from the top) of normal.set's 10 x 20
# glyphs: the font's part is 229 wide, the view's square of 344 is 6 right of it, the glyph is
# centred in it at zoom 17.
cell() { at $((229 + 6 + 87 + 17 * $1 + 8)) $((2 + 17 * $2 + 8)); }

mouse() { xdotool "$@" || fail "xdotool could not use the mouse"; sleep 0.2; }
# The first character is the space, empty: a drag along its top row from column 0 to 4 sets five
# pixels; a right click on column 2 clears one of them.
read -r x0 y0 < <(cell 0 0)
read -r x2 y2 < <(cell 2 0)
read -r x4 y4 < <(cell 4 0)
mouse mousemove --window "$window" "$x0" "$y0" mousedown 1
mouse mousemove --window "$window" "$x2" "$y2"
mouse mousemove --window "$window" "$x4" "$y4" mouseup 1
mouse mousemove --window "$window" "$x2" "$y2" click 3
# One notch of the wheel away from the user: zoom 18, the cursor's top row at the view's top.
# Cell (9, 10) of zoom 17 lies in cell (9, 9) of zoom 18: a click there sets row 9, column 9.
read -r xz yz < <(cell 9 10)
mouse mousemove --window "$window" "$xz" "$yz" click 4
mouse click 1
keys Escape f g f a
wait_editor view
[ "$status" -eq 0 ] || fail "view: exit status $status, not 0"
# The space's rows are two bytes each from byte 7 of normal.set.
got=$(od -An -tx1 -j7 -N2 "$work/fonts/normal.set" | tr -d ' \n')
[ "$got" = "d800" ] || fail "view: the space's top row is $got, not d800 (the stroke, one pixel erased)"
got=$(od -An -tx1 -j25 -N4 "$work/fonts/normal.set" | tr -d ' \n')
[ "$got" = "00400000" ] || fail "view: rows 9 and 10 of the space are $got, not 00400000 (the click after the zoom)"

echo "the view's stroke, the right button and the wheel passed"
