#!/usr/bin/env bash
# install_test.sh CMAKE BUILD_DIR DATA_DIR
#
# Installs the build into a scratch prefix and checks what lands where; then, in scratch
# folders, that --init copies the two bundled fonts and overwrites none, and that a program
# stopped by a missing bundled font says on standard error which file and which command.
set -u
cmake=$1
build=$2
data=$3

failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
prefix=$scratch/prefix

"$cmake" --install "$build" --prefix "$prefix" >"$scratch/install.log" 2>&1 ||
  { cat "$scratch/install.log"; fail "cmake --install"; }
programs="fontedit-headless fontedit-font"
[ -e "$build/tools/fontedit/fontedit" ] && programs="fontedit $programs"
for p in $programs; do
  [ -x "$prefix/bin/$p" ] || fail "$p is not installed in PREFIX/bin"
done
for f in 8x8font.SET normal.set; do
  cmp -s "$data/$f" "$prefix/share/fontedit/$f" || fail "$f is not installed in PREFIX/share/fontedit"
done

# check_init NAME COMMAND...: --init in an empty folder, then again over a changed font.
check_init() {
  local name=$1 dir="$scratch/init-$1"
  shift
  mkdir -p "$dir"
  (cd "$dir" && "$@" --init >out.txt 2>err.txt) || fail "$name --init: status $?"
  for f in 8x8font.SET normal.set; do
    cmp -s "$data/$f" "$dir/$f" || fail "$name --init did not copy $f"
    grep -q "$f" "$dir/out.txt" || fail "$name --init does not say what became of $f"
  done
  [ -s "$dir/err.txt" ] && fail "$name --init writes to standard error: $(cat "$dir/err.txt")"
  echo "mine" >"$dir/normal.set"
  rm "$dir/8x8font.SET"
  (cd "$dir" && "$@" --init >out.txt 2>err.txt) || fail "$name --init again: status $?"
  [ "$(cat "$dir/normal.set")" = "mine" ] || fail "$name --init overwrote normal.set"
  cmp -s "$data/8x8font.SET" "$dir/8x8font.SET" || fail "$name --init did not copy 8x8font.SET again"
  grep -q "normal.set.*kept" "$dir/out.txt" || fail "$name --init does not say normal.set was kept"
}
check_init installed-headless "$prefix/bin/fontedit-headless"
check_init built-headless "$build/tools/fontedit-headless/fontedit-headless"
if [ -x "$prefix/bin/fontedit" ]; then
  # --init needs no display.
  check_init installed-window env -u DISPLAY -u WAYLAND_DISPLAY "$prefix/bin/fontedit"
fi

# check_hint MISSING EXPECTED_LIBRARY_MESSAGE: the installed headless program in a folder
# without MISSING stops with the library's message on standard output and one line on standard
# error naming MISSING and the command.
check_hint() {
  local missing=$1 message=$2 dir="$scratch/hint-$1"
  mkdir -p "$dir"
  for f in 8x8font.SET normal.set; do
    [ "$f" = "$missing" ] || cp "$data/$f" "$dir/"
  done
  (cd "$dir" && "$prefix/bin/fontedit-headless" >out.txt 2>err.txt)
  local status=$?
  [ "$status" -eq 1 ] || fail "without $missing: status $status, not 1"
  grep -q "$message" "$dir/out.txt" || fail "without $missing: no library message"
  [ "$(wc -l <"$dir/err.txt")" -eq 1 ] || fail "without $missing: not one line on standard error"
  grep -q "$missing.*'fontedit-headless --init'" "$dir/err.txt" ||
    fail "without $missing: the hint is $(cat "$dir/err.txt")"
}
check_hint 8x8font.SET "Systemfonten findes ikke"
check_hint normal.set "Fonten findes ikke"

# A folder with both fonts: no hint, even when the program stops on a library error for
# another cause (a start-up font too large for the heap).
dir="$scratch/no-hint"
mkdir -p "$dir" && cp "$data/8x8font.SET" "$data/normal.set" "$dir/"
(cd "$dir" && "$prefix/bin/fontedit-headless" --heap 2000 >out.txt 2>err.txt)
[ -s "$dir/err.txt" ] && fail "a hint with both fonts present: $(cat "$dir/err.txt")"

[ "$failures" -eq 0 ] && echo "install and --init passed"
[ "$failures" -eq 0 ]
