// The page around the editor: the canvas, the keys, the working folder and its files.
//
// The program (fontedit.js, built with emscripten) runs in the folder /fonts, which IndexedDB
// keeps across reloads. At the first start the folder gets the two bundled fonts; fonts already
// there are the user's and are never overwritten unless the user says so. The program calls
// Module.fonteditPage for the picture, the bell, its title, its key wait and its idle moments
// (console/machine/web/web_machine.h).
//
// Every word the page shows is in index.html (the template "words"); this file names them.
// Each file of the page is asked for with the build's mark (?v=...), so the service worker
// (sw.js) answers with one build's files only.
'use strict';

const FOLDER = '/fonts';
const RECOVERY_FOLDER = FOLDER + '/.recovery';  // the editor's recovery copies, kept with the fonts
const IMPORT_FOLDER = '/import';  // the program's scratch folder for fonts being opened
const BUNDLED = ['8x8font.SET', 'normal.set'];
const BUILD = document.documentElement.dataset.build;

const canvas = document.getElementById('screen');
const context = canvas.getContext('2d', { alpha: false });
const panelCanvas = document.getElementById('panel');
const panelContext = panelCanvas.getContext('2d', { alpha: false });
const pictures = document.getElementById('pictures');
const statusLine = document.getElementById('status');
const fileList = document.getElementById('files');
const fileInput = document.getElementById('font-file');

// What the page's tests and figures read: start-up time, key-to-frame times, the folder's state.
const fonteditStats = {
  startMs: performance.now(),
  readyMs: null,       // the first picture on the canvas
  frames: 0,
  keyToFrameMs: [],
  ended: null,         // the program's exit code once it has ended
  keys: 0,             // keydowns handed to the program
  idleAfterKeys: -1,   // the value of `keys` when the program last waited with none queued
  waiting: false,      // the program sleeps in its key wait
  waits: 0,            // how often it has gone to sleep there
  syncing: false,      // the folder is being written to IndexedDB
  syncError: null,
  picked: 0,           // choices of the picker dealt with
  layout: null,        // the pictures' scale and arrangement
};
window.fonteditStats = fonteditStats;

let shape = { w: 720, h: 516 };  // the monitor's picture: the bitmap, its pixels 3:2 tall
let wake = null;                 // ends the program's key wait
let ready = false;
let listing = '';
let syncAgain = false;
let downloadUrls = [];
let audio = null;
// The font opened whole: its name in the folder, the name and packing of the user's file, and
// the folder's file as the page last saw it (a write-back changes it).
let wholeFont = null;
let writtenUrl = null;
let answerAsked = null;  // ends the question in the status line that waits for an answer

// ---- Words ----

const WORDS = new Map(Array.from(
    document.getElementById('words').content.querySelectorAll('[data-word]'),
    (e) => [e.dataset.word, e.textContent.trim()]));

// The word `id`, with each {name} in it replaced by values[name].
function word(id, values = {}) {
  const text = WORDS.get(id);
  if (text === undefined) throw new Error(`index.html has no word "${id}"`);
  return text.replace(/\{(\w+)\}/g, (all, name) => (name in values ? String(values[name]) : all));
}

function setStatus(text) {
  statusLine.textContent = text;
}

// A status line with a button after it.
function setStatusWithButton(text, label, action) {
  setStatus(text);
  const button = document.createElement('button');
  button.type = 'button';
  button.textContent = label;
  button.addEventListener('click', action);
  statusLine.append(' ', button);
}

// ---- The canvas ----

const PANEL_STRETCH = 3 / 2;  // the panel's pixels are shown as tall as the display's
const PICTURE_GAP = 8;        // between the display and the panel, in picture pixels
// A whole number of device pixels per machine pixel is kept while it shows the pictures at
// least this large a part of the largest size that fits; below it the pictures fill the room.
const WHOLE_PIXEL_SHARE = 0.8;

