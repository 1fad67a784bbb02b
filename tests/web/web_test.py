#!/usr/bin/env python3
"""The editor's web page in headless Chromium, against fontedit-headless.

Serves the page's static folder on 127.0.0.1 as `./run --web` does (tools/fontedit-web/serve.py:
compressed answers, a bounded pool of threads for idle connections), types the key script of
one editing run (load a font, edit a pixel, save) into the page through the DevTools protocol,
and compares the canvas pixel for pixel with fontedit-headless's screen after the same script,
and the saved font byte for byte with the headless run's file. The layout at a phone's width
(tapped) and three screens' widths. Then fonts opened through the page's file picker (a .set
copied, a BDF and a gzipped console font converted, byte for byte as fontedit-font converts
them; fonts too large or not the system font refused, in Danish) and loaded, a reload that
finds the saved font in the browser's storage, and a reload with the server stopped, where the
service worker starts the page; a font deleted and the bundled fonts put back. No English word
of the README's tables is on the page. The editing run, a reload and the Danish letters again
in headless Firefox, where it is installed.

    web_test.py --web DIR --tools BUILD-DIR --data DATA-DIR --bdf FILE [--readme FILE]
                [--chromium PATH] [--firefox PATH] [--figures]

BUILD-DIR is a desktop build holding tools/fontedit-headless and tools/fontedit-font.

--figures measures instead of testing: the bytes a first and a second visit take, the start-up
time, and key to frame over 240 keys (bench/web_run uses it; --tools and the rest are unused).
"""

import argparse
import base64
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "../../tools/fontedit-web"))
import browsers  # noqa: E402
import serve  # noqa: E402

# One editing run: the name field kept as it is and the font loaded again, a pixel toggled one
# to the right of the middle, back to the menu, the font saved.
EDIT_SCRIPT = "fn<Enter>hrt<Right><Enter><Esc>fg"
# The BDF font the picker brought, chosen by name ("normal" replaced) and loaded.
LOAD_OPENED_SCRIPT = "fn<End><BS><BS><BS><BS><BS><BS>%s<Enter>h"

# The Danish letters typed straight into the sample text, and the sample shown.
DANISH_SCRIPT = "pn<End> æøå ÆØÅ<Enter>pu"

# The pointer: grid cells clicked in the character editor and the first click undone with
# Ctrl-Z, back to the menus, a glyph of the panel clicked (the window picture's pixels: the
# panel starts at x 720).
# Then the panel's first tool, "Spejl vandret", clicked where the menus wait (its button at the
# top of the column right of the glyph's large view: x 720 + 229 + 6 + 344 + 6 + 75).
POINTER_SCRIPT = "rt<click 50 280><click 30 300><C-Z><Esc><click 770 68><click 1380 6>"

# After the reload: the sample closed, the first kept copy clicked in the panel (its button under
# the font's part, 150 rows for normal.set, from y 153), and the font it brings back saved.
RECOVER_CLICK = "<Esc><click 819 163>"

# Key-script names (docs/keyscript.md) to the browser's key, code and Windows key code.
NAMED_KEYS = {
    "enter": ("Enter", "Enter", 13), "esc": ("Escape", "Escape", 27), "tab": ("Tab", "Tab", 9),
    "bs": ("Backspace", "Backspace", 8), "up": ("ArrowUp", "ArrowUp", 38),
    "down": ("ArrowDown", "ArrowDown", 40), "left": ("ArrowLeft", "ArrowLeft", 37),
    "right": ("ArrowRight", "ArrowRight", 39), "home": ("Home", "Home", 36),
    "end": ("End", "End", 35), "pgup": ("PageUp", "PageUp", 33),
    "pgdn": ("PageDown", "PageDown", 34), "ins": ("Insert", "Insert", 45),
    "del": ("Delete", "Delete", 46),
}
NAMED_KEYS.update({"f%d" % n: ("F%d" % n, "F%d" % n, 111 + n) for n in range(1, 11)})
CODES_OF_CHARS = {c: "Key" + c.upper() for c in "abcdefghijklmnopqrstuvwxyz"}
CODES_OF_CHARS.update({c: "Digit" + c for c in "0123456789"})
CODES_OF_CHARS.update({" ": "Space", "æ": "Semicolon", "ø": "Quote", "å": "BracketLeft",
                       "+": "Minus", "-": "Slash"})


def key_events(script):
    """The keydowns of a key script: (key, code, virtual key code, text, Ctrl held); a pointer
    event is ("pointer", kind, x, y, None)."""
    i = 0
    while i < len(script):
        c = script[i]
        if c == "<" and ">" in script[i:]:
            end = script.index(">", i)
            name = script[i + 1:end].lower()
            i = end + 1
            words = name.split()
            if len(words) == 3 and words[0] in ("click", "press", "move", "release"):
                x, y = int(words[1]), int(words[2])
                kinds = ["press", "release"] if words[0] == "click" else [words[0]]
                for kind in kinds:
                    yield "pointer", kind, x, y, None
            elif name in NAMED_KEYS:
                key, code, vk = NAMED_KEYS[name]
                yield key, code, vk, "\r" if name == "enter" else "", False
            elif name == "break":  # Ctrl+Pause, as the keyboard sends Ctrl+Break
                yield "Pause", "Pause", 19, "", True
            elif len(name) == 3 and name.startswith("c-") and name[2].isalpha():
                letter = name[2]
                yield letter, "Key" + letter.upper(), ord(letter.upper()), "", True
            else:
                raise ValueError("key script: <%s> has no browser key here" % name)
            continue
        i += 1
        code = CODES_OF_CHARS.get(c.lower(), "")
        vk = ord(c.upper()) if c.isascii() and c.isalnum() else 0
        yield c, code, vk, c, False


