// Makes the page's static folder from the built program, the page's sources and the bundled
// fonts: the build's mark (a hash of everything in it) in the page's URLs and in the service
// worker, so that one build's files are cached and served together; the icons, drawn from the
// system font; the page's own scripts and page without their comments and indentation (a first
// visit is what the page costs); and a gzip and a Brotli copy of each file that compresses, for servers that
// send them as they are (tools/fontedit-web/serve.py).
//   node pack.js SOURCE-DIR PROGRAM-DIR DATA-DIR OUT-DIR
'use strict';
const crypto = require('crypto');
const fs = require('fs');
const path = require('path');
const vm = require('vm');
const zlib = require('zlib');

const [sourceDir, programDir, dataDir, outDir] = process.argv.slice(2);

// What the page fetches with the build's mark (?v=...): the program and what it runs with.
const MARKED = [
  [programDir, 'fontedit.js'], [programDir, 'fontedit.wasm'],
  [sourceDir, 'page.js'], [sourceDir, 'page.css'],
  [dataDir, '8x8font.SET'], [dataDir, 'normal.set'],
];
// Fetched by their own names: the page itself, and what a browser installs it with.
const PLAIN = [[sourceDir, 'manifest.webmanifest']];
const TEMPLATES = ['index.html', 'sw.js'];
const ICON_SIZES = [192, 512];

function writeFile(name, bytes) {
  const target = path.join(outDir, name);
  fs.writeFileSync(target + '.tmp', bytes);
  fs.renameSync(target + '.tmp', target);
}

// ---- The icon: the system font's "f", light on the page's dark ground ----

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xEDB88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

function crc32(bytes) {
  let c = 0xFFFFFFFF;
  for (const b of bytes) c = CRC_TABLE[(c ^ b) & 0xFF] ^ (c >>> 8);
  return (c ^ 0xFFFFFFFF) >>> 0;
}

function chunk(type, data) {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(data.length, 0);
  head.write(type, 4, 'ascii');
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])), 0);
  return Buffer.concat([head, data, crc]);
}

// An 8-bit RGB PNG of size x size: the glyph's 8 x 8 pixels, each a square, on a margin.
function iconPng(glyph, size) {
  const dark = [0x1B, 0x1B, 0x1B];
  const light = [0xE8, 0xE8, 0xE8];
  const cell = Math.floor(size / 10);
  const margin = Math.floor((size - 8 * cell) / 2);
  const rows = [];
  for (let y = 0; y < size; y++) {
    const row = Buffer.alloc(1 + size * 3);  // filter byte 0, then the pixels
    for (let x = 0; x < size; x++) {
      const gx = Math.floor((x - margin) / cell);
      const gy = Math.floor((y - margin) / cell);
      const on = x >= margin && y >= margin && gx < 8 && gy < 8 && (glyph[gy] & (0x80 >> gx));
      Buffer.from(on ? light : dark).copy(row, 1 + x * 3);
    }
    rows.push(row);
  }
  const header = Buffer.alloc(13);
  header.writeUInt32BE(size, 0);
  header.writeUInt32BE(size, 4);
  header[8] = 8;  // bits per sample
  header[9] = 2;  // RGB
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A]),
    chunk('IHDR', header),
    chunk('IDAT', zlib.deflateSync(Buffer.concat(rows), { level: 9 })),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

// ---- Comments dropped ----

// A script less its comment lines, blank lines, indentation and the comments after code (where
// the code before holds whole strings only); refused where a template string spans lines (its
// text would change), and checked to be a script still. Lines stay lines, so that no statement
// runs into the next.
function leanScript(name, text) {
  const lines = text.split('\n');
  if (lines.some((l) => (l.match(/`/g) || []).length % 2 !== 0)) {
    throw new Error(`${name}: a template string over several lines`);
  }
  const kept = [];
  for (const line of lines) {
    let code = line.trim();
    if (code === '' || /^\/\/(\s|$)/.test(code)) continue;
    const at = code.search(/\s+\/\/ /);
    const before = code.slice(0, at);
    if (at > 0 && ["'", '"', '`'].every((q) => before.split(q).length % 2 === 1)) code = before;
    kept.push(code);
  }
  const lean = kept.join('\n') + '\n';
  new vm.Script(lean.replaceAll('@FONTEDIT_FILES@', '[]'), { filename: name });
  return lean;
}

function shipped(name, text) {
  if (name.endsWith('.js') && name !== 'fontedit.js') return leanScript(name, text);
  // In the page a line's indentation is white space beside a line break, which shows as one
  // space (it has no <pre>).
  if (name.endsWith('.html')) return text.replace(/<!--[\s\S]*?-->\n?/g, '').replace(/^[ \t]+/gm, '');
  return text;
}

// ---- The folder ----

fs.mkdirSync(outDir, { recursive: true });
const files = new Map();  // name in the folder -> bytes
for (const [dir, name] of [...MARKED, ...PLAIN]) {
  const bytes = fs.readFileSync(path.join(dir, name));
  files.set(name, dir === sourceDir ? Buffer.from(shipped(name, bytes.toString('utf8'))) : bytes);
}
const systemFont = files.get('8x8font.SET');
const F = 0x66;
const glyph = systemFont.subarray(7 + F * 8, 7 + F * 8 + 8);
for (const size of ICON_SIZES) files.set(`icon-${size}.png`, iconPng(glyph, size));

const hash = crypto.createHash('sha256');
for (const [name, bytes] of [...files].sort(([a], [b]) => (a < b ? -1 : 1))) {
  hash.update(name + '\0' + bytes.length + '\0');
  hash.update(bytes);
}
const templates = TEMPLATES.map((name) => [name, shipped(name,
    fs.readFileSync(path.join(sourceDir, name), 'utf8'))]);
for (const [name, text] of templates) hash.update(name + '\0' + text);
const build = hash.digest('hex').slice(0, 12);

// The URLs the service worker keeps, relative to its own: as the page asks for them.
const cached = ['index.html', ...MARKED.map(([, name]) => `${name}?v=${build}`),
                ...PLAIN.map(([, name]) => name), ...ICON_SIZES.map((s) => `icon-${s}.png`)];
for (const [name, text] of templates) {
  for (const mark of ['@FONTEDIT_BUILD@', '@FONTEDIT_FILES@']) {
    if (name === 'sw.js' && !text.includes(mark)) throw new Error(`${name}: no ${mark}`);
  }
  if (!text.includes('@FONTEDIT_BUILD@')) throw new Error(`${name}: no @FONTEDIT_BUILD@`);
  files.set(name, Buffer.from(text.replaceAll('@FONTEDIT_BUILD@', build)
      .replaceAll('@FONTEDIT_FILES@', JSON.stringify(cached))));
}

for (const [name, bytes] of files) {
  writeFile(name, bytes);
  // PNG is compressed already; a copy that would not be smaller is not kept.
  const copies = name.endsWith('.png') ? [] : [
    ['.gz', zlib.gzipSync(bytes, { level: 9 })],
    ['.br', zlib.brotliCompressSync(bytes, {
      params: { [zlib.constants.BROTLI_PARAM_QUALITY]: zlib.constants.BROTLI_MAX_QUALITY,
                [zlib.constants.BROTLI_PARAM_SIZE_HINT]: bytes.length },
    })],
  ];
  for (const suffix of ['.gz', '.br']) {
    const copy = copies.find(([s]) => s === suffix);
    if (copy && copy[1].length < bytes.length) writeFile(name + suffix, copy[1]);
    else fs.rmSync(path.join(outDir, name + suffix), { force: true });
  }
}