// The display, and the panel right of it or below it (whichever shows them larger), at one
// scale that fits the room the page gives them: the column's width, the window's height less
// the status line.
function layout() {
  const panelShown = !panelCanvas.hidden;
  const panel = panelShown ? { w: panelCanvas.width, h: panelCanvas.height * PANEL_STRETCH }
                           : { w: 0, h: 0 };
  const gap = panelShown ? PICTURE_GAP : 0;
  const right = { w: shape.w + gap + panel.w, h: Math.max(shape.h, panel.h) };
  const below = { w: Math.max(shape.w, panel.w), h: shape.h + gap + panel.h };
  const room = {
    w: Math.max(120, pictures.parentElement.clientWidth),
    h: Math.max(90, window.innerHeight - pictures.offsetTop - statusLine.offsetHeight - 16),
  };
  const fit = (s) => Math.min(room.w / s.w, room.h / s.h);
  const isBelow = panelShown && fit(below) > fit(right);
  const largest = fit(isBelow ? below : right);
  const dpr = window.devicePixelRatio || 1;
  const whole = Math.floor(largest * dpr) / dpr;
  const scale = whole > 0 && whole >= WHOLE_PIXEL_SHARE * largest ? whole : largest;
  // Nearest-neighbour where each machine pixel gets a device pixel or more; smaller, averaged,
  // so that no line of one pixel drops out.
  const sharp = scale * dpr >= 1;
  pictures.style.flexDirection = isBelow ? 'column' : 'row';
  pictures.style.gap = `${Math.round(gap * scale)}px`;
  for (const [element, w, h] of [[canvas, shape.w, shape.h], [panelCanvas, panel.w, panel.h]]) {
    element.style.width = `${Math.round(w * scale)}px`;
    element.style.height = `${Math.round(h * scale)}px`;
    element.classList.toggle('smooth', !sharp);
  }
  fonteditStats.layout = { scale, whole: scale === whole, below: isBelow };
}

function panel(pixels, width, height) {
  panelCanvas.hidden = width === 0;
  if (width > 0) {
    if (panelCanvas.width !== width || panelCanvas.height !== height) {
      panelCanvas.width = width;
      panelCanvas.height = height;
    }
    panelContext.putImageData(new ImageData(new Uint8ClampedArray(pixels.buffer,
        pixels.byteOffset, pixels.length), width, height), 0, 0);
  }
  layout();
}
window.addEventListener('resize', layout);
// The column's width changes without the window's too (a scroll bar comes or goes).
new ResizeObserver(layout).observe(pictures.parentElement);

function present(pixels, width, height, shapeW, shapeH) {
  if (canvas.width !== width || canvas.height !== height) {
    canvas.width = width;
    canvas.height = height;
  }
  if (shape.w !== shapeW || shape.h !== shapeH) {
    shape = { w: shapeW, h: shapeH };
    layout();
  }
  const image = new ImageData(new Uint8ClampedArray(pixels.buffer, pixels.byteOffset,
                                                    pixels.length), width, height);
  context.putImageData(image, 0, 0);
  fonteditStats.frames++;
  if (fonteditStats.readyMs === null) {
    fonteditStats.readyMs = performance.now() - fonteditStats.startMs;
    setStatus('');
  }
}

function bell() {
  canvas.classList.add('flash');
  setTimeout(() => canvas.classList.remove('flash'), 120);
  try {
    audio = audio || new AudioContext();
    if (audio.state === 'suspended') audio.resume();
    const tone = audio.createOscillator();
    const gain = audio.createGain();
    tone.type = 'square';
    tone.frequency.value = 880;
    gain.gain.value = 0.04;
    tone.connect(gain).connect(audio.destination);
    tone.start();
    tone.stop(audio.currentTime + 0.09);
  } catch (e) {
    // No sound where the browser has none; the flash is the bell then.
  }
}

// ---- Keys ----

