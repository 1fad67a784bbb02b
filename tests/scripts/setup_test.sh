#!/usr/bin/env bash
# setup_test.sh SETUP: sources SETUP with apt-get, dpkg-query, sudo and sleep replaced by
# scripts that log their calls; every package counts as missing.
set -uo pipefail
setup=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
bin=$scratch/bin
mkdir -p "$bin"
fail=0
check() {  # check WHAT CONDITION...
  local what=$1
  shift
  if ! "$@"; then
    echo "FAILED: $what"
    fail=1
  fi
}

# apt-get: "update" succeeds; "install" fails while $scratch/locked-for counts down from the
# number written there (as apt-get does while another install holds the lock), then succeeds;
# a package named "absent" is an ordinary failure.
cat >"$bin/apt-get" <<STUB
#!/usr/bin/env bash
echo "\$*" >>"$scratch/calls"
case " \$* " in
  *" update "*) exit 0 ;;
  *" absent "*) echo "E: Unable to locate package absent"; exit 100 ;;
esac
n=\$(cat "$scratch/locked-for")
if [ "\$n" -gt 0 ]; then
  echo \$((n - 1)) >"$scratch/locked-for"
  echo "E: Could not get lock /var/lib/dpkg/lock-frontend. It is held by process 42 (apt-get)"
  exit 100
fi
exit 0
STUB
printf '#!/bin/sh\nexit 1\n' >"$bin/dpkg-query"
printf '#!/bin/sh\nexec "$@"\n' >"$bin/sudo"
printf '#!/bin/sh\nexit 0\n' >"$bin/sleep"
chmod +x "$bin"/*

# install PACKAGES...: fontedit_install in a fresh shell; its output in $scratch/out.
install() {
  : >"$scratch/calls"
  PATH="$bin:$PATH" bash -c 'source "$1"; shift; fontedit_install "$@"' _ "$setup" "$@" \
    >"$scratch/out" 2>&1
}
installs() { grep -c "^install " "$scratch/calls"; }
said() { grep -q "$1" "$scratch/out"; }

# Given another install that holds the lock for two tries, the set-up says so once, waits and
# installs.
echo 2 >"$scratch/locked-for"
install cmake
check "an install behind the lock succeeds" test $? -eq 0
check "it is tried until the lock is free" test "$(installs)" -eq 3
check "the stage is named" said "fontedit: installing cmake"
check "the wait is named once" test "$(grep -c "waiting for the package lock" "$scratch/out")" -eq 1

# A failure of another kind is not tried again, and its message is shown.
echo 0 >"$scratch/locked-for"
install absent
check "an ordinary failure fails" test $? -ne 0
check "an ordinary failure is not tried again" test "$(installs)" -eq 1
check "its message is shown" said "Unable to locate package absent"

# A lock that is never given up is waited for FONTEDIT_LOCK_WAIT seconds, then reported.
echo 1000 >"$scratch/locked-for"
FONTEDIT_LOCK_WAIT=10 install cmake
check "a lock held for good fails in the end" test $? -ne 0
check "after the time allowed" test "$(installs)" -eq 3
check "naming the lock" said "Could not get lock"

# JOBS sets the jobs of the builds and of ctest; anything but a number of jobs is refused.
jobs_of() { JOBS=$1 bash -c 'source "$1" && echo "$FONTEDIT_JOBS"' _ "$setup" 2>&1; }
check "JOBS=3 gives 3 jobs" test "$(jobs_of 3)" = 3
check "no JOBS gives one a core" test "$(env -u JOBS bash -c 'source "$1" && echo "$FONTEDIT_JOBS"' _ "$setup")" = "$(nproc)"
for bad in 0 abc -2 "4 5"; do
  check "JOBS='$bad' is refused" bash -c '! out=$(JOBS=$1 bash -c "source \"\$2\"" _ "$1" "$2" 2>&1) &&
    grep -q "JOBS must be" <<<"$out"' _ "$bad" "$setup"
done

exit $fail
