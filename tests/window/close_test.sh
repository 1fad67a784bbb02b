#!/usr/bin/env bash
# The question before the window closes, in a real window under Xvfb: the window is closed as a
# window manager's close button closes it (WM_DELETE_WINDOW), and the buttons of the native
# message box are clicked with xdotool. Without a change the editor ends at once; with one,
# "Annullér" goes back to the editor, "Luk uden at gemme" ends without saving, "Gem" saves and
# ends.
#
#   close_test.sh FONTEDIT DATA_FOLDER
#
# Exit status 77 (skipped, with the reason) when fontedit is not built or Xvfb, xdotool or a
# Python with PIL is missing; 0 when every case behaves; 1 otherwise.
set -u

fontedit=${1:-}
data=${2:-}
here=$(dirname "$0")

source "$here/xvfb.sh"
command -v Xvfb >/dev/null || skip "Xvfb is not installed (Debian package xvfb)"
command -v xdotool >/dev/null || skip "xdotool is not installed (Debian package xdotool)"
command -v xwininfo >/dev/null || skip "xwininfo is not installed (Debian package x11-utils)"
py=""
for p in python3 /usr/bin/python3; do
  "$p" -c 'import PIL.ImageGrab' 2>/dev/null && { py=$p; break; }
done
[ -n "$py" ] || skip "no Python with PIL to find the message box's buttons (Debian package python3-pil)"
helper() { "$py" "$here/close_window.py" "$@"; }

start_xvfb -screen 0 1280x1024x24

# A toggle in the first character, so the font has an unsaved change.
change() {
  keys r t Return
  wait_title "$1" "fontedit — normal •"
}

# ask NAME: closes the window and waits for the message box; its geometry in box_*.
ask() {
  xdotool mousemove 0 0
  helper close "$window" || fail "$1: the window could not be asked to close"
  box=""
  for _ in $(seq 100); do
    # The message box is the window titled "fontedit" alone (this xdotool's search by name
    # finds nothing where no window manager runs, so the tree is read).
    box=$(xwininfo -root -tree | awk '$2 == "\"fontedit\":" { print $1; exit }')
    [ -n "$box" ] && break
    sleep 0.1
  done
  [ -n "$box" ] || fail "$1: no question appeared"
  sleep 0.3  # drawn
  eval "$(xdotool getwindowgeometry --shell "$box" | sed 's/^/box_/')"
}

# answer NAME RANK: clicks the button whose label is the RANK-th widest ("Luk uden at gemme",
# "Annullér", "Gem").
answer() {
  local xy
  xy=$(helper button "$box_X" "$box_Y" "$box_WIDTH" "$box_HEIGHT" "$2") ||
    fail "$1: the message box's buttons were not found"
  read -r bx by <<<"$xy"
  xdotool mousemove "$bx" "$by" click 1 || fail "$1: xdotool could not click"
}

original=$(od -An -tx1 "$work/fonts/normal.set" 2>/dev/null)
# Byte 27 holds the toggled pixel of the first character: row 10 from the top, column 5.
toggled() { [ "$(od -An -tx1 -j27 -N1 "$work/fonts/normal.set" | tr -d ' \n')" = "08" ]; }
restore() { cp "$data/normal.set" "$work/fonts/normal.set"; }

# Nothing changed: closing ends the editor as "Afslut" does.
start_editor unchanged
wait_title unchanged "fontedit — normal"
helper close "$window" || fail "unchanged: the window could not be asked to close"
wait_editor unchanged
[ "$status" -eq 0 ] || fail "unchanged: exit status $status, not 0"

# "Annullér": back in the editor, which then saves with Gem font and ends with Afslut.
start_editor cancel
change cancel
ask cancel
answer cancel 1
sleep 0.5
kill -0 "$editor_pid" 2>/dev/null || fail "cancel: the editor ended"
xdotool windowfocus --sync "$window" || fail "cancel: the window did not take the keyboard"
keys Escape f g f a
wait_editor cancel
[ "$status" -eq 0 ] || fail "cancel: exit status $status, not 0"
toggled || fail "cancel: the change was not saved by Gem font after going back"
restore

# "Luk uden at gemme": ends with status 0, the file as it was.
start_editor discard
change discard
ask discard
answer discard 0
wait_editor discard
[ "$status" -eq 0 ] || fail "discard: exit status $status, not 0"
[ "$(od -An -tx1 "$work/fonts/normal.set")" = "$original" ] || fail "discard: normal.set changed"

# "Gem": saves and ends.
start_editor save
change save
ask save
answer save 2
wait_editor save
[ "$status" -eq 0 ] || fail "save: exit status $status, not 0"
toggled || fail "save: the change was not saved"

for f in "$work"/*.out; do
  grep -q "Kørselsfejl" "$f" && fail "$(basename "$f" .out): a run-time error line"
done
echo "closing without changes, and the question's Annullér, Luk uden at gemme and Gem passed"
