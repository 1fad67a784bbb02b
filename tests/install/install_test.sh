#!/usr/bin/env bash
# install_test.sh CMAKE BUILD_DIR DATA_DIR
#
# Installs the build into a scratch prefix and checks what lands where; then, in scratch
# folders, that --init copies the two bundled fonts and overwrites none, names one that does
# not load, and with --replace puts it back keeping the old as NAME.bak; and that a program
# stopped by a missing or broken bundled font says on standard error which file and which
# command.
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
  # A font of the user's own that loads is kept (here the system font as normal.set).
  cp "$data/8x8font.SET" "$dir/normal.set"
  rm "$dir/8x8font.SET"
  (cd "$dir" && "$@" --init >out.txt 2>err.txt) || fail "$name --init again: status $?"
  cmp -s "$data/8x8font.SET" "$dir/normal.set" || fail "$name --init overwrote normal.set"
  cmp -s "$data/8x8font.SET" "$dir/8x8font.SET" || fail "$name --init did not copy 8x8font.SET again"
  grep -q "normal.set.*kept" "$dir/out.txt" || fail "$name --init does not say normal.set was kept"

  # Fonts that do not load (a damaged normal.set, a font not of the system font's shape as
  # 8x8font.SET) are named and left as they are; --init --replace keeps them as NAME.bak and
  # puts the bundled ones back, but never over a NAME.bak already there.
  echo "mine" >"$dir/normal.set"
  cp "$data/normal.set" "$dir/8x8font.SET"
  (cd "$dir" && "$@" --init >out.txt 2>err.txt)
  local status=$?
  [ "$status" -eq 1 ] || fail "$name --init over fonts that do not load: status $status, not 1"
  [ "$(cat "$dir/normal.set")" = "mine" ] || fail "$name --init changed a normal.set that does not load"
  cmp -s "$data/normal.set" "$dir/8x8font.SET" || fail "$name --init changed an 8x8font.SET that does not load"
  for f in 8x8font.SET normal.set; do
    grep -q "$f is here but does not load (.*'.*--init --replace' keeps it as $f.bak" "$dir/err.txt" ||
      fail "$name --init does not name $f, which does not load: $(cat "$dir/err.txt")"
  done
  (cd "$dir" && "$@" --init --replace >out.txt 2>err.txt) || fail "$name --init --replace: status $?"
  for f in 8x8font.SET normal.set; do
    cmp -s "$data/$f" "$dir/$f" || fail "$name --init --replace did not put $f back"
    grep -q "$f did not load (.*); kept as $f.bak" "$dir/out.txt" ||
      fail "$name --init --replace does not say what became of $f: $(cat "$dir/out.txt")"
  done
  [ "$(cat "$dir/normal.set.bak")" = "mine" ] || fail "$name --init --replace did not keep normal.set as .bak"
  cmp -s "$data/normal.set" "$dir/8x8font.SET.bak" || fail "$name --init --replace did not keep 8x8font.SET as .bak"
  [ -s "$dir/err.txt" ] && fail "$name --init --replace writes to standard error: $(cat "$dir/err.txt")"
  echo "mine again" >"$dir/normal.set"
  (cd "$dir" && "$@" --init --replace >out.txt 2>err.txt)
  status=$?
  [ "$status" -eq 1 ] || fail "$name --init --replace over a .bak: status $status, not 1"
  [ "$(cat "$dir/normal.set")" = "mine again" ] || fail "$name --init --replace replaced normal.set with its .bak taken"
  [ "$(cat "$dir/normal.set.bak")" = "mine" ] || fail "$name --init --replace overwrote normal.set.bak"
  grep -q "normal.set.bak is here already" "$dir/err.txt" ||
    fail "$name --init --replace does not say normal.set.bak is in the way: $(cat "$dir/err.txt")"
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

# A font in 8x8font.SET's place that is not a system font (what a converter once wrote there)
# stops every start; the hint names the file and --init --replace.
dir="$scratch/hint-broken"
mkdir -p "$dir" && cp "$data/normal.set" "$dir/8x8font.SET" && cp "$data/normal.set" "$dir/"
(cd "$dir" && "$prefix/bin/fontedit-headless" >out.txt 2>err.txt)
status=$?
[ "$status" -eq 1 ] || fail "with a 10 x 20 8x8font.SET: status $status, not 1"
grep -q "Systemfonten findes ikke" "$dir/out.txt" || fail "with a 10 x 20 8x8font.SET: no library message"
[ "$(wc -l <"$dir/err.txt")" -eq 1 ] || fail "with a 10 x 20 8x8font.SET: not one line on standard error"
grep -q "8x8font.SET is in this folder but cannot be loaded; 'fontedit-headless --init --replace'" "$dir/err.txt" ||
  fail "with a 10 x 20 8x8font.SET: the hint is $(cat "$dir/err.txt")"

# A folder with both fonts: no hint, even when the program stops on a library error for
# another cause (a start-up font too large for the heap).
dir="$scratch/no-hint"
mkdir -p "$dir" && cp "$data/8x8font.SET" "$data/normal.set" "$dir/"
(cd "$dir" && "$prefix/bin/fontedit-headless" --heap 2000 >out.txt 2>err.txt)
[ -s "$dir/err.txt" ] && fail "a hint with both fonts present: $(cat "$dir/err.txt")"

[ "$failures" -eq 0 ] && echo "install and --init passed"
[ "$failures" -eq 0 ]
