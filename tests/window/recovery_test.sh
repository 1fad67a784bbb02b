#!/usr/bin/env bash
# Recovery after a kill, in a real window under Xvfb: a pixel edited, a second and a half waited,
# fontedit killed with SIGKILL; the next start lists the copy in the panel, and a click on it
# brings the font back with the pixel, unsaved, to be saved under its own name.
#
#   recovery_test.sh FONTEDIT DATA_FOLDER
#
# Exit status 77 (skipped, with the reason) when fontedit is not built or Xvfb or xdotool is
# missing; 0 when the font comes back; 1 otherwise.
set -u

fontedit=${1:-}
data=${2:-}

source "$(dirname "$0")/xvfb.sh"
command -v Xvfb >/dev/null || skip "Xvfb is not installed (Debian package xvfb)"
command -v xdotool >/dev/null || skip "xdotool is not installed (Debian package xdotool)"

start_xvfb -screen 0 1280x1024x24
recovery="$XDG_STATE_HOME/fontedit/recovery"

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

# The next start lists it under the font (the panel of normal.set, 229 x 150, grows to 229 x 177
# for "Ikke gemt: normal.set, i dag HH:MM" in two lines, a button from (1, 153), 196 x 21); a
# click on its middle brings it back.
start_editor recover
wait_title recover "fontedit — normal"
# The window lays the panel out when it first shows it; a slow build (the sanitizers, on a busy
# machine) takes a moment more than the title.
sleep 1
eval "$(xdotool getwindowgeometry --shell "$window")"
# Where the window shows panel pixel (99, 163): the window's layout (frame.cpp, LayoutWindow)
# for the display's 720 x 516 shape and the panel shown 736 x 516 (the font's part, 229 wide,
# then the edit view and the column of tools), side by side or one over the other with 8 between.
read -r cx cy < <(python3 - "$WIDTH" "$HEIGHT" <<'PY'
import sys
W, H = int(sys.argv[1]), int(sys.argv[2])
dw, dh, pw, ph, gap = 720, 516, 736, 516, 8
def fit(sw, sh):
    if W * sh <= H * sw:
        w, h = W, max(1, (W * sh + sw // 2) // sw)
    else:
        w, h = max(1, (H * sw + sh // 2) // sh), H
    return (W - w) // 2, (H - h) // 2, w, h
wide, tall = (dw + gap + pw, max(dh, ph)), (max(dw, pw), dh + gap + ph)
fw, ft = fit(*wide), fit(*tall)
below = ft[2] * wide[0] > fw[2] * tall[0]
shape, (x, y, w, h) = (tall, ft) if below else (wide, fw)
scale = w / shape[0]
px, py = (0, dh + gap) if below else (dw + gap, 0)
print(int(x + (px + 99.5) * scale), int(y + (py + 163.5 * 1.5) * scale))
PY
)
xdotool mousemove --window "$window" "$cx" "$cy" click 1 || fail "xdotool could not click"
wait_title recover "fontedit — normal •"
keys f g f a
wait_editor recover
[ "$status" -eq 0 ] || fail "recover: exit status $status, not 0"
cmp -s "$work/fonts/normal.set" "$work/copy.set" || fail "recover: normal.set is not the copy"
ls "$recovery"/*.set >/dev/null 2>&1 && fail "recover: a copy is left after the save"

echo "the copy left by a kill came back with its pixel"