// Calls one of the program's functions with texts (on the C stack) and then numbers. While the
// program sleeps in its key wait, these calls run beside it; none of them waits itself (the
// conversion writes outside the IndexedDB folder, whose sync would wait).
function callProgram(fn, texts, ...numbers) {
  const sp = Module.stackSave();
  try {
    const pointers = texts.map((text) => {
      const size = Module.lengthBytesUTF8(text) + 1;
      const p = Module.stackAlloc(size);
      Module.stringToUTF8(text, p, size);
      return p;
    });
    return fn(...pointers, ...numbers);
  } finally {
    Module.stackRestore(sp);
  }
}

function wait(ms) {
  fonteditStats.waiting = true;
  fonteditStats.waits++;
  return new Promise((resolve) => {
    const timer = setTimeout(done, ms);
    function done() {
      clearTimeout(timer);
      wake = null;
      fonteditStats.waiting = false;
      resolve();
    }
    wake = done;
  });
}

function wakeProgram() {
  if (wake) wake();
}

function running() {
  return ready && fonteditStats.ended === null;
}

document.addEventListener('keydown', (e) => {
  if (!running() || e.isComposing) return;
  const modifiers = (e.ctrlKey ? 1 : 0) | (e.shiftKey ? 2 : 0) |
      (e.altKey || e.getModifierState('AltGraph') ? 4 : 0) |
      (e.getModifierState('NumLock') ? 8 : 0);
  const used = callProgram(Module._fontedit_key_down, [e.code, e.key], modifiers,
                           performance.now());
  if (used) {
    fonteditStats.keys++;
    e.preventDefault();
    wakeProgram();
  }
});

document.getElementById('break').addEventListener('click', () => {
  if (!running()) return;
  Module._fontedit_break(performance.now());
  wakeProgram();
});

// ---- The pointer: the left button, or a finger, on the display or the panel ----

const POINTER_PRESS = 0, POINTER_MOVE = 1, POINTER_RELEASE = 2;
const AREA_NONE = 0, AREA_DISPLAY = 1, AREA_PANEL = 2;
let strokePointer = null;  // the pointer of the stroke under way

// Where a pointer event is: the picture under it and the place in it as fractions.
function pointerPlace(e) {
  for (const [element, area] of [[canvas, AREA_DISPLAY], [panelCanvas, AREA_PANEL]]) {
    if (element.hidden) continue;
    const r = element.getBoundingClientRect();
    const fx = (e.clientX - r.left) / r.width;
    const fy = (e.clientY - r.top) / r.height;
    if (fx >= 0 && fx < 1 && fy >= 0 && fy < 1) return { area, fx, fy };
  }
  return { area: AREA_NONE, fx: 0, fy: 0 };
}

function sendPointer(kind, place) {
  Module._fontedit_pointer(kind, place.area, place.fx, place.fy);
  wakeProgram();
}

// A touch or a pen is the left button: it presses with button 0 as the mouse's left does.
for (const element of [canvas, panelCanvas]) {
  element.addEventListener('pointerdown', (e) => {
    canvas.focus({ preventScroll: true });
    if (!running() || e.button !== 0 || strokePointer !== null) return;
    const place = pointerPlace(e);
    if (place.area === AREA_NONE) return;
    e.preventDefault();
    element.setPointerCapture(e.pointerId);
    strokePointer = e.pointerId;
    sendPointer(POINTER_PRESS, place);
  });
  element.addEventListener('pointermove', (e) => {
    if (e.pointerId !== strokePointer || !running()) return;
    const place = pointerPlace(e);
    if (place.area !== AREA_NONE) sendPointer(POINTER_MOVE, place);  // nothing over the page
  });
}
// A release anywhere ends the stroke, on the pictures or not.
window.addEventListener('pointerup', (e) => {
  if (e.pointerId !== strokePointer) return;
  strokePointer = null;
  if (running()) sendPointer(POINTER_RELEASE, pointerPlace(e));
});
window.addEventListener('pointercancel', (e) => {
  if (e.pointerId !== strokePointer) return;
  strokePointer = null;
  if (running()) sendPointer(POINTER_RELEASE, { area: AREA_NONE, fx: 0, fy: 0 });
});

