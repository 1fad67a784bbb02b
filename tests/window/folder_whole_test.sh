#!/usr/bin/env bash
# The folder's other fonts in a real window under Xvfb: started on normal.set, fontedit lists
# fix.bdf under "Åbnes hele:" in the panel; a click on it opens it whole (the title names the font
# and its page), and "Afslut" ends the run with the font's file as it was.
#
#   folder_whole_test.sh FONTEDIT DATA_FOLDER
#
# Exit status 77 (skipped, with the reason) when fontedit is not built or Xvfb or xdotool is
# missing; 0 when all holds; 1 otherwise.
set -u

fontedit=${1:-}
data=${2:-}

source "$(dirname "$0")/xvfb.sh"
command -v Xvfb >/dev/null || skip "Xvfb is not installed (Debian package xvfb)"
command -v xdotool >/dev/null || skip "xdotool is not installed (Debian package xdotool)"

start_xvfb -screen 0 1280x1024x24

# A BDF of one glyph, the Cyrillic A.
{
  printf 'STARTFONT 2.1\nFONTBOUNDINGBOX 8 8 0 -1\nSTARTPROPERTIES 2\n'
  printf 'CHARSET_REGISTRY "ISO10646"\nCHARSET_ENCODING "1"\nENDPROPERTIES\nCHARS 1\n'
  printf 'STARTCHAR c1040\nENCODING 1040\nDWIDTH 8 0\nBBX 8 8 0 -1\nBITMAP\n'
  printf '18\n24\n42\n7E\n42\n42\n00\n00\nENDCHAR\nENDFONT\n'
} >"$work/fonts/fix.bdf"
cp "$work/fonts/fix.bdf" "$work/source.bdf"

start_editor list
wait_title list "fontedit — normal"
# The window lays the panel out when it first shows it; a slow build takes a moment more.
sleep 1
eval "$(xdotool getwindowgeometry --shell "$window")"
# Where the window shows panel pixel (31, 210), the middle of the button whole-1: the panel of
# normal.set is 229 x 150, and under it "Fonte i mappen:", 8x8font.SET, normal.set,
# "Åbnes hele:" and fix.bdf, 13 pixels a line from 153.
read -r cx cy < <(window_point panel 31 210)
xdotool mousemove --window "$window" "$cx" "$cy" click 1 || fail "xdotool could not click"
wait_title open "fontedit — fix.bdf, U+0400"
keys f a
wait_editor open
[ "$status" -eq 0 ] || fail "open: exit status $status, not 0"
cmp -s "$work/fonts/fix.bdf" "$work/source.bdf" || fail "the font's file changed"
ls "$work/fonts"/*.set | grep -q fix && fail "a .set was made of the font"

echo "fontedit listed fix.bdf in the panel and a click opened it whole"
