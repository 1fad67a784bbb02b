#!/usr/bin/env bash
# Makes the README's pictures with fontedit-headless: docs/screenshots/*.png.
# Usage: tools/scripts/screenshots.sh BUILD_DIR
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
runner="$(cd "$1" && pwd)/tools/fontedit-headless/fontedit-headless"
out="$top/docs/screenshots"
mkdir -p "$out"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cp "$top/data/8x8font.SET" "$top/data/normal.set" "$scratch/"
cd "$scratch"
"$runner" --keys "<shot $out/startup.png>f<shot $out/pulldown.png><Esc>ff<shot $out/newfont.png><Esc>rt<F1>]<Left><Left><shot $out/editor.png><Esc>pu<shot $out/sample.png><Esc>fa"
# The window's picture in the character editor: the display, the whole font, the large view of
# the glyph with its cursor, the tools and the keys that work. The run ends with the script, by
# Ctrl-Break (status 255), when --window-screen is written.
"$runner" --keys "ttA<Enter>rt<Left><Left><Up>" --window-screen "$out/panel.png" >/dev/null || true
echo "written to $out"
