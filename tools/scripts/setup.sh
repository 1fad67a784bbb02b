# Shared by ./run, ./test and bench/run: install what is missing, configure and build.
# Sourced, not run. Each stage says so on one line, so a long build is not taken for a hang.

FONTEDIT_PACKAGES=(cmake ninja-build g++ clang libclang-rt-14-dev libgtest-dev libgmock-dev
  libbenchmark-dev libpng-dev libsdl2-dev pkg-config zlib1g-dev libfreetype-dev fontconfig
  xfonts-utils libbz2-dev liblzma-dev clang-tidy)

# Parallel jobs of the builds and of ctest: JOBS from the environment, else one per core.
FONTEDIT_JOBS=${JOBS:-$(nproc)}
if ! [[ $FONTEDIT_JOBS =~ ^[1-9][0-9]*$ ]]; then
  echo "fontedit: JOBS must be a whole number of jobs, 1 or more (it is '$FONTEDIT_JOBS')" >&2
  return 2
fi

fontedit_stage() {
  echo "fontedit: $*"
}

# How long to wait for the package lock while another install holds it, in seconds.
FONTEDIT_LOCK_WAIT=${FONTEDIT_LOCK_WAIT:-1800}

# fontedit_apt ARGS...: apt-get, through sudo when not root. While another install holds the
# package lock (dpkg's, or apt's lists or archives), apt-get stops at once without doing
# anything; it is then asked again every few seconds instead of the set-up failing.
fontedit_apt() {
  local sudo=() out rc waited=0
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  while :; do
    out=$("${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get "$@" 2>&1) && return 0
    rc=$?
    if [ "$waited" -lt "$FONTEDIT_LOCK_WAIT" ] &&
       grep -qE "Could not get lock|Unable to acquire|Unable to lock" <<<"$out"; then
      if [ "$waited" -eq 0 ]; then
        fontedit_stage "waiting for the package lock: $(grep -m1 -E "lock" <<<"$out")"
      fi
      sleep 5
      waited=$((waited + 5))
      continue
    fi
    printf '%s\n' "$out" >&2
    return "$rc"
  done
}

fontedit_install() {
  local missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  fontedit_stage "installing ${missing[*]}"
  fontedit_apt update -qq || true
  fontedit_apt install -y -qq "${missing[@]}"
}

# fontedit_build DIR [cmake options...]
fontedit_build() {
  local dir=$1
  shift
  fontedit_stage "building $dir ($FONTEDIT_JOBS jobs)"
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
  ninja -C "$dir" -j "$FONTEDIT_JOBS" >/dev/null || ninja -C "$dir" -j "$FONTEDIT_JOBS"
}

# fontedit_ctest DIR [ctest options...]
fontedit_ctest() {
  local dir=$1
  shift
  fontedit_stage "testing $dir ($FONTEDIT_JOBS jobs)"
  ctest --test-dir "$dir" --output-on-failure -j "$FONTEDIT_JOBS" "$@"
}

# The web page (tools/fontedit-web): Debian's emscripten compiles it, Chromium and Firefox test
# it.
FONTEDIT_WEB_PACKAGES=(emscripten chromium)
# The test runs without Firefox, and says so; the console's fonts are the gzipped fonts it opens.
FONTEDIT_WEB_TEST_PACKAGES=(firefox-esr console-setup-linux)

# fontedit_build_web: the page into build/web/, built in build/emscripten.
fontedit_build_web() {
  # emcc's own tools look for their Node modules where Debian puts them.
  export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
  # Optimised for size: the page is fetched, and the editor is far faster than any key.
  local configure=(emcmake cmake -S . -B build/emscripten -G Ninja -DCMAKE_BUILD_TYPE=MinSizeRel
                   "-DFONTEDIT_WEB_DIR=$PWD/build/web")
  "${configure[@]}" >/dev/null 2>&1 || "${configure[@]}"
  ninja -C build/emscripten >/dev/null || ninja -C build/emscripten
}
