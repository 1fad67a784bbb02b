#!/usr/bin/env python3
"""hostile_inputs.py TOOL FOLDER: peak resident memory and time of `TOOL info FILE` on generated
hostile inputs, most of them small gzipped files that unpack to their format's cap.

Each file is read in a process of its own; its peak resident set comes from wait4(). A line per
file: the file, its size on disk, the peak in MB, the seconds, and the first words of what the
tool said. The last line says whether every peak stayed within 128 MB (the status is 1 if not).
"""
import gzip
import os
import struct
import subprocess
import sys
import time

MIB = 1 << 20
LIMIT_MB = 128


def psf2(glyphs, height, entry):
    head = b"\x72\xb5\x4a\x86" + struct.pack("<7I", 0, 32, 1, glyphs, height, height, 8)
    return head + bytes(glyphs * height) + (entry + b"\xff") * glyphs


def bdf(body):
    return b"STARTFONT 2.1\nFONT x\nSIZE 8 75 75\nFONTBOUNDINGBOX 1 1 0 0\nCHARS 1\n" + body


def inputs():
    """Each file's name, and a function making its content (made one at a time)."""
    cap = 32 * MIB - 4096  # the text formats' cap, less room for a header
    bdf_glyph = b"STARTCHAR a\nENCODING 65\nBBX 1 1 0 0\nBITMAP\n80\nENDCHAR\n"
    yaff_glyph = b"u+0041:\n    @@@@@@@@@@@@@@@@\n"
    hex_glyph = b"0041:" + b"00" * 16 + b"\n"
    printable = bytes(range(0x20, 0x7F))
    return [
        ("psf-one-glyph.psf.gz", lambda: psf2(1, 8, b"A" * (40 * MIB - 100))),
        ("psf-many-glyphs.psf.gz", lambda: psf2(150000, 1, printable)),
        ("bdf-long-line.bdf.gz", lambda: b"STARTFONT 2.1\nCOMMENT " + b"x" * cap + b"\n"),
        ("bdf-blank-lines.bdf.gz", lambda: b"STARTFONT 2.1\n" + b"\n" * cap),
        ("bdf-glyphs.bdf.gz", lambda: bdf(bdf_glyph * (cap // len(bdf_glyph)))),
        ("yaff-long-line.yaff.gz", lambda: b"x" * cap),
        ("yaff-blank-lines.yaff.gz", lambda: b"\n" * cap),
        ("yaff-glyphs.yaff.gz", lambda: yaff_glyph * 1000000),
        ("hex-long-line.hex.gz", lambda: b"0041:" + b"0" * cap + b"\n"),
        ("hex-glyphs.hex.gz", lambda: hex_glyph * (cap // len(hex_glyph))),
        ("txt-blank-lines.txt.gz", lambda: b"\n" * (4 * MIB - 100)),
        ("bdf-past-cap.bdf.gz", lambda: b"STARTFONT 2.1\n" + b"\n" * (64 * MIB)),
    ]


def measure(tool, path):
    start = time.monotonic()
    p = subprocess.Popen([tool, "info", path], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    err = p.stderr.read().decode("utf-8", "replace")
    _, _, usage = os.wait4(p.pid, 0)
    p.returncode = 0
    return usage.ru_maxrss / 1024, time.monotonic() - start, err


def make(folder):
    os.makedirs(folder, exist_ok=True)
    for name, content in inputs():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(gzip.compress(content(), 6) if name.endswith(".gz") else content())


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--make":
        return make(sys.argv[2])
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    tool, folder = sys.argv[1], sys.argv[2]
    # The files are made by a process of their own: a child forked from this one counts the
    # pages it was forked with, and the contents take hundreds of MB here.
    subprocess.run([sys.executable, __file__, "--make", folder], check=True)
    worst = 0.0
    for name, _ in inputs():
        path = os.path.join(folder, name)
        peak_mb, seconds, err = measure(tool, path)
        worst = max(worst, peak_mb)
        said = err.strip().split(": ", 2)[-1][:60] if err.strip() else "read"
        print(f"{name:26} {os.path.getsize(path) / 1024:7.0f} KB  peak {peak_mb:6.1f} MB  "
              f"{seconds:5.2f} s  {said}")
    ok = worst <= LIMIT_MB
    print(f"worst peak {worst:.1f} MB: {'within' if ok else 'PAST'} {LIMIT_MB} MB")
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
