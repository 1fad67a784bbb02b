#!/usr/bin/env bash
# fontedit in a real window, under Xvfb: a short session typed with xdotool that makes and saves
# a font, a second run ended with Ctrl+Break, and a third that reads the window's title and
# sets a pixel with a click on the grid.
#
#   window_test.sh FONTEDIT DATA_FOLDER
#
# Exit status 77 (skipped, with the reason) when fontedit is not built or Xvfb or xdotool is
# missing; 0 when both runs behave; 1 otherwise.
set -u

fontedit=${1:-}
data=${2:-}

source "$(dirname "$0")/xvfb.sh"
command -v Xvfb >/dev/null || skip "Xvfb is not installed (Debian package xvfb)"
command -v xdotool >/dev/null || skip "xdotool is not installed (Debian package xdotool)"

start_xvfb -screen 0 1280x1024x24

# Session: Filer > ny Font, the form filled in for an 8 x 8 font "test" of codes 65..66 and
# confirmed on OK; rediger Tegn toggles the pixel under the cursor (column 4, row 4 from the
# bottom); Gem font; Afslut.
start_editor session
keys f f ctrl+y
xdotool type --delay 40 test
keys Return ctrl+y 8 Return ctrl+y 8 Return ctrl+y 6 5 Return ctrl+y 6 6 Return Return
keys r t Return Escape
keys f g
keys f a
wait_editor session
[ "$status" -eq 0 ] || fail "session: exit status $status, not 0"
[ -f "$work/fonts/test.set" ] || fail "session: no test.set saved"
size=$(stat -c %s "$work/fonts/test.set")
[ "$size" -eq 128 ] || fail "session: test.set has $size bytes, not one record of 128"
# Header: size 23, last - first 1, first 65, width 8, height 8, 8 bytes a glyph; then 'A' with
# its one pixel (row 5 from the top, column 4: 0x10) and an empty 'B'.
got=$(od -An -tx1 -N23 "$work/fonts/test.set" | tr -d ' \n')
want=1700014108080800000000100000000000000000000000
[ "$got" = "$want" ] || fail "session: test.set begins $got, not $want"

# Ctrl+Break ends the editor with 255 and the exit handler's line. The keys wait for the title
# the running editor sets: a press that reaches a window still starting may be lost.
start_editor break
wait_title break "fontedit — normal"
keys ctrl+Pause
wait_editor break
[ "$status" -eq 255 ] || fail "break: exit status $status, not 255"
grep -qF "Kørselsfejl ved ZEB-graf (se s. 467):255" "$work/break.out" ||
  fail "break: no run-time error line on standard output"

# The title names the font; a click on grid cell (1, 1) of the first character (the space)
# sets its bottom-left pixel and marks the title as unsaved; Gem font and Afslut.
start_editor click
keys r t
for _ in $(seq 50); do
  title=$(xdotool getwindowname "$window")
  [ "$title" = "fontedit — normal" ] && break
  sleep 0.1
done
[ "$title" = "fontedit — normal" ] || fail "click: the title is '$title'"
eval "$(xdotool getwindowgeometry --shell "$window")"
# Where the window shows display pixel (13, 336), the middle of that cell.
read -r cx cy < <(window_point display 13 336)
xdotool mousemove --window "$window" "$cx" "$cy" click 1 || fail "xdotool could not click"
for _ in $(seq 50); do
  title=$(xdotool getwindowname "$window")
  [ "$title" != "fontedit — normal" ] && break
  sleep 0.1
done
[ "$title" = "fontedit — normal •" ] || fail "click: after the click the title is '$title'"
keys Escape f g f a
wait_editor click
[ "$status" -eq 0 ] || fail "click: exit status $status, not 0"
got=$(od -An -tx1 -j45 -N1 "$work/fonts/normal.set" | tr -d ' \n')
[ "$got" = "80" ] || fail "click: byte 45 of normal.set is $got, not 80 (the clicked pixel)"

echo "window session, Ctrl+Break and the click on the grid passed"
