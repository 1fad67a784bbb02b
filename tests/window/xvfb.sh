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

# wait_title NAME TITLE: until the editor's window has that title (5 s at most).
wait_title() {
  for _ in $(seq 50); do
    [ "$(xdotool getwindowname "$window")" = "$2" ] && return
    sleep 0.1
  done
  fail "$1: the title is '$(xdotool getwindowname "$window")', not '$2'"
}