// ---- The working folder ----

function folderPath(name) {
  return FOLDER + '/' + name;
}

function folderEntries() {
  return FS.readdir(FOLDER)
      .filter((name) => name !== '.' && name !== '..')
      .map((name) => ({ name, stat: FS.stat(folderPath(name)) }))
      .filter((e) => FS.isFile(e.stat.mode))
      .sort((a, b) => a.name.localeCompare(b.name));
}

function showFolder(entries) {
  downloadUrls.forEach((url) => URL.revokeObjectURL(url));
  downloadUrls = [];
  fileList.replaceChildren();
  for (const e of entries) {
    const item = document.createElement('li');
    const link = document.createElement('a');
    const url = URL.createObjectURL(new Blob([FS.readFile(folderPath(e.name))],
                                             { type: 'application/octet-stream' }));
    downloadUrls.push(url);
    link.href = url;
    link.download = e.name;
    link.textContent = e.name;
    const remove = document.createElement('button');
    remove.type = 'button';
    remove.className = 'delete';
    remove.textContent = word('delete');
    remove.addEventListener('click', () => deleteFont(e.name));
    item.append(link, ' ', word('size', { size: e.stat.size }), ' ', remove);
    // A font of another format (by its extension, one the picker offers) opens whole again.
    const extension = (e.name.match(/\.[^.]*$/) || [''])[0];
    if (!/^\.(set|gz)$/i.test(extension) && fileInput.accept.split(',').includes(extension)) {
      const whole = document.createElement('button');
      whole.type = 'button';
      whole.textContent = word('open-whole');
      whole.addEventListener('click', () => wholeMayGo(e.name) && openWhole(e.name, e.name, false));
      item.append(' ', whole);
    }
    fileList.append(item);
  }
}

// Writes the folder to IndexedDB; a change while a write is under way is written after it.
function persist() {
  if (fonteditStats.syncing) {
    syncAgain = true;
    return;
  }
  fonteditStats.syncing = true;
  FS.syncfs(false, (err) => {
    fonteditStats.syncing = false;
    fonteditStats.syncError = err ? String(err) : null;
    if (err) {
      console.warn('IndexedDB:', err);
      setStatus(word('folder-unsaved'));
    }
    if (syncAgain) {
      syncAgain = false;
      persist();
    }
  });
}

// Called whenever the program waits for a key, and after the page changed the folder: a font
// saved or removed shows in the list, and the folder is kept.
function idle() {
  fonteditStats.idleAfterKeys = fonteditStats.keys;
  if (wholeFont && fileMark(wholeFont.name) !== wholeFont.mark) offerWritten();
  const entries = folderEntries();
  const now = entries.map((e) => `${e.name}:${e.stat.size}:${e.stat.mtime.getTime()}`).join('/') +
      '|' + recoveryListing();
  if (now === listing) return;
  listing = now;
  showFolder(entries);
  persist();
}

// The recovery copies, so that one written or removed is stored like a font.
function recoveryListing() {
  try {
    return FS.readdir(RECOVERY_FOLDER).filter((n) => n !== '.' && n !== '..').map((n) => {
      const st = FS.stat(RECOVERY_FOLDER + '/' + n);
      return `${n}:${st.size}:${st.mtime.getTime()}`;
    }).join('/');
  } catch (e) {
    return '';
  }
}

// While the title shows unsaved changes (its bullet), closing or reloading the tab asks first;
// the recovery copy is kept in any case.
function askBeforeLeaving(e) {
  e.preventDefault();
  e.returnValue = '';
}
let leaveGuard = false;
function setTitle(text) {
  document.title = text;
  const unsaved = text.includes('\u2022');
  if (unsaved !== leaveGuard) {
    leaveGuard = unsaved;
    if (unsaved) window.addEventListener('beforeunload', askBeforeLeaving);
    else window.removeEventListener('beforeunload', askBeforeLeaving);
  }
}

