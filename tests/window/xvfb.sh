# Shared by the window tests: a scratch folder, an X server of its own, fontedit started in it.
# Sourced after `fontedit` and `data` are set; the test checks its own tools before sourcing.
#
#   skip REASON           exit status 77 (skipped) with the reason
#   fail WHAT             exit status 1, with the programs' output
#   start_xvfb [ARGS...]  Xvfb on a free display (ARGS go to Xvfb); DISPLAY exported
#   start_editor NAME [ARGS...]
#                         fontedit in $work/fonts (ARGS on its command line), output in
#                         $work/NAME.out and .err; its window in $window, with the keyboard
#   wait_editor NAME      waits (at most 60 s) for fontedit to end; its exit status in $status
#   keys KEY...           xdotool types the keys into the focused window

skip() {
  echo "SKIPPED: $*"
  exit 77
}
if [ -z "$fontedit" ] || [ ! -x "$fontedit" ]; then
  skip "fontedit is not built (it needs the editor and SDL2)"
fi
fontedit=$(realpath "$fontedit")

work=$(mktemp -d)
xvfb_pid=""
editor_pid=""
cleanup() {
  [ -n "$editor_pid" ] && kill "$editor_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAILED: $*"
  for f in "$work"/*.out "$work"/*.err; do
    [ -s "$f" ] && { echo "--- $(basename "$f")"; cat "$f"; }
  done
  exit 1
}

start_xvfb() {
  # It writes the display's number when it is ready.
  Xvfb -displayfd 3 -nolisten tcp "$@" 3>"$work/display" 2>"$work/xvfb.err" &
  xvfb_pid=$!
  for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    sleep 0.1
  done
  [ -s "$work/display" ] || fail "Xvfb did not start"
  DISPLAY=":$(head -n1 "$work/display")"
  export DISPLAY
  unset WAYLAND_DISPLAY SDL_VIDEODRIVER
  # In the sanitizer build: SDL loads the X and GL libraries at run time and unloads them at its
  # end, so what they keep cannot be told from the program's own leaks (the headless tests check
  # those).
  export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

  # Recovery copies go to the scratch folder, never to the user's own state folder.
  XDG_STATE_HOME="$work/state"
  export XDG_STATE_HOME
  mkdir -p "$work/fonts"
  cp "$data/8x8font.SET" "$data/normal.set" "$work/fonts/" || fail "no fonts in $data"
}

start_editor() {
  (cd "$work/fonts" && exec "$fontedit" "${@:2}" >"$work/$1.out" 2>"$work/$1.err") &
  editor_pid=$!
  window=$(timeout 30 xdotool search --sync --onlyvisible --pid "$editor_pid" 2>/dev/null | head -n1)
  [ -n "$window" ] || fail "$1: no window appeared"
  xdotool windowfocus --sync "$window" || fail "$1: the window did not take the keyboard"
}

wait_editor() {
  for _ in $(seq 600); do
    kill -0 "$editor_pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$editor_pid" 2>/dev/null && fail "$1: fontedit did not end"
  wait "$editor_pid"
  status=$?
  editor_pid=""
}

keys() { xdotool key --delay 40 "$@" || fail "xdotool could not type"; }

# window_point AREA X Y: where the window shows pixel (X, Y) of the display (AREA "display") or
# of the panel (AREA "panel"), for the window's size in WIDTH and HEIGHT (eval the output of
# xdotool getwindowgeometry --shell first): the window's layout (frame.cpp, LayoutWindow) for
# the display's 720 x 516 shape and the panel shown 736 x 516, side by side or one over the other
# with 8 between; both show their 344 rows 1.5 times as tall.
window_point() {
  python3 - "$WIDTH" "$HEIGHT" "$@" <<'PY'
import sys
W, H = int(sys.argv[1]), int(sys.argv[2])
area, px, py = sys.argv[3], int(sys.argv[4]), int(sys.argv[5])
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
ox, oy = (0, 0) if area == "display" else (0, dh + gap) if below else (dw + gap, 0)
print(int(x + (ox + px + 0.5) * scale), int(y + (oy + (py + 0.5) * 1.5) * scale))
PY
}

# wait_title NAME TITLE: until the editor's window has that title (5 s at most).
wait_title() {
  for _ in $(seq 50); do
    [ "$(xdotool getwindowname "$window")" = "$2" ] && return
    sleep 0.1
  done
  fail "$1: the title is '$(xdotool getwindowname "$window")', not '$2'"
}
