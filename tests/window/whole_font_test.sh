#!/usr/bin/env bash
# A font opened whole in a real window under Xvfb: `fontedit fix.bdf` shows its first page, the
# title names the font and the page, and a pixel edited marks it unsaved; after a kill the whole
# font's recovery copy is left (recovery_test.sh brings one back), and the font's file is as it
# was.
#
#   whole_font_test.sh FONTEDIT DATA_FOLDER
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
recovery="$XDG_STATE_HOME/fontedit/recovery"

# A BDF of two pages: A and B, and the Cyrillic A.
{
  printf 'STARTFONT 2.1\nCOMMENT kept\nFONTBOUNDINGBOX 8 8 0 -1\nSTARTPROPERTIES 2\n'
  printf 'CHARSET_REGISTRY "ISO10646"\nCHARSET_ENCODING "1"\nENDPROPERTIES\nCHARS 3\n'
  for cp in 65 66 1040; do
    printf 'STARTCHAR c%d\nENCODING %d\nDWIDTH 8 0\nBBX 8 8 0 -1\nBITMAP\n' "$cp" "$cp"
    printf '18\n24\n42\n7E\n42\n42\n00\n00\nENDCHAR\n'
  done
  printf 'ENDFONT\n'
} >"$work/fonts/fix.bdf"
cp "$work/fonts/fix.bdf" "$work/source.bdf"

start_editor whole fix.bdf
wait_title open "fontedit — fix.bdf, U+0000"
# The pixel under the character editor's first cursor, in A; then nothing for 1.5 s.
keys r t Return
wait_title edit "fontedit — fix.bdf, U+0000 •"
sleep 1.5
kill -9 "$editor_pid"
wait "$editor_pid" 2>/dev/null
editor_pid=""
copies=("$recovery"/*.whole)
[ "${#copies[@]}" -eq 1 ] && [ -f "${copies[0]}" ] || fail "edit: not one copy in $recovery"
ls "$recovery"/*.set >/dev/null 2>&1 && fail "edit: the page has a copy of its own"
grep -q "^font: fix.bdf$" "${copies[0]%.whole}.txt" || fail "edit: the copy's record does not name the font"
cmp -s "$work/fonts/fix.bdf" "$work/source.bdf" || fail "the font's file changed without a write-back"
echo "fontedit opened fix.bdf whole, marked the edit and kept the whole font's copy"