// The size and time of a file of the folder, which a write changes; '' when it is not there.
function fileMark(name) {
  try {
    const st = FS.stat(folderPath(name));
    return `${st.size}:${st.mtime.getTime()}`;
  } catch (e) {
    return '';
  }
}

function fileExists(path) {
  try {
    FS.stat(path);
    return true;
  } catch (e) {
    return false;
  }
}

function sameBytes(a, b) {
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; i++) if (a[i] !== b[i]) return false;
  return true;
}

function deleteFont(name) {
  if (!ready || !fileExists(folderPath(name)) || !window.confirm(word('delete-ask', { name }))) return;
  FS.unlink(folderPath(name));
  setStatus(word('deleted', { name }));
  idle();
}

// A bundled font's bytes, from the kept build or the server; an Error naming it when neither
// has it.
async function fetchBundled(name) {
  try {
    const response = await fetch(`${name}?v=${BUILD}`);
    if (response.ok) return new Uint8Array(await response.arrayBuffer());
  } catch (e) {
    // No server and no kept build.
  }
  throw new Error(name);
}

// The bundled fonts into the folder again; one that differs is kept as NAME.bak first.
async function restoreBundled() {
  if (!ready) return;  // the folder is not there yet
  let fonts;
  try {
    fonts = await Promise.all(BUNDLED.map(async (name) => [name, await fetchBundled(name)]));
  } catch (e) {
    setStatus(word('bundled-unfetched', { name: e.message }));
    return;
  }
  const differing = fonts.filter(([name, bytes]) => fileExists(folderPath(name)) &&
                                 !sameBytes(FS.readFile(folderPath(name)), bytes))
                         .map(([name]) => name);
  const backups = differing.map((name) => name + '.bak');
  if (differing.length && !window.confirm(word('restore-ask', { names: differing.join(', '),
                                                                backups: backups.join(', ') }))) {
    return;
  }
  for (const name of differing) FS.rename(folderPath(name), folderPath(name + '.bak'));
  for (const [name, bytes] of fonts) {
    if (!fileExists(folderPath(name))) FS.writeFile(folderPath(name), bytes);
  }
  setStatus(differing.length ? word('restored-kept', { backups: backups.join(', ') })
                             : word('restored'));
  idle();
}
document.getElementById('restore').addEventListener('click', restoreBundled);

// ---- Fonts opened with the picker ----

// The outcomes of the program's fontedit_import_font (main.cpp), by number.
const IMPORT_READY = 0;
const IMPORT_REASONS = ['', 'unknown-format', 'too-large', 'damaged', 'not-holdable',
                        'not-system-font', 'bad-name'];

// A refusal of a chosen file, in the words of the page.
class Refusal extends Error {
  constructor(reason) {
    super(reason);
    this.reason = reason;
  }
}

// The folder's name of a chosen file: its own for a .set, its stem with .set for another format.
function setName(fileName) {
  const base = fileName.replace(/^.*[\\/]/, '');
  if (/\.set$/i.test(base)) return base;
  const stem = base.replace(/\.gz$/i, '').replace(/\.[^.]*$/, '');
  return (stem || 'font') + '.set';
}

async function isGzip(file) {
  const head = new Uint8Array(await file.slice(0, 2).arrayBuffer());
  return head.length === 2 && head[0] === 0x1F && head[1] === 0x8B;
}

