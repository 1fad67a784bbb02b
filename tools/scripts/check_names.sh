#!/usr/bin/env bash
# Checks the tree's one naming rule (.clang-tidy; docs/architecture.md, "Names") on every source
# file in the compile database of the build folder given. Exits non-zero on any name that breaks
# it. The include tests of tests/layers/ are left out: they are meant not to compile.
set -euo pipefail
build=${1:?usage: check_names.sh BUILD_FOLDER}
cd "$(dirname "$0")/../.."
root=$(pwd)
tidy=$(command -v run-clang-tidy-14 || command -v run-clang-tidy || true)
if [ -z "$tidy" ]; then
  echo "check_names: run-clang-tidy is not installed (Debian's clang-tidy)" >&2
  exit 1
fi
folders='(app|menu|console|graphics|fontlib|runtime|formats|tools|tests|bench|fuzz)'
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if ! "$tidy" -quiet -j "${JOBS:-$(nproc)}" -p "$build" -header-filter="^$root/$folders/" \
    "^$root/(?!tests/layers/)$folders/" >"$log" 2>&1; then
  grep -E 'error:|warning:' "$log" | sed -E 's/\x1b\[[0-9;]*m//g' | sort -u >&2 || cat "$log" >&2
  echo "check_names: names that break the rule (docs/architecture.md, \"Names\")" >&2
  exit 1
fi