class Page:
    def __init__(self, browser, url):
        self.b = browser
        self.url = url

    def open(self):
        self.b.navigate(self.url)
        self.wait_ready()

    def reload(self, ignore_cache=True):
        # The user leaves the page anyway: the browser's question before leaving a page with
        # unsaved changes would hold the reload.
        self.b.evaluate("typeof askBeforeLeaving === 'function' && "
                        "window.removeEventListener('beforeunload', askBeforeLeaving)")
        if ignore_cache:
            self.b.reload()
        else:
            self.b.reload(ignore_cache=False)
        self.wait_ready()

    def wait_ready(self):
        self.b.wait_for("window.fonteditStats !== undefined && fonteditStats.readyMs !== null",
                        "the page's first picture")
        self.settle()

    def type(self, script, touch=False):
        """Types the script; with touch, the pointer is a finger."""
        keys = []
        for event in key_events(script):
            if event[0] != "pointer":
                keys.append(event)
                continue
            self.b.press(keys)
            keys = []
            _, kind, x, y, _ = event
            (self.b.touch if touch else self.b.mouse)(kind, *self.page_point(x, y))
        self.b.press(keys)
        self.settle()

    def status(self):
        return self.b.evaluate("document.getElementById('status').textContent")

    def open_files(self, paths, answer="set"):
        """Chooses files with the picker and waits until the page has dealt with them; where it
        asks whether a font is opened whole or put into the folder as a .set, `answer` ("whole"
        or "set") is clicked."""
        picked = self.b.evaluate("fonteditStats.picked")
        self.choose_files(paths)
        self.answer_until("fonteditStats.picked > %d && !fonteditStats.syncing" % picked, answer,
                          "the chosen files to be dealt with")

    def answer_until(self, done, answer, what, timeout=60):
        """Clicks the status line's `answer` whenever it asks, until `done` holds."""
        deadline = time.time() + timeout
        while not self.b.evaluate(done):
            if time.time() > deadline:
                raise TimeoutError("waited in vain for %s; the page says: %s" % (what,
                                                                                self.status()))
            self.b.evaluate("document.querySelector('#status button[data-choice=%s]')?.click()"
                            % answer)
            time.sleep(0.05)

    def click_panel_button(self, name):
        """Clicks the middle of the panel's button `name`, where the page shows it."""
        at = self.b.evaluate("callProgram(Module._fontedit_panel_button, ['%s'])" % name)
        if at < 0:
            raise RuntimeError("the panel shows no button %s" % name)
        self.type("<click %d %d>" % (720 + at // 65536, at % 65536))

    def page_point(self, x, y):
        """The page's CSS point at the middle of a window picture's pixel (display, then panel
        from x 720), as fontedit-headless counts them."""
        return self.b.evaluate("""(() => {
            const x = %d, y = %d;
            const display = document.getElementById('screen');
            const panel = document.getElementById('panel');
            const [c, px, py, w, h] = x < 720 ? [display, x, y, 720, 344]
                                              : [panel, x - 720, y, panel.width, panel.height];
            const r = c.getBoundingClientRect();
            return [r.left + (px + 0.5) * r.width / w, r.top + (py + 0.5) * r.height / h];
        })()""" % (x, y))

    def panel_grey(self):
        """The panel's canvas: its size and its grey bytes."""
        w, h, data = self.b.evaluate("""(() => {
            const c = document.getElementById('panel');
            if (c.hidden) return [0, 0, ''];
            const px = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
            let s = '';
            for (let i = 0; i < px.length; i += 4) s += String.fromCharCode(px[i]);
            return [c.width, c.height, btoa(s)];
        })()""")
        return w, h, base64.b64decode(data)

    def settle(self):
        """Waits until the program has taken every key and waits for more (or has ended), and
        the folder is in the browser's storage."""
        self.b.wait_for("fonteditStats.idleAfterKeys === fonteditStats.keys && "
                        "!fonteditStats.syncing && "
                        "(fonteditStats.waiting || fonteditStats.ended !== null)",
                        "the program to wait for a key with its folder stored")

    def display_bits(self):
        """The canvas as rows of 0 and 1 characters, a lit pixel 1, and its size."""
        w, h, data = self.b.evaluate("""(() => {
            const c = document.getElementById('screen');
            const px = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
            let bits = '';
            for (let i = 0; i < px.length; i += 4) bits += px[i] >= 128 ? '1' : '0';
            return [c.width, c.height, bits];
        })()""")
        return w, h, data

    def file(self, name):
        data = self.b.evaluate("""(() => {
            const bytes = FS.readFile('/fonts/%s');
            let s = '';
            for (const b of bytes) s += String.fromCharCode(b);
            return btoa(s);
        })()""" % name)
        return base64.b64decode(data)

    def listed(self):
        return self.b.evaluate("Array.from(document.querySelectorAll('#files a'))"
                               ".map(a => a.download)")

    def choose_files(self, paths):
        self.b.choose_files("#font-file", paths)


def read_grey_png(path):
    """An 8-bit grey PNG (as fontedit-headless writes them): width, height, rows of bytes."""
    with open(path, "rb") as f:
        data = f.read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", path
    at, idat, w, h = 8, b"", 0, 0
    while at < len(data):
        n = int.from_bytes(data[at:at + 4], "big")
        kind, body = data[at + 4:at + 8], data[at + 8:at + 8 + n]
        if kind == b"IHDR":
            w, h = int.from_bytes(body[0:4], "big"), int.from_bytes(body[4:8], "big")
            assert body[8:10] == b"\x08\x00" and body[12] == 0, path + ": not 8-bit grey"
        elif kind == b"IDAT":
            idat += body
        at += 12 + n
    raw = zlib.decompress(idat)
    rows, prev = [], bytearray(w)
    for y in range(h):
        f, line = raw[y * (w + 1)], bytearray(raw[y * (w + 1) + 1:(y + 1) * (w + 1)])
        for x in range(w):
            a = line[x - 1] if x else 0
            b, c = prev[x], prev[x - 1] if x else 0
            if f == 1:
                line[x] = (line[x] + a) & 0xFF
            elif f == 2:
                line[x] = (line[x] + b) & 0xFF
            elif f == 3:
                line[x] = (line[x] + (a + b) // 2) & 0xFF
            elif f == 4:
                pa, pb, pc = abs(b - c), abs(a - c), abs(a + b - 2 * c)
                line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 0xFF
        rows.append(bytes(line))
        prev = line
    return w, h, rows


def panel_problem(page_panel, window_png, display_width=720, font_rows=150):
    """How the page's panel differs from the panel in fontedit-headless's window picture, in the
    font's part (`font_rows` rows: the status line under it tells the time of the last save, and
    the page keeps recovery copies where the headless run keeps none)."""
    w, h, grey = page_panel
    pw, ph, rows = read_grey_png(window_png)
    if w != pw - display_width or h < font_rows or ph < font_rows:
        return "panel %dx%d, the window picture's %dx%d" % (w, h, pw - display_width, ph)
    for y in range(font_rows):
        if grey[y * w:(y + 1) * w] != rows[y][display_width:]:
            return "the panel differs in row %d" % y
    return ""


def read_pbm(path):
    with open(path, "rb") as f:
        data = f.read()
    parts = data.split(maxsplit=3)
    assert parts[0] == b"P4", path
    w, h, raster = int(parts[1]), int(parts[2]), parts[3]
    row_bytes = (w + 7) // 8
    bits = []
    for y in range(h):
        row = raster[y * row_bytes:(y + 1) * row_bytes]
        bits.append("".join("1" if row[x // 8] >> (7 - x % 8) & 1 else "0" for x in range(w)))
    return w, h, "".join(bits)


def headless_run(tool, folder, script, screen, window_screen=None):
    """fontedit-headless in `folder`, its display written to `screen` when the script ends (and
    the window's picture, the display with the panel, to `window_screen`)."""
    extra = ["--window-screen", window_screen] if window_screen else []
    run = subprocess.run([tool, "--keys", script, "--screen", screen] + extra, cwd=folder,
                         capture_output=True, text=True, timeout=60)
    if run.returncode not in (0, 255):
        raise RuntimeError("fontedit-headless: status %d\n%s%s" % (run.returncode, run.stdout,
                                                                   run.stderr))


def fresh_folder(parent, name, data):
    folder = os.path.join(parent, name)
    os.mkdir(folder)
    for f in ("8x8font.SET", "normal.set"):
        shutil.copy(os.path.join(data, f), folder)
    return folder


def differences(a, b):
    """Where two displays differ, for the failure message."""
    aw, ah, abits = a
    bw, bh, bbits = b
    if (aw, ah) != (bw, bh):
        return "sizes differ: %dx%d against %dx%d" % (aw, ah, bw, bh)
    wrong = [i for i in range(len(abits)) if abits[i] != bbits[i]]
    if not wrong:
        return ""
    first = wrong[0]
    return "%d pixels differ, the first at x %d, y %d" % (len(wrong), first % aw, first // aw)


class Results:
    def __init__(self):
        self.passed = 0
        self.failed = 0

    def check(self, name, problem):
        if problem:
            self.failed += 1
            print("FAIL  %s: %s" % (name, problem))
        else:
            self.passed += 1
            print("ok    %s" % name)


# The window sizes the page is laid out for (CSS pixels), the first a phone's, touched; where
# the pictures are shown by whole pixels (the panel with the glyph's large view beside the font
# is 736 pixels wide: beside the display at one scale from a column of 1464 on, 1920 wide).
SIZES = [(390, 844, True, False), (800, 600, False, False), (1366, 768, False, False),
         (1920, 1080, False, True)]
WIDE_PX = 1100  # from this width on the help is beside the pictures (page.css)
# A click on a cell of the character editor's grid, in display pixels.
CELL_SCRIPT = "rt<click 50 280>"
# A stroke of a finger over the grid's cells.
STROKE_SCRIPT = "rt<press 40 280><move 60 280><move 80 300><release 80 300>"
# A console font as the system has it, gzipped; console-setup-linux installs it.
CONSOLE_FONT = "/usr/share/consolefonts/Lat15-Fixed16.psf.gz"
# Key names, written as on the keys, which the page's Danish help names too.
KEY_NAMES = {"enter", "esc", "pgup", "pgdn", "home", "end", "ctrl", "space", "del", "ins",
             "backspace", "tab"}
# Words that are Danish as well as English.
SHARED_WORDS = {"under", "font", "pixel", "menu", "menus", "form", "start", "end", "editor"}


def layout_problem(page, width, height):
    """Whether the pictures lie wholly in the window, the help clear of them, beside them on a
    wide window and below them on a narrow one, the display at its shape."""
    m = page.b.evaluate("""(() => {
        const box = (e) => { const r = e.getBoundingClientRect();
                             return [r.left, r.top, r.right, r.bottom]; };
        const panel = document.getElementById('panel');
        return { screen: box(document.getElementById('screen')),
                 panel: panel.hidden ? null : box(panel),
                 help: box(document.querySelector('aside')),
                 w: innerWidth, h: innerHeight,
                 scrollW: document.documentElement.scrollWidth };
    })()""")
    slack = 0.5
    pictures = [("the display", m["screen"])] + ([("the panel", m["panel"])] if m["panel"] else [])
    for what, (left, top, right, bottom) in pictures:
        if left < -slack or top < -slack or right > m["w"] + slack or bottom > m["h"] + slack:
            return "%s at %s lies outside the window of %dx%d" % (what, [round(v) for v in
                                                                   (left, top, right, bottom)],
                                                           m["w"], m["h"])
        hl, ht, hr, hb = m["help"]
        if left < hr and hl < right and top < hb and ht < bottom:
            return "the help overlaps %s" % what
    hl, ht, _, _ = m["help"]
    if width >= WIDE_PX and hl < max(r[2] for _, r in pictures) - slack:
        return "the help is not beside the pictures"
    if width < WIDE_PX and ht < max(r[3] for _, r in pictures) - slack:
        return "the help is not below the pictures"
    if m["scrollW"] > m["w"]:
        return "the page is %d pixels wide in a window of %d" % (m["scrollW"], m["w"])
    left, top, right, bottom = m["screen"]
    if abs((right - left) / (bottom - top) - 720 / 516) > 0.01:
        return "the display is %.0fx%.0f, not of the monitor's shape" % (right - left, bottom - top)
    return ""


def sizes_problem(page, clicked, stroked, sizes=SIZES):
    """At each window size: the layout, and a click on a grid cell (a finger's stroke over the
    grid on the phone)."""
    try:
        for width, height, touch, whole in sizes:
            page.b.viewport(width, height, touch)
            page.reload()
            problem = layout_problem(page, width, height)
            if not problem and whole and not page.b.evaluate("fonteditStats.layout.whole"):
                problem = "not shown by whole pixels: %s" % page.b.evaluate(
                    "JSON.stringify(fonteditStats.layout)")
            if not problem:
                page.type(STROKE_SCRIPT if touch else CELL_SCRIPT, touch=touch)
                problem = differences(page.display_bits(), stroked if touch else clicked)
            if problem:
                return "%dx%d: %s" % (width, height, problem)
        return ""
    finally:
        page.b.reset_viewport()
        page.reload()  # the program afresh, the font as it was


def english_words(readme):
    """The English words of the README's tables: their last column's words, less the names of
    the program's menus and keys (the first columns, and what stands in quotes)."""
    import re
    names, words = set(), set()
    for line in open(readme, encoding="utf-8"):
        if not line.startswith("|") or set(line.strip()) <= set("|- "):
            continue
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        for cell in cells[:-1]:
            names |= set(re.findall(r"[a-zæøå]+", cell.lower()))
        last = cells[-1]
        for quoted in re.findall(r'"([^"]*)"', last):
            names |= set(re.findall(r"[a-zæøå]+", quoted.lower()))
        # The form's fields (x-bits, ASCII-fra) are named as the program names them.
        last = re.sub(r'"[^"]*"|\S*\w-\w\S*', " ", last)
        words |= {w for w in re.findall(r"[a-zæøå]+", last.lower()) if len(w) >= 3}
    return words - names - KEY_NAMES - SHARED_WORDS


def page_words(page):
    """Every word the page shows or says: its text, its messages, titles and labels."""
    import re
    text = page.b.evaluate("""(() => {
        // what the page puts in for {name} is not its own word
        const words = document.getElementById('words').content.textContent
            .replace(/\\{\\w+\\}/g, ' ');
        const labels = Array.from(document.querySelectorAll('[aria-label],[title]'))
            .map((e) => (e.getAttribute('aria-label') || '') + ' ' + (e.title || ''));
        return [document.body.innerText, words, document.title, ...labels].join(' ');
    })()""")
    return set(re.findall(r"[a-zæøå]+", text.lower()))


def header_problem(url, folder):
    """The server's answers: each file pre-compressed as the browser accepts, with its type and
    caching headers, and a 304 for a copy the browser has."""
    import gzip
    import urllib.request
    plain = open(os.path.join(folder, "fontedit.wasm"), "rb").read()
    for accept, encoding in [("gzip, deflate, br", "br"), ("gzip", "gzip"), ("identity", None)]:
        request = urllib.request.Request(url + "fontedit.wasm?v=1",
                                         headers={"Accept-Encoding": accept})
        with urllib.request.urlopen(request, timeout=10) as r:
            body, h = r.read(), r.headers
        if h.get("Content-Encoding") != encoding:
            return "Accept-Encoding %s: Content-Encoding %s" % (accept, h.get("Content-Encoding"))
        if h.get("Content-Type") != "application/wasm" or h.get("Cache-Control") != "no-cache":
            return "Accept-Encoding %s: %s, %s" % (accept, h.get("Content-Type"),
                                                  h.get("Cache-Control"))
        if encoding == "gzip" and gzip.decompress(body) != plain or \
           encoding is None and body != plain or \
           encoding == "br" and len(body) >= len(plain) // 2:
            return "Accept-Encoding %s: not the program" % accept
        request.add_header("If-None-Match", h["ETag"])
        try:
            urllib.request.urlopen(request, timeout=10)
            return "no 304 for the copy the browser has"
        except urllib.error.HTTPError as e:
            if e.code != 304:
                return "status %d for the copy the browser has" % e.code
    for name, kind in [("", "text/html"), ("page.js", "text/javascript"),
                       ("manifest.webmanifest", "application/manifest+json")]:
        with urllib.request.urlopen(url + name, timeout=10) as r:
            if not r.headers.get("Content-Type", "").startswith(kind):
                return "%s is served as %s" % (name or "/", r.headers.get("Content-Type"))
    for name in ["fontedit.wasm.br", "../index.html", ".hidden"]:
        try:
            urllib.request.urlopen(url + name, timeout=10)
            return "%s is served" % name
        except urllib.error.HTTPError:
            pass
    return ""


def idle_connections_problem(folder):
    """200 connections that send nothing hold no more threads than the pool's, are closed, and
    the server answers afterwards; it listens on the loopback address only."""
    import socket
    import threading
    import urllib.request
    served = serve.Served(folder, idle_seconds=0.5)
    try:
        if served.server.server_address[0] != "127.0.0.1":
            return "listens on %s" % served.server.server_address[0]
        before = threading.active_count()
        idle = [socket.create_connection(served.server.server_address, timeout=20)
                for _ in range(200)]
        time.sleep(0.3)
        threads = threading.active_count() - before
        if threads > serve.WORKERS:
            return "%d threads for 200 idle connections" % threads
        for s in idle:
            try:
                if s.recv(1) != b"":
                    return "an idle connection got an answer"
            except socket.timeout:
                return "an idle connection is still open after 20 s"
            finally:
                s.close()
        with urllib.request.urlopen(served.url, timeout=10) as r:
            if r.status != 200:
                return "status %d after the idle connections" % r.status
        return ""
    finally:
        served.close()


def offline_problem(page, served, saved, start_pbm):
    """With the service worker installed, the server stopped: a reload starts the editor, and
    the saved font is in the folder."""
    # (a page loaded past the worker, as the test's reloads are, has none controlling it)
    deadline = time.time() + 15
    while not worker_active(page.b):
        if time.time() > deadline:
            return "no service worker keeps the page"
        time.sleep(0.05)
    errors = page.b.call("Page.getInstallabilityErrors").get("installabilityErrors", [])
    if errors:
        return "the page cannot be installed: %s" % errors
    served.close()
    page.reload(ignore_cache=False)
    if page.file("normal.set") != saved:
        return "normal.set is not the saved one"
    return differences(page.display_bits(), read_pbm(start_pbm))


def firefox_offline_problem(page, served, saved):
    """offline_problem's reload, in a browser that cannot say whether the page installs."""
    deadline = time.time() + 15
    while not worker_active(page.b):
        if time.time() > deadline:
            return "no service worker keeps the page"
        time.sleep(0.05)
    served.close()
    page.reload()
    return "" if page.file("normal.set") == saved else "normal.set is not the saved one"


def worker_active(browser):
    return browser.evaluate("navigator.serviceWorker.getRegistration().then((r) => "
                            "!!(r && r.active && r.active.state === 'activated'))",
                            await_promise=True)


def second_build(web, tmp):
    """A copy of the page's folder as another build would be: page.css changed, the build's
    mark another. Its mark."""
    folder = os.path.join(tmp, "second-build")
    shutil.copytree(web, folder)
    with open(os.path.join(folder, "index.html"), encoding="utf-8") as f:
        old = f.read().split('data-build="', 1)[1].split('"', 1)[0]
    new = "second" + old[6:]
    for name, change in [("index.html", None), ("sw.js", None), ("page.css", "/* second */")]:
        path = os.path.join(folder, name)
        with open(path, encoding="utf-8") as f:
            text = f.read().replace(old, new)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text + (change or ""))
        for suffix in (".gz", ".br"):
            if os.path.exists(path + suffix):
                os.remove(path + suffix)
    return folder, new


def new_build_problem(args, tmp):
    """The page put under a path of a host; a visit, then a new build on the server: the next
    visit runs the new build's files only, its worker keeps only the new build, and offline the
    new build starts."""
    folder, mark = second_build(args.web, tmp)
    served = serve.Served(args.web, prefix="/a/path/fontedit/")
    browser = browsers.Chromium(args.chromium)
    try:
        page = Page(browser, served.url)
        page.open()
        if page.listed() != ["8x8font.SET", "normal.set"]:
            return "the bundled fonts are not in the folder: %s" % page.listed()
        deadline = time.time() + 15
        while not worker_active(browser):
            if time.time() > deadline:
                return "no service worker keeps the first build"
            time.sleep(0.05)
        served.server.folder = folder
        browser.navigate("about:blank")
        page.open()
        if browser.evaluate("document.documentElement.dataset.build") != mark:
            return "the next visit shows the old page"
        old = browser.evaluate("performance.getEntriesByType('resource').map((e) => e.name)"
                               ".filter((n) => n.includes('?v=') && !n.includes('?v=%s'))" % mark)
        if old:
            return "the new page fetched the old build's %s" % old
        deadline = time.time() + 15
        while browser.evaluate("caches.keys().then((k) => JSON.stringify(k))",
                               await_promise=True) != '["fontedit-%s"]' % mark:
            if time.time() > deadline:
                return "the kept builds: %s" % browser.evaluate(
                    "caches.keys().then((k) => JSON.stringify(k))", await_promise=True)
            time.sleep(0.05)
        served.close()
        page.reload(ignore_cache=False)
        if browser.evaluate("document.documentElement.dataset.build") != mark:
            return "offline, the old build starts"
        return ""
    finally:
        browser.close()
        served.close()


def delete_and_restore_problem(page, saved, data):
    """A font deleted from the folder. A system font that does not load (as a page that stored
    any font under its name left it): the editor stops at its start and the page says what
    helps; the bundled fonts put back, the changed ones kept as .bak; all as it was left after a
    reload, the editor running."""
    page.b.evaluate("window.confirm = () => true")
    page.b.evaluate("""Array.from(document.querySelectorAll('#files li'))
        .find((li) => li.querySelector('a').download === 'probe.set')
        .querySelector('button.delete').click()""")
    page.settle()
    if "probe.set" in page.listed():
        return "the deleted font is still listed: %s" % page.listed()
    page.b.evaluate("FS.writeFile('/fonts/8x8font.SET', FS.readFile('/fonts/normal.set')); "
                    "Module.fonteditPage.idle()")
    page.settle()
    page.reload(ignore_cache=False)
    if page.b.evaluate("fonteditStats.ended") in (None, 0, 255):
        return "the editor did not stop at its start: %s" % page.b.evaluate("fonteditStats.ended")
    if "Læg de medfølgende fonte tilbage" not in page.status():
        return "the page says: %s" % page.status()
    page.b.evaluate("window.confirm = () => true")
    page.b.evaluate("document.getElementById('restore').click()")
    page.b.wait_for("Array.from(document.querySelectorAll('#files a'))"
                    ".some(a => a.download === '8x8font.SET.bak')", "8x8font.SET.bak in the list")
    page.settle()
    for name, want in [("normal.set", os.path.join(data, "normal.set")),
                       ("8x8font.SET", os.path.join(data, "8x8font.SET"))]:
        if page.file(name) != open(want, "rb").read():
            return "%s is not the bundled one" % name
    if page.file("normal.set.bak") != saved or page.file("8x8font.SET.bak") != saved:
        return "the fonts replaced are not kept as .bak"
    page.reload(ignore_cache=False)
    listed = page.listed()
    if "probe.set" in listed or not {"normal.set.bak", "8x8font.SET.bak"} <= set(listed):
        return "after a reload: %s" % listed
    if page.b.evaluate("fonteditStats.ended") is not None:
        return "after a reload the editor stopped"
    return ""


def refusals_problem(page, tmp):
    """Fonts the folder does not take: too large, unpacking to too much, a gzipped file cut
    short, and a font that is not the system font under its name. Each is refused in Danish, naming the file; nothing
    changes."""
    import gzip
    big_set = os.path.join(tmp, "big.set")
    with open(big_set, "wb") as f:
        f.write(b"\\x00" * 40000)
    big_txt = os.path.join(tmp, "big.txt.gz")
    with open(big_txt, "wb") as f:
        f.write(gzip.compress(b" " * (5 << 20)))
    broken_gz = os.path.join(tmp, "broken.psf.gz")
    with open(broken_gz, "wb") as f:
        f.write(gzip.compress(open(os.path.join(tmp, "probe.set"), "rb").read())[:200])
    system = os.path.join(tmp, "system")
    os.mkdir(system)
    shutil.copy(os.path.join(tmp, "probe.set"), os.path.join(system, "8x8font.SET"))
    before = page.listed()
    system_bytes = page.file("8x8font.SET")
    for path, says in [(big_set, "big.set kunne ikke åbnes: filen fylder mere end 32.768 byte"),
                       (big_txt, "big.txt.gz kunne ikke åbnes: filen fylder mere end 4.194.304"),
                       (broken_gz, "broken.psf.gz kunne ikke åbnes: den pakkede fil (gzip) er "
                                   "beskadiget"),
                       (os.path.join(system, "8x8font.SET"),
                        "8x8font.SET kunne ikke åbnes: 8x8font.SET er systemfonten")]:
        page.open_files([path])
        if not page.status().startswith(says):
            return "%s: %s" % (os.path.basename(path), page.status())
        if page.listed() != before or page.file("8x8font.SET") != system_bytes:
            return "%s changed the folder: %s" % (os.path.basename(path), page.listed())
    return ""


def console_font_problem(page, fontfont, tmp):
    """A console font as the system ships it, gzipped, opened: the .set fontedit-font makes."""
    converted = os.path.join(tmp, "Lat15-Fixed16.set")
    subprocess.run([fontfont, "convert", CONSOLE_FONT, converted], check=True,
                   capture_output=True, timeout=60)
    page.open_files([CONSOLE_FONT])
    if not page.status().startswith("Lat15-Fixed16.psf.gz ligger nu i mappen som "
                                     "Lat15-Fixed16.set"):
        return "the page says: %s" % page.status()
    if page.file("Lat15-Fixed16.set") != open(converted, "rb").read():
        return "the bytes differ from fontedit-font's"
    return ""


# A Unicode BDF of about a thousand glyphs across several blocks, each of its own box and bits,
# with properties and comments: the fixture of tests/e2e/whole_font_test.cpp, made the same way.
FIXTURE_RANGES = [(0x20, 0x7E), (0xA0, 0xFF), (0x100, 0x17F), (0x391, 0x3A1), (0x3A3, 0x3CE),
                  (0x400, 0x4FF), (0x500, 0x52F), (0x531, 0x556), (0x561, 0x587),
                  (0x2500, 0x257F), (0x2580, 0x259F)]


def mix(v):
    v ^= v >> 16
    v = v * 0x7FEB352D & 0xFFFFFFFF
    v ^= v >> 15
    v = v * 0x846CA68B & 0xFFFFFFFF
    return v ^ v >> 16


def fixture_box(cp):
    """The glyph's box (width, height, x, y from the origin) inside 8 x 16; the space has none."""
    if cp == 0x20:
        return 0, 0, 0, 0
    r = mix(cp)
    w, h = 3 + r % 6, 5 + (r >> 4) % 10
    return w, h, min((r >> 8) % 3, 8 - w), min(-4 + (r >> 12) % 5, 12 - h)


def fixture_row(cp, row, w):
    return mix(cp * 64 + row) & (0xFF00 >> w) & 0xFF


def fixture_bdf():
    cps = [c for a, b in FIXTURE_RANGES for c in range(a, b + 1)]
    out = ["STARTFONT 2.1",
           "COMMENT A fixture of the tests: glyphs of several blocks, each its own box.",
           "COMMENT Its second comment line.",
           "FONT -fontedit-Fixture-Medium-R-Normal--16-160-75-75-C-80-ISO10646-1",
           "SIZE 16 75 75", "FONTBOUNDINGBOX 8 16 0 -4", "STARTPROPERTIES 10",
           'FOUNDRY "fontedit"', 'FAMILY_NAME "Fixture"', 'WEIGHT_NAME "Medium"', "PIXEL_SIZE 16",
           "POINT_SIZE 160", "FONT_ASCENT 12", "FONT_DESCENT 4", 'CHARSET_REGISTRY "ISO10646"',
           'CHARSET_ENCODING "1"', 'COPYRIGHT "Made by the tests"', "ENDPROPERTIES",
           "CHARS %d" % len(cps)]
    for cp in cps:
        w, h, x, y = fixture_box(cp)
        out += ["STARTCHAR uni%04X" % cp, "ENCODING %d" % cp, "SWIDTH 500 0", "DWIDTH 8 0",
                "BBX %d %d %d %d" % (w, h, x, y), "BITMAP"]
        out += ["%02X" % fixture_row(cp, r, w) for r in range(h)]
        out.append("ENDCHAR")
    return ("\n".join(out + ["ENDFONT"]) + "\n").encode("ascii")


def offered_download(page):
    """The file the status line offers for download: its name and bytes."""
    page.b.wait_for("document.querySelector('#status a[download]') !== null",
                    "the page to offer the font written back")
    name, data = page.b.evaluate("""(async () => {
        const a = document.querySelector('#status a[download]');
        const bytes = new Uint8Array(await (await fetch(a.href)).arrayBuffer());
        let s = '';
        for (const b of bytes) s += String.fromCharCode(b);
        return [a.download, btoa(s)];
    })()""", await_promise=True)
    return name, base64.b64decode(data)


def gzipped_whole_problem(page):
    """The system's gzipped console font opened whole and written back: kept unpacked in the
    folder, offered for download gzipped under its own name, the same font."""
    import gzip
    page.open_files([CONSOLE_FONT], answer="whole")
    try:
        page.b.wait_for("document.title.startsWith('fontedit \u2014 Lat15-Fixed16.psf, U+')",
                        "the console font opened whole", timeout=20)
    except TimeoutError:
        return "the title is %r; the page says: %s" % (page.b.evaluate("document.title"),
                                                        page.status())
    page.settle()
    page.click_panel_button("write-back")
    name, data = offered_download(page)
    source = gzip.decompress(open(CONSOLE_FONT, "rb").read())
    if name != "Lat15-Fixed16.psf.gz" or data[:2] != b"\x1f\x8b" or \
            gzip.decompress(data) != source:
        return "offered as %s, not the source gzipped" % name
    return "" if page.file("Lat15-Fixed16.psf") == source else "the folder's copy differs"


def whole_font_problem(page, tmp):
    """The fixture opened whole with the picker, its Cyrillic page chosen in the panel's list, the
    pixel under the character editor's first cursor toggled in a glyph whose box holds it (x 3,
    y 3 from the origin), written back with the panel's button: the page offers the font for
    download under its own name, and its bytes differ from the source in that glyph's one
    bitmap line, by that bit; after a reload the folder still holds it."""
    source = fixture_bdf()
    path = os.path.join(tmp, "fix.bdf")
    with open(path, "wb") as f:
        f.write(source)

    def holds_the_pixel(c):
        w, h, x, y = fixture_box(c)
        return x <= 3 < x + w and y <= 3 < y + h
    cp = next(c for c in range(0x401, 0x500) if holds_the_pixel(c))

    def title_becomes(want, after):
        """'' once the title is `want` (the program takes a drop or a click in its own time)."""
        try:
            page.b.wait_for("document.title === %s" % json.dumps(want), want, timeout=20)
            page.settle()
            return ""
        except TimeoutError:
            return "%s, the title is %r; the page says: %s" % (
                after, page.b.evaluate("document.title"), page.status())
    page.open_files([path], answer="whole")
    problem = title_becomes("fontedit \u2014 fix.bdf, U+0000", "opened whole")
    if not problem:
        page.click_panel_button("page-0400")
        problem = title_becomes("fontedit \u2014 fix.bdf, U+0400", "the Cyrillic page clicked")
    if not problem:
        page.type("ta%d<Enter>rt<Enter><Esc>" % (cp - 0x400))
        problem = title_becomes("fontedit \u2014 fix.bdf, U+0400 \u2022", "edited")
    if problem:
        return problem
    # Opened whole again from the folder's list while the edit is not written back: the page
    # asks first, and a no keeps the font as it is.
    page.b.evaluate("window.confirm = () => false")
    try:
        open_from_list(page, "fix.bdf")
    finally:
        page.b.evaluate("delete window.confirm")
    page.settle()
    if page.status() != "fix.bdf blev ikke åbnet." or \
            page.b.evaluate("document.title") != "fontedit \u2014 fix.bdf, U+0400 \u2022":
        return "asked to open it again unwritten, a no gives %r, %r" % (
            page.status(), page.b.evaluate("document.title"))
    page.click_panel_button("write-back")
    name, written = offered_download(page)
    if name != "fix.bdf" or not page.status().startswith("fix.bdf er skrevet tilbage i mappen"):
        return "offered as %r; the page says: %s" % (name, page.status())
    was, now = source.decode().split("\n"), written.decode("ascii", "replace").split("\n")
    changed = [i for i in range(min(len(was), len(now))) if was[i] != now[i]]
    w, h, x, y = fixture_box(cp)
    row = y + h - 1 - 3  # rows top first
    line = was.index("STARTCHAR uni%04X" % cp) + 6 + row  # after ENCODING .. BITMAP
    want = "%02X" % (fixture_row(cp, row, w) ^ 0x80 >> (3 - x))
    if len(was) != len(now) or changed != [line] or now[line] != want:
        return "the lines changed: %s (%s), not line %d to %s" % (
            changed[:5], [now[i] for i in changed[:5]], line + 1, want)
    page.reload()
    if page.file("fix.bdf") != written:
        return "after a reload the folder's fix.bdf is not the font written back"
    open_from_list(page, "fix.bdf")
    return title_becomes("fontedit \u2014 fix.bdf, U+0000", "after a reload, opened from the list")


def open_from_list(page, name):
    """Clicks "Åbn hel" beside the folder's font `name` in the page's list."""
    page.b.evaluate("""Array.from(document.querySelectorAll('#files li'))
        .find((li) => li.querySelector('a').download === '%s')
        .querySelector('button:not(.delete)').click()""" % name)


# The keys the figures time, one at a time: round a square of the character editor's grid.
FIGURE_KEYS = "<Right><Down><Left><Up>" * 60


def figures(args):
    """The bytes a first visit and a second one take (what the server sent, the service
    worker's own fetches included), the start-up time and the time from key to frame."""
    served = serve.Served(args.web)
    browser = browsers.Chromium(args.chromium)
    try:
        page = Page(browser, served.url)
        t0 = time.time()
        page.open()
        open_ms = (time.time() - t0) * 1000
        ready_ms = browser.evaluate("fonteditStats.readyMs")
        deadline = time.time() + 30
        while not worker_active(browser):
            if time.time() > deadline:
                raise RuntimeError("no service worker keeps the page")
            time.sleep(0.05)
        first = served.server.bytes_sent
        browser.navigate("about:blank")
        time.sleep(0.5)
        served.server.bytes_sent = 0
        page.open()
        time.sleep(1.0)  # the worker's look for a new build
        second = served.server.bytes_sent
        print("bytes sent by the server: first visit %d (the service worker's copy included), "
              "second visit %d" % (first, second))
        print("start-up: first picture %.0f ms after the page's script ran; %.0f ms from "
              "navigation to the program waiting for a key" % (ready_ms, open_ms))
        page.type("rt")
        browser.evaluate("fonteditStats.keyToFrameMs = []")
        for event in key_events(FIGURE_KEYS):
            browser.press([event])
            page.settle()
        k2f = sorted(browser.evaluate("fonteditStats.keyToFrameMs"))
        if len(k2f) < 200:
            raise RuntimeError("only %d of the keys made a frame" % len(k2f))
        p99 = k2f[min(len(k2f) - 1, int(len(k2f) * 0.99))]
        print("key to frame (canvas updated): median %.2f ms, p99 %.2f ms, max %.2f ms over %d "
              "keys" % (statistics.median(k2f), p99, k2f[-1], len(k2f)))
    finally:
        browser.close()
        served.close()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--web", required=True)
    ap.add_argument("--tools")
    ap.add_argument("--data")
    ap.add_argument("--bdf")
    ap.add_argument("--readme", default=os.path.join(HERE, "../../README.md"))
    ap.add_argument("--chromium", default=shutil.which("chromium") or "chromium")
    ap.add_argument("--firefox", default=shutil.which("firefox-esr") or shutil.which("firefox"))
    ap.add_argument("--figures", action="store_true")
    args = ap.parse_args()
    if not args.figures and not (args.tools and args.data and args.bdf):
        ap.error("--tools, --data and --bdf are needed for the test")
    if args.figures:
        figures(args)
        return 0

    headless = os.path.join(os.path.abspath(args.tools), "tools/fontedit-headless/fontedit-headless")
    fontfont = os.path.join(os.path.abspath(args.tools), "tools/fontedit-font/fontedit-font")
    bdf = os.path.abspath(args.bdf)
    bdf_set = os.path.splitext(os.path.basename(bdf))[0] + ".set"
    load_opened = LOAD_OPENED_SCRIPT % os.path.splitext(bdf_set)[0]
    results = Results()
    with tempfile.TemporaryDirectory(prefix="fontedit-web-test-") as tmp:
        # The headless runs the page is held against.
        edit = fresh_folder(tmp, "edit", args.data)
        headless_run(headless, edit, EDIT_SCRIPT, os.path.join(tmp, "edit.pbm"))
        probe = os.path.join(tmp, "probe.set")  # the bundled font, under a name of its own
        shutil.copy(os.path.join(args.data, "normal.set"), probe)
        converted = os.path.join(tmp, bdf_set)
        subprocess.run([fontfont, "convert", bdf, converted], check=True, capture_output=True,
                       timeout=60)
        with open(converted, "rb") as f:
            converted_bytes = f.read()
        opened = fresh_folder(tmp, "opened", args.data)
        shutil.copy(converted, opened)
        headless_run(headless, opened, EDIT_SCRIPT + load_opened, os.path.join(tmp, "opened.pbm"))
        start = fresh_folder(tmp, "start", args.data)
        shutil.copy(os.path.join(edit, "normal.set"), start)
        headless_run(headless, start, "", os.path.join(tmp, "start.pbm"))
        pointer = fresh_folder(tmp, "pointer", args.data)
        headless_run(headless, pointer, EDIT_SCRIPT + POINTER_SCRIPT,
                     os.path.join(tmp, "pointer.pbm"), os.path.join(tmp, "pointer-window.png"))
        danish = fresh_folder(tmp, "danish", args.data)
        shutil.copy(os.path.join(edit, "normal.set"), danish)
        headless_run(headless, danish, DANISH_SCRIPT, os.path.join(tmp, "danish.pbm"))
        cell = fresh_folder(tmp, "cell", args.data)
        headless_run(headless, cell, CELL_SCRIPT, os.path.join(tmp, "cell.pbm"))
        stroke = fresh_folder(tmp, "stroke", args.data)
        headless_run(headless, stroke, STROKE_SCRIPT, os.path.join(tmp, "stroke.pbm"))
        with open(os.path.join(edit, "normal.set"), "rb") as f:
            saved = f.read()
        # The font as the pointer's edits left it, before the BDF font was loaded over it.
        recovered = fresh_folder(tmp, "recovered", args.data)
        headless_run(headless, recovered, EDIT_SCRIPT + POINTER_SCRIPT + "fg",
                     os.path.join(tmp, "recovered.pbm"))
        with open(os.path.join(recovered, "normal.set"), "rb") as f:
            pointer_edited = f.read()

        served = serve.Served(args.web)
        results.check("the server sends each file compressed as the browser accepts, with its "
                      "type and caching headers", header_problem(served.url, args.web))
        results.check("the server holds idle connections with a bounded pool, closes them, "
                      "and listens on 127.0.0.1", idle_connections_problem(args.web))
        browser = browsers.Chromium(args.chromium)
        try:
            page = Page(browser, served.url + "index.html")
            page.open()
            results.check("the bundled fonts are in the folder at start",
                          "" if page.listed() == ["8x8font.SET", "normal.set"] else
                          "listed: %s" % page.listed())

            # Waiting for a key, the program sleeps until one comes (or half a second passes).
            waits = browser.evaluate("fonteditStats.waits")
            time.sleep(1.0)
            waits = browser.evaluate("fonteditStats.waits") - waits
            results.check("an idle page does not spin", "" if waits <= 5 else
                          "%d sleeps of the key wait in a second" % waits)

            results.check("at %s pixels wide the pictures are wholly seen, the help clear of "
                          "them, and a click (a finger's stroke on the phone) draws in the grid" %
                          ", ".join(str(w) for w, _, _, _ in SIZES),
                          sizes_problem(page, read_pbm(os.path.join(tmp, "cell.pbm")),
                                        read_pbm(os.path.join(tmp, "stroke.pbm"))))

            leaked = english_words(args.readme) & page_words(page)
            results.check("no English word of the README's tables is in the page",
                          "" if not leaked else ", ".join(sorted(leaked)))

            page.type(EDIT_SCRIPT)
            results.check("the display after an editing run is fontedit-headless's",
                          differences(page.display_bits(), read_pbm(os.path.join(tmp, "edit.pbm"))))
            results.check("the saved font is fontedit-headless's, byte for byte",
                          "" if page.file("normal.set") == saved else "the bytes differ")

            page.type(POINTER_SCRIPT)
            problem = differences(page.display_bits(), read_pbm(os.path.join(tmp, "pointer.pbm")))
            if not problem:
                problem = panel_problem(page.panel_grey(), os.path.join(tmp, "pointer-window.png"))
            results.check("clicks on the grid and on the panel, Ctrl-Z, and the panel itself, as "
                          "in fontedit-headless", problem)

            # The picker offers the extensions of every format the formats library reads.
            accept = set(browser.evaluate("document.getElementById('font-file').accept").split(","))
            offered = {".set", ".SET", ".bdf", ".psf", ".psfu", ".yaff", ".txt", ".png", ".pcf",
                       ".otb", ".hex", ".fon", ".win", ".fnt", ".raw", ".f08", ".f14", ".f16",
                       ".gz"}
            results.check("the picker offers every format's extensions",
                          "" if offered <= accept else "missing: %s" % sorted(offered - accept))
            page.open_files([probe, bdf])
            results.check("a .set opened with the picker is copied into the folder",
                          "" if page.file("probe.set") == open(probe, "rb").read() else
                          "the bytes differ")
            problem = "" if page.file(bdf_set) == converted_bytes else \
                "the bytes differ from fontedit-font's"
            if not problem:
                page.type(load_opened)
                problem = differences(page.display_bits(),
                                      read_pbm(os.path.join(tmp, "opened.pbm")))
            results.check("a BDF opened with the picker is converted as fontedit-font converts "
                          "it, and loads", problem)

            broken = os.path.join(tmp, "broken.bdf")
            with open(broken, "w") as f:
                f.write("STARTFONT 2.1\nFONTBOUNDINGBOX 8 8 0 0\nCHARS 1\nSTARTCHAR A\n")
            before = page.listed()
            page.open_files([broken])
            problem = "" if page.listed() == before else "listed: %s" % page.listed()
            if not problem and not page.status().startswith("broken.bdf kunne ikke åbnes: "):
                problem = "the page says: %s" % page.status()
            results.check("a damaged font file is refused in Danish, naming it, and nothing is "
                          "added", problem)

            if os.path.exists(CONSOLE_FONT):
                results.check("a gzipped console font of the system opens as fontedit-font "
                              "converts it", console_font_problem(page, fontfont, tmp))
            else:
                print("skip  a gzipped console font: %s is not installed" % CONSOLE_FONT)
            results.check("a font too large, one that unpacks to too much, a gzipped one cut "
                          "short, and one not of the system font's shape as 8x8font.SET are "
                          "refused", refusals_problem(page, tmp))

            page.reload()
            problem = "" if page.file("normal.set") == saved else "normal.set is not the saved one"
            if not problem and not {"probe.set", bdf_set} <= set(page.listed()):
                problem = "the opened fonts are gone: %s" % page.listed()
            if not problem:
                problem = differences(page.display_bits(),
                                      read_pbm(os.path.join(tmp, "start.pbm")))
            results.check("after a reload the folder holds the saved font and the editor shows it",
                          problem)

            page.type(DANISH_SCRIPT)
            results.check("the Danish letters typed as keys show as fontedit-headless shows them",
                          differences(page.display_bits(),
                                      read_pbm(os.path.join(tmp, "danish.pbm"))))

            # The font dropped unsaved by the BDF font's load is kept in IndexedDB: the reloaded
            # page offers it, and brings it back unsaved; the tab asks before it closes only then.
            def asks_before_leaving():
                return browser.evaluate("""(() => {
                    const e = new Event('beforeunload', { cancelable: true });
                    window.dispatchEvent(e);
                    return e.defaultPrevented;
                })()""")
            problem = "armed before any change" if asks_before_leaving() else ""
            if not problem:
                page.type(RECOVER_CLICK)
                title = browser.evaluate("document.title")
                if not title.endswith("\u2022"):
                    problem = "after the click on the copy the title is %r" % title
                elif not asks_before_leaving():
                    problem = "not armed while the title shows unsaved changes"
            if not problem:
                page.type("fg")
                if page.file("normal.set") != pointer_edited:
                    problem = "the copy brought back and saved is not the edited font"
                elif asks_before_leaving():
                    problem = "still armed once the font is saved"
            results.check("a reload offers the font dropped unsaved; the tab asks before it "
                          "closes only while the title shows unsaved changes", problem)

            # An edit left unsaved for a second and a half is in IndexedDB when the tab reloads.
            page.type("rt<Enter><Esc>")
            time.sleep(1.5)
            page.settle()
            # The browser would ask before the reload; the user leaves the page anyway.
            browser.evaluate("window.removeEventListener('beforeunload', askBeforeLeaving)")
            page.reload()
            page.type("<click 819 163>")
            title = browser.evaluate("document.title")
            results.check("an edit a second before a reload is offered after it",
                          "" if title.endswith("\u2022") else
                          "after the click on the copy the title is %r" % title)

            # A font file dropped on the page (the DevTools protocol's drag of a file): opened
            # into the folder as the picker opens it, and loaded by the editor.
            x, y = page.page_point(300, 100)
            drag = {"items": [], "files": [os.path.abspath(bdf)], "dragOperationsMask": 1}
            for kind in ("dragEnter", "dragOver", "drop"):
                browser.call("Input.dispatchDragEvent", type=kind, x=x, y=y, data=drag)
            stem = os.path.splitext(bdf_set)[0]
            try:
                page.answer_until("document.title === 'fontedit \u2014 %s'" % stem, "set",
                                  "the dropped font to load")
                problem = ""
            except Exception:  # noqa: BLE001 - what the page shows is the failure
                problem = "the title is %r" % browser.evaluate("document.title")
            page.settle()
            results.check("a font dropped on the page is kept in the folder and loads", problem)

            results.check("a Unicode BDF opened whole, a pixel of its Cyrillic page toggled and "
                          "written back: the download differs in that glyph's bitmap line only",
                          whole_font_problem(page, tmp))
            if os.path.exists(CONSOLE_FONT):
                results.check("a gzipped console font opened whole and written back is offered "
                              "for download gzipped, under its own name", gzipped_whole_problem(page))

            # The copies brought back were saved as normal.set; the checks below start from the
            # font the editing run saved.
            browser.evaluate("FS.writeFile('/fonts/normal.set', Uint8Array.from(atob('%s'), "
                             "(c) => c.charCodeAt(0))); Module.fonteditPage.idle()"
                             % base64.b64encode(saved).decode("ascii"))
            page.settle()

            page.type("<Break>")
            browser.wait_for("fonteditStats.ended !== null", "the program to end")
            w, h, _ = page.display_bits()
            ended = browser.evaluate("fonteditStats.ended")
            results.check("Ctrl+Break ends the program with status 255, in text mode",
                          "" if (ended, w, h) == (255, 640, 200) else
                          "status %s, canvas %dx%d" % (ended, w, h))

            results.check("installed, and with the server stopped, a reload starts the editor "
                          "with the saved font", offline_problem(page, served, saved,
                                                                 os.path.join(tmp, "start.pbm")))
            results.check("offline, a font deleted from the folder, and a system font that does "
                          "not load (the editor stops, the page says what helps) put back with "
                          "the other bundled font, stay so",
                          delete_and_restore_problem(page, saved, args.data))

        except Exception as e:  # a broken page: report it as a failure with what the page said
            results.check("the page runs", "%s\n%s" % (e, browser.console_messages()))
        finally:
            browser.close()
            served.close()

        results.check("under a path of its host, a new build on the server runs on the next "
                      "visit, whole, and replaces the kept one", new_build_problem(args, tmp))

        # The same page in Firefox: the layout, the editing run, a reload, the Danish letters, a
        # gzipped font.
        firefox = None
        served = serve.Served(args.web)
        try:
            if not args.firefox:
                print("skip  Firefox: not installed")
            else:
                firefox = browsers.Firefox(args.firefox)
                page = Page(firefox, served.url + "index.html")
                page.open()
                # Clicked with the mouse: Firefox's driver has no touch screen.
                results.check("Firefox: at 390 and 1366 pixels wide the pictures are wholly "
                              "seen, the help clear of them, and a click toggles a grid cell",
                              sizes_problem(page, read_pbm(os.path.join(tmp, "cell.pbm")), None,
                                            [(390, 844, False, False), (1366, 768, False, False)]))
                page.type(EDIT_SCRIPT)
                problem = differences(page.display_bits(), read_pbm(os.path.join(tmp, "edit.pbm")))
                if not problem and page.file("normal.set") != saved:
                    problem = "the saved font differs from fontedit-headless's"
                if not problem:
                    page.reload()
                    page.type(DANISH_SCRIPT)
                    if page.file("normal.set") != saved:
                        problem = "after a reload normal.set is not the saved one"
                    else:
                        problem = differences(page.display_bits(),
                                              read_pbm(os.path.join(tmp, "danish.pbm")))
                results.check("Firefox: the editing run, a reload and the Danish letters as in "
                              "fontedit-headless", problem)
                if os.path.exists(CONSOLE_FONT):
                    results.check("Firefox: a gzipped console font of the system opens as "
                                  "fontedit-font converts it",
                                  console_font_problem(page, fontfont, tmp))
                page.type("<Esc>")  # the sample closed: the menus take the font
                results.check("Firefox: a Unicode BDF opened whole, edited on its Cyrillic page "
                              "and written back: the download differs in that bitmap line only",
                              whole_font_problem(page, tmp))
                results.check("Firefox: with the server stopped, a reload starts the editor "
                              "with the saved font", firefox_offline_problem(page, served, saved))
        except Exception as e:
            results.check("Firefox: the page runs", str(e))
        finally:
            if firefox:
                firefox.close()
            served.close()

    print("web page: %d passed, %d failed" % (results.passed, results.failed))
    return 1 if results.failed else 0


if __name__ == "__main__":
    sys.exit(main())