// The file's content, unpacked by the browser when it is gzipped, at most `cap` bytes (as the
// desktop tools read it: the cap holds for the file and for what it unpacks to).
async function fileContent(file, cap) {
  const capText = cap.toLocaleString('da-DK');
  if (file.size > cap) throw new Refusal(word('too-large', { cap: capText }));
  if (!await isGzip(file)) return { content: new Uint8Array(await file.arrayBuffer()) };
  if (typeof DecompressionStream === 'undefined') throw new Refusal(word('gzip-unknown'));
  const reader = file.stream().pipeThrough(new DecompressionStream('gzip')).getReader();
  const parts = [];
  let length = 0;
  for (;;) {
    let part;
    try {
      part = await reader.read();
    } catch (e) {
      throw new Refusal(word('gzip-damaged'));
    }
    if (part.done) break;
    length += part.value.length;
    if (length > cap) {
      reader.cancel();
      throw new Refusal(word('too-large', { cap: capText }));
    }
    parts.push(part.value);
  }
  const content = new Uint8Array(length);
  let at = 0;
  for (const p of parts) {
    content.set(p, at);
    at += p.length;
  }
  return { content, gzipped: true };
}

function importReason(outcome, name, cap) {
  const id = IMPORT_REASONS[outcome] || 'damaged';
  const where = Module._fontedit_import_where();
  if (id === 'damaged' && where >= 0) {
    return word(Module._fontedit_import_where_is_offset() ? 'damaged-byte' : 'damaged-line',
                { where });
  }
  return word(id, { name, cap: cap.toLocaleString('da-DK') });
}

// Checks a chosen file and converts it into the .set its folder's name gets: its content
// unpacked, and the .set's bytes, or for a font of another format that gives none (one larger
// than the editor holds, of a name it cannot type, or one the conversion refuses) the reason.
async function importFont(file, name) {
  // The program tells the format, and so the cap, by the name without .gz.
  const plainName = file.name.replace(/^.*[\\/]/, '').replace(/\.gz$/i, '') || 'font';
  const cap = callProgram(Module._fontedit_input_cap, [plainName]);
  if (cap === 0) throw new Refusal(word('unknown-format'));
  const { content, gzipped } = await fileContent(file, cap);
  const font = { plainName, content, gzipped, set: null };
  try { FS.mkdir(IMPORT_FOLDER); } catch (e) { /* there already */ }
  const source = IMPORT_FOLDER + '/' + plainName;
  const converted = IMPORT_FOLDER + '/converted.set';
  FS.writeFile(source, content);
  try {
    const outcome = callProgram(Module._fontedit_import_font,
                                [source, folderPath(name), converted]);
    const detail = Module.UTF8ToString(Module._fontedit_import_text(0));
    if (detail) console.warn(`${file.name}:`, detail);
    if (outcome !== IMPORT_READY) {
      // Another format may still be read whole: it is tried, and refused for this reason.
      font.refusal = importReason(outcome, name, cap);
      if (/\.set$/i.test(plainName)) throw new Refusal(font.refusal);
      return font;
    }
    const warnings = Module.UTF8ToString(Module._fontedit_import_text(1));
    if (warnings) console.warn(`${file.name}:`, warnings);
    font.set = { bytes: FS.readFile(converted), warnings: warnings ? warnings.split('\n').length : 0 };
    return font;
  } finally {
    FS.unlink(source);
    if (fileExists(converted)) FS.unlink(converted);
  }
}

// Asks in the status line whether a font of another format is opened whole or put into the
// folder as a .set; true, false, or null when another question or choice came first.
function askWhole(file, name) {
  if (answerAsked) answerAsked(null);
  return new Promise((resolve) => {
    answerAsked = (whole) => {
      answerAsked = null;
      statusLine.querySelectorAll('button').forEach((b) => b.remove());
      resolve(whole);
    };
    setStatus(word('whole-ask', { file, name }));
    for (const [choice, label] of [['whole', 'whole'], ['set', 'as-set']]) {
      const button = document.createElement('button');
      button.type = 'button';
      button.dataset.choice = choice;
      button.textContent = word(label);
      button.addEventListener('click', () => answerAsked && answerAsked(choice === 'whole'));
      statusLine.append(' ', button);
    }
  });
}

