#!/usr/bin/env bash
# Recovery after a kill, in a real window under Xvfb: a pixel edited, a second and a half waited,
# fontedit killed with SIGKILL; the next start lists the copy in the panel, and a click on it
# brings the font back with the pixel, unsaved, to be saved under its own name. Then the same for
# a font opened whole with edits on two pages: its one copy brought back in the window, a pixel
# more edited, fontedit killed; the next start brings the whole font back with every page's
# edits, and once written back the file holds them all.
#
#   recovery_test.sh FONTEDIT DATA_FOLDER [FONTEDIT_HEADLESS]
#
# Exit status 77 (skipped, with the reason) when fontedit is not built or Xvfb or xdotool is
# missing; 0 when the font comes back; 1 otherwise. Without fontedit-headless the whole font's
# part is left out.
set -u

fontedit=${1:-}
data=${2:-}
headless=${3:-}

source "$(dirname "$0")/xvfb.sh"
command -v Xvfb >/dev/null || skip "Xvfb is not installed (Debian package xvfb)"
command -v xdotool >/dev/null || skip "xdotool is not installed (Debian package xdotool)"

start_xvfb -screen 0 1280x1024x24
recovery="$XDG_STATE_HOME/fontedit/recovery"

# Clicks the panel's first recovery copy, where the window shows panel pixel (99, 163). The
# start-up font is normal.set, whose font part of the panel, 229 x 150, grows to 229 x 177 for
# "Ikke gemt: FONT, i dag HH:MM" in two lines, a button from (1, 153).
click_first_copy() {
  # The window lays the panel out when it first shows it; a slow build (the sanitizers, on a busy
  # machine) takes a moment more than the title.
  sleep 1
  eval "$(xdotool getwindowgeometry --shell "$window")"
  read -r cx cy < <(window_point panel 99 163)
  xdotool mousemove --window "$window" "$cx" "$cy" click 1 || fail "xdotool could not click"
}

# The pixel under the character editor's first cursor, in the space; then nothing for 1.5 s.
start_editor edit
keys r t Return
wait_title edit "fontedit — normal •"
sleep 1.5
kill -9 "$editor_pid"
wait "$editor_pid" 2>/dev/null
editor_pid=""
copies=("$recovery"/*.set)
[ "${#copies[@]}" -eq 1 ] && [ -f "${copies[0]}" ] || fail "edit: not one copy in $recovery"
cp "${copies[0]}" "$work/copy.set"
cmp -s "$work/copy.set" "$data/normal.set" && fail "edit: the copy is the font as it was"

# The next start lists it under the font; a click on it brings it back.
start_editor recover
wait_title recover "fontedit — normal"
click_first_copy
wait_title recover "fontedit — normal •"
keys f g f a
wait_editor recover
[ "$status" -eq 0 ] || fail "recover: exit status $status, not 0"
cmp -s "$work/fonts/normal.set" "$work/copy.set" || fail "recover: normal.set is not the copy"
ls "$recovery"/*.set >/dev/null 2>&1 && fail "recover: a copy is left after the save"

echo "the copy left by a kill came back with its pixel"

[ -n "$headless" ] && [ -x "$headless" ] || {
  echo "fontedit-headless is not built: the whole font's copy is not tried"
  exit 0
}
headless=$(realpath "$headless")

# A BDF of two pages: A and B, and the Cyrillic A on U+0400's.
{
  printf 'STARTFONT 2.1\nCOMMENT kept\nFONTBOUNDINGBOX 8 8 0 -1\nSTARTPROPERTIES 2\n'
  printf 'CHARSET_REGISTRY "ISO10646"\nCHARSET_ENCODING "1"\nENDPROPERTIES\nCHARS 3\n'
  for cp in 65 66 1040; do
    printf 'STARTCHAR c%d\nENCODING %d\nDWIDTH 8 0\nBBX 8 8 0 -1\nBITMAP\n' "$cp" "$cp"
    printf '18\n24\n42\n7E\n42\n42\n00\n00\nENDCHAR\n'
  done
  printf 'ENDFONT\n'
} >"$work/source.bdf"
# What the edits written back make of it: a pixel in A, two in the Cyrillic A.
mkdir "$work/expected"
cp "$work/source.bdf" "$work/expected/fix.bdf"
cp "$data/8x8font.SET" "$data/normal.set" "$work/expected/"
printf 'rt<Enter><Esc><page 400>rt<Enter><Right><Enter><Esc><button write-back>fa' >"$work/all.keys"
(cd "$work/expected" && "$headless" --open fix.bdf "$work/all.keys" >"$work/expected.out" 2>&1) ||
  fail "whole: fontedit-headless could not write the expected font back"
cmp -s "$work/expected/fix.bdf" "$work/source.bdf" && fail "whole: the edits changed nothing"

# Two pages edited in a session that keeps their one copy (the headless runner's script ends).
cp "$work/source.bdf" "$work/fonts/fix.bdf"
printf 'rt<Enter><Esc><page 400>rt<Enter><Esc>' >"$work/two.keys"
(cd "$work/fonts" && "$headless" --recovery "$recovery" --open fix.bdf "$work/two.keys" \
  >"$work/two.out" 2>&1)
wholes=("$recovery"/*.whole)
[ "${#wholes[@]}" -eq 1 ] && [ -f "${wholes[0]}" ] || fail "whole: not one copy of the whole font"

# In the window: the copy brought back at the page it was left on, a pixel more, then a kill.
start_editor whole
wait_title whole "fontedit — normal"
click_first_copy
wait_title whole "fontedit — fix.bdf, U+0400 •"
keys r t Right Return Escape
sleep 1.5
kill -9 "$editor_pid"
wait "$editor_pid" 2>/dev/null
editor_pid=""
wholes=("$recovery"/*.whole)
[ "${#wholes[@]}" -eq 1 ] && [ -f "${wholes[0]}" ] || fail "whole: not one copy after the kill"
ls "$recovery"/*.set >/dev/null 2>&1 && fail "whole: a page has a copy of its own"
cmp -s "$work/fonts/fix.bdf" "$work/source.bdf" || fail "whole: fix.bdf changed without a write-back"

# The next start brings the whole font back; it ends with Afslut (the copy kept), and the copy
# written back gives every page's edits.
start_editor again
wait_title again "fontedit — normal"
click_first_copy
wait_title again "fontedit — fix.bdf, U+0400 •"
keys f a
wait_editor again
[ "$status" -eq 0 ] || fail "again: exit status $status, not 0"
printf '<button recover-1><button write-back>fa' >"$work/back.keys"
(cd "$work/fonts" && "$headless" --recovery "$recovery" "$work/back.keys" >"$work/back.out" 2>&1) ||
  fail "again: the copy was not written back"
cmp -s "$work/fonts/fix.bdf" "$work/expected/fix.bdf" ||
  fail "again: fix.bdf written back is not the font with every page's edits"
ls "$recovery"/*.whole >/dev/null 2>&1 && fail "again: a copy is left after the write-back"

echo "the whole font's copy left by a kill came back with the edits of both pages"
