"""The Pillow side of bench/compare: loads a BDF as a Pillow bitmap font and answers each line
"N" on standard input with the seconds per glyph of N ImageDraw.text calls of the text given,
on a 1-bit image of the display's size."""
import os
import sys
import tempfile
import time

from PIL import BdfFontFile, Image, ImageDraw, ImageFont


def main():
    bdf, text = sys.argv[1], sys.argv[2]
    with tempfile.TemporaryDirectory() as tmp:
        with open(bdf, "rb") as f:
            BdfFontFile.BdfFontFile(f).save(os.path.join(tmp, "font"))
        font = ImageFont.load(os.path.join(tmp, "font.pil"))
    image = Image.new("1", (720, 344), 0)
    draw = ImageDraw.Draw(image)
    print("ready", flush=True)
    for line in sys.stdin:
        calls = int(line)
        start = time.perf_counter()
        for _ in range(calls):
            draw.text((3, 50), text, font=font, fill=1)
        elapsed = time.perf_counter() - start
        print(f"{elapsed / (calls * len(text)):.12g}", flush=True)


main()