// Whether the font opened whole may be replaced by `file`: changes not written back would be
// lost but for the page shown, which is kept as a recovery copy; the user is asked.
function wholeMayGo(file) {
  if (!Module._fontedit_whole_unwritten() || window.confirm(word('whole-unwritten-ask', { file }))) {
    return true;
  }
  setStatus(word('not-opened', { file }));
  return false;
}

// A font of the folder (`name`, in its own format) opened whole in the editor (wholeMayGo has
// said yes); `file` and `gzipped` are the user's file, which the download after a write-back is
// named and packed as. False, with `reason` in the status line, when it is not a font read whole.
function openWhole(name, file, gzipped, reason = word('damaged')) {
  if (!running()) return false;
  if (callProgram(Module._fontedit_open_whole, [folderPath(name)]) !== IMPORT_READY) {
    console.warn(`${file}:`, Module.UTF8ToString(Module._fontedit_import_text(0)));
    setStatus(word('open-failed', { file, reason }));
    return false;
  }
  wholeFont = { name, file, gzipped, mark: fileMark(name) };
  setStatus(word('opened-whole', { file, name }));
  wakeProgram();
  idle();
  return true;
}

// The font opened whole has been written back into the folder: offered for download as the
// user's file was named, gzipped again when it was.
async function offerWritten() {
  const font = wholeFont;
  font.mark = fileMark(font.name);
  if (!font.mark) return;  // deleted from the folder: a write-back puts it there again
  let data = new Blob([FS.readFile(folderPath(font.name))]);
  if (font.gzipped) {
    data = await new Response(data.stream().pipeThrough(new CompressionStream('gzip'))).blob();
  }
  if (writtenUrl) URL.revokeObjectURL(writtenUrl);
  writtenUrl = URL.createObjectURL(new Blob([data], { type: 'application/octet-stream' }));
  setStatus(word('written-back', { name: font.name }));
  const link = document.createElement('a');
  link.href = writtenUrl;
  link.download = font.file;
  link.textContent = word('download', { file: font.file });
  statusLine.append(' ', link);
}

async function openFont(file) {
  const name = setName(file.name);
  let font;
  try {
    font = await importFont(file, name);
  } catch (e) {
    // A refusal says why; anything else (the file gone from the disk meanwhile, say) is the
    // browser's, in its words, for the console.
    if (!(e instanceof Refusal)) console.warn(`${file.name}:`, e);
    const reason = e instanceof Refusal ? e.reason : word('unreadable');
    setStatus(word('open-failed', { file: file.name, reason }));
    return;
  }
  // A font of another format is opened whole, or put into the folder as a .set, as the user
  // says where both can be done.
  let whole = !font.set;
  if (font.set && !/\.set$/i.test(font.plainName)) whole = await askWhole(file.name, name);
  if (whole === null || whole && !wholeMayGo(file.name)) return;
  const [kept, bytes] = whole ? [font.plainName, font.content] : [name, font.set.bytes];
  const target = folderPath(kept);
  if (fileExists(target) && !sameBytes(FS.readFile(target), bytes) &&
      !window.confirm(word('replace-ask', { name: kept }))) {
    setStatus(word('not-opened', { file: file.name }));
    return;
  }
  const before = fileExists(target) ? FS.readFile(target) : null;
  FS.writeFile(target, bytes);
  if (whole) {
    // Not a font read whole either: the folder as it was.
    if (!openWhole(kept, file.name.replace(/^.*[\\/]/, ''), font.gzipped, font.refusal)) {
      if (before) FS.writeFile(target, before);
      else FS.unlink(target);
    }
    return;
  }
  setStatus(font.set.warnings ? word('opened-warned', { file: file.name, name,
                                                        count: font.set.warnings })
                              : word('opened', { file: file.name, name }));
  idle();
  return name;
}

