# Shared by ./run, ./test and bench/run: install what is missing, configure and build.
# Sourced, not run.

FONTEDIT_PACKAGES=(cmake ninja-build g++ clang libclang-rt-14-dev libgtest-dev libgmock-dev
  libbenchmark-dev libpng-dev libsdl2-dev pkg-config zlib1g-dev libfreetype-dev fontconfig
  xfonts-utils)

fontedit_install() {
  local missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq || true
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
}

# fontedit_build DIR [cmake options...]
fontedit_build() {
  local dir=$1
  shift
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
  ninja -C "$dir" >/dev/null || ninja -C "$dir"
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
