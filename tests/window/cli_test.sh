#!/usr/bin/env bash
# fontedit's command line, and its answer when there is no display: no X server needed.
#
#   cli_test.sh FONTEDIT
set -u
fontedit=${1:-}
if [ -z "$fontedit" ] || [ ! -x "$fontedit" ]; then
  echo "SKIPPED: fontedit is not built"
  exit 77
fi

failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}
out=$(mktemp)
err=$(mktemp)
rec=$(mktemp -d)
trap 'rm -rf "$out" "$err" "$rec"' EXIT

# run EXPECTED_STATUS ARGS...: runs fontedit without a display.
run() {
  local want=$1
  shift
  env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER "$fontedit" "$@" >"$out" 2>"$err"
  local got=$?
  [ "$got" -eq "$want" ] || fail "fontedit $*: status $got, not $want"
}
lines() { wc -l <"$1" | tr -d ' '; }

run 0 --help
for word in F11 F12 fontedit-headless 8x8font.SET normal.set; do
  grep -q -- "$word" "$out" || fail "--help does not mention $word"
done
[ -s "$err" ] && fail "--help writes to standard error"

run 0 --version
grep -q '^fontedit ' "$out" || fail "--version does not name fontedit"

for args in "--bogus" "a.bdf b.bdf" "--help extra"; do
  # shellcheck disable=SC2086  # the words are separate arguments
  run 2 $args
  [ "$(lines "$err")" -eq 1 ] || fail "fontedit $args: not one line on standard error"
done

# One font to open whole: read before the window opens, so one that cannot be read says why.
run 1 "$rec/missing.bdf"
[ "$(lines "$err")" -eq 1 ] || fail "a missing font: not one line on standard error"
grep -q "missing.bdf" "$err" || fail "a missing font: the message does not name it"

run 1
[ "$(lines "$err")" -eq 1 ] || fail "no display: not one line on standard error"
grep -q "fontedit-headless" "$err" || fail "no display: the message does not name fontedit-headless"
[ -s "$out" ] && fail "no display: something on standard output"

# --recover lists the copies of the recovery folder with their records (here one a killed run
# left), and ends; by default the folder is under XDG_STATE_HOME.
printf 'x' >"$rec/20260101-120000-1-1.set"
printf 'font: normal.set\nmappe: /home/bruger/fonte\ntid: 2026-01-01 12:00:00\ngrund: x\nbeholdt: nej\nsession: 20260101-120000-1\nsekunder: 1767268800\n' \
  >"$rec/20260101-120000-1-1.txt"
run 0 --recovery "$rec" --recover
grep -qxF "$rec/20260101-120000-1-1.set" "$out" || fail "--recover does not name the copy"
grep -qxF "  mappe: /home/bruger/fonte" "$out" || fail "--recover does not show the record"
# A copy of a font opened whole names the font's file too.
printf 'x' >"$rec/20260101-120000-1-2.whole"
printf 'font: fix.bdf\nmappe: /home/bruger/fonte\nkilde: /home/bruger/fonte/fix.bdf\ntid: 2026-01-01 12:00:01\ngrund: x\nbeholdt: nej\nsession: 20260101-120000-1\nsekunder: 1767268801\n' \
  >"$rec/20260101-120000-1-2.txt"
run 0 --recovery "$rec" --recover
grep -qxF "$rec/20260101-120000-1-2.whole" "$out" || fail "--recover does not name the whole font's copy"
grep -qxF "  kilde: /home/bruger/fonte/fix.bdf (hele fonten)" "$out" ||
  fail "--recover does not name the whole font's file"
XDG_STATE_HOME="$rec/state" run 0 --recover
grep -qxF "Ingen kopier i $rec/state/fontedit/recovery" "$out" || fail "--recover: $(cat "$out")"
run 2 --recovery

[ "$failures" -eq 0 ] && echo "fontedit command line passed"
[ "$failures" -eq 0 ]