// A font dropped on the page: opened into the folder as the button opens one, then handed to the
// editor, which loads it as "Hent font" does.
document.addEventListener('dragover', (e) => {
  if (ready && e.dataTransfer && e.dataTransfer.types.includes('Files')) e.preventDefault();
});
document.addEventListener('drop', async (e) => {
  if (!ready || !e.dataTransfer || e.dataTransfer.files.length === 0) return;
  e.preventDefault();
  for (const file of Array.from(e.dataTransfer.files)) {
    const name = await openFont(file);
    if (name && running()) {
      callProgram(Module._fontedit_drop, [folderPath(name)]);
      wakeProgram();
    }
  }
  canvas.focus({ preventScroll: true });
});

document.getElementById('open-font').addEventListener('click', () => {
  if (ready) fileInput.click();  // the folder and the program are there
});
fileInput.addEventListener('change', async () => {
  try {
    for (const file of Array.from(fileInput.files)) await openFont(file);
  } finally {
    fileInput.value = '';
    fonteditStats.picked++;
    canvas.focus({ preventScroll: true });
  }
});

// ---- Offline: the service worker keeps this build ----

function keepOffline() {
  if (!('serviceWorker' in navigator) || !window.isSecureContext) return;
  const hadController = navigator.serviceWorker.controller !== null;
  navigator.serviceWorker.register('sw.js').catch((e) => console.warn('service worker:', e));
  // A newer build took over while this one runs (its page was kept from an earlier visit):
  // this page goes on as it is until the user asks for the new one.
  navigator.serviceWorker.addEventListener('controllerchange', () => {
    if (hadController) setStatusWithButton(word('updated'), word('use-update'),
                                           () => location.reload());
  });
}

// ---- Start and end ----

// Before the program starts: the folder from IndexedDB, the bundled fonts where missing.
function prepareFolder() {
  addRunDependency('fontedit-folder');
  FS.mkdir(FOLDER);
  FS.mount(IDBFS, {}, FOLDER);
  FS.syncfs(true, async (err) => {
    if (err) {
      console.warn('IndexedDB:', err);
      setStatus(word('folder-unread'));
    }
    for (const name of BUNDLED) {
      if (fileExists(folderPath(name))) continue;
      try {
        FS.writeFile(folderPath(name), await fetchBundled(name));
      } catch (e) {
        setStatus(word('bundled-unfetched', { name }));
      }
    }
    FS.chdir(FOLDER);
    idle();
    ready = true;
    removeRunDependency('fontedit-folder');
  });
}

function ended(code) {
  fonteditStats.ended = code;
  idle();
  // Its font, unsaved or not, is in the folder now (a recovery copy at the end): nothing to ask.
  if (leaveGuard) {
    leaveGuard = false;
    window.removeEventListener('beforeunload', askBeforeLeaving);
  }
  // Neither "Afslut" nor Ctrl-Break: a fault, at the start when a bundled font does not load.
  const fault = code !== 0 && code !== 255;
  setStatusWithButton(word('ended', { code }) + (fault ? ' ' + word('ended-fault') : ''),
                      word('again'), () => location.reload());
}

var Module = {
  preRun: [prepareFolder],
  // The picker offers the extensions of the formats the program reads; the list, listed before
  // them, offers its fonts of another format opened whole.
  onRuntimeInitialized: () => {
    fileInput.accept = Module.UTF8ToString(Module._fontedit_font_accept());
    showFolder(folderEntries());
  },
  print: (text) => console.log(text),
  printErr: (text) => console.warn(text),
  locateFile: (file, prefix) => `${prefix}${file}?v=${BUILD}`,
  fonteditPage: {
    present, panel, bell, wait, idle, ended,
    title: setTitle,
    keyToFrame: (ms) => fonteditStats.keyToFrameMs.push(ms),
  },
};
setStatus(word('starting'));
keepOffline();
layout();
canvas.focus({ preventScroll: true });
