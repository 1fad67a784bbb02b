// The page around the editor: the canvas, the keys, the working folder and its files.
//
// The program (fontedit.js, built with emscripten) runs in the folder /fonts, which IndexedDB
// keeps across reloads. At the first start the folder gets the two bundled fonts; fonts already
// there are the user's and are never overwritten. The program calls Module.fonteditPage for the
// picture, the bell, its key wait and its idle moments (console/machine/web/web_machine.h).
'use strict';

const FOLDER = '/fonts';
const RECOVERY_FOLDER = FOLDER + '/.recovery';  // the editor's recovery copies, kept with the fonts
const IMPORT_FOLDER = '/import';
const BUNDLED = ['8x8font.SET', 'normal.set'];

const canvas = document.getElementById('screen');
const context = canvas.getContext('2d', { alpha: false });
const panelCanvas = document.getElementById('panel');
const panelContext = panelCanvas.getContext('2d', { alpha: false });
const PANEL_STRETCH = 3 / 2;  // the panel's pixels are shown as tall as the display's
const PICTURE_GAP = 8;        // CSS pixels between the display and the panel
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
};
window.fonteditStats = fonteditStats;

let shape = { w: 720, h: 516 };  // the monitor's picture: the bitmap, its pixels 3:2 tall
let wake = null;                 // ends the program's key wait
let ready = false;
let listing = '';
let syncAgain = false;
let downloadUrls = [];
let audio = null;

function setStatus(text) {
  statusLine.textContent = text;
}

// ---- The canvas ----

// The display, and the panel right of it, at one scale that fits the page.
function layout() {
  const box = document.getElementById('display').getBoundingClientRect();
  const panelW = panelCanvas.hidden ? 0 : panelCanvas.width;
  const panelH = panelCanvas.hidden ? 0 : panelCanvas.height * PANEL_STRETCH;
  const availW = Math.max(160, box.width - (panelW ? PICTURE_GAP : 0));
  const availH = Math.max(120, window.innerHeight - 60);
  let scale = Math.min(availW / (shape.w + panelW), availH / Math.max(shape.h, panelH));
  // Whole device pixels per machine pixel where there is room, so the columns stay even.
  const dpr = window.devicePixelRatio || 1;
  if (scale * dpr >= 1) scale = Math.floor(scale * dpr) / dpr;
  canvas.style.width = Math.round(shape.w * scale) + 'px';
  canvas.style.height = Math.round(shape.h * scale) + 'px';
  panelCanvas.style.width = Math.round(panelW * scale) + 'px';
  panelCanvas.style.height = Math.round(panelH * scale) + 'px';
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

document.addEventListener('keydown', (e) => {
  if (!ready || fonteditStats.ended !== null || e.isComposing) return;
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
  if (!ready || fonteditStats.ended !== null) return;
  Module._fontedit_break(performance.now());
  wakeProgram();
});

// ---- The pointer: the left button on the display or the panel ----

const POINTER_PRESS = 0, POINTER_MOVE = 1, POINTER_RELEASE = 2;
const AREA_NONE = 0, AREA_DISPLAY = 1, AREA_PANEL = 2;
let buttonDown = false;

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

for (const element of [canvas, panelCanvas]) {
  element.addEventListener('pointerdown', (e) => {
    canvas.focus();
    if (!ready || fonteditStats.ended !== null || e.button !== 0) return;
    const place = pointerPlace(e);
    if (place.area === AREA_NONE) return;
    e.preventDefault();
    element.setPointerCapture(e.pointerId);
    buttonDown = true;
    sendPointer(POINTER_PRESS, place);
  });
  element.addEventListener('pointermove', (e) => {
    if (!buttonDown || fonteditStats.ended !== null) return;
    const place = pointerPlace(e);
    if (place.area !== AREA_NONE) sendPointer(POINTER_MOVE, place);  // nothing over the page
  });
}
// A release anywhere ends the stroke, on the pictures or not.
window.addEventListener('pointerup', (e) => {
  if (!buttonDown || e.button !== 0) return;
  buttonDown = false;
  if (fonteditStats.ended === null) sendPointer(POINTER_RELEASE, pointerPlace(e));
});
window.addEventListener('pointercancel', () => {
  if (!buttonDown) return;
  buttonDown = false;
  if (fonteditStats.ended === null) sendPointer(POINTER_RELEASE, pointerPlace({ clientX: -1,
                                                                               clientY: -1 }));
});

// ---- The working folder ----

function folderEntries() {
  return FS.readdir(FOLDER)
      .filter((name) => name !== '.' && name !== '..')
      .map((name) => ({ name, stat: FS.stat(FOLDER + '/' + name) }))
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
    const url = URL.createObjectURL(new Blob([FS.readFile(FOLDER + '/' + e.name)],
                                             { type: 'application/octet-stream' }));
    downloadUrls.push(url);
    link.href = url;
    link.download = e.name;
    link.textContent = e.name;
    item.append(link, ` (${e.stat.size} byte)`);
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
    if (err) setStatus('Mappen kunne ikke gemmes i browseren: ' + err);
    if (syncAgain) {
      syncAgain = false;
      persist();
    }
  });
}

// Called whenever the program waits for a key: a font it saved shows in the list and is kept.
function idle() {
  fonteditStats.idleAfterKeys = fonteditStats.keys;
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

// The folder's name of a chosen file: its own for a .set, its stem with .set for another format.
function setName(fileName) {
  const base = fileName.replace(/^.*[\\/]/, '');
  if (/\.set$/i.test(base)) return base;
  const stem = base.replace(/\.gz$/i, '').replace(/\.[^.]*$/, '');
  return (stem || 'font') + '.set';
}

async function openFont(file) {
  const bytes = new Uint8Array(await file.arrayBuffer());
  const name = setName(file.name);
  const target = FOLDER + '/' + name;
  let font = bytes;
  let warnings = '';
  if (!/\.set$/i.test(file.name)) {
    // Converted by the font-file formats library, as fontedit-font converts.
    try { FS.mkdir(IMPORT_FOLDER); } catch (e) { /* there already */ }
    const source = IMPORT_FOLDER + '/' + file.name.replace(/^.*[\\/]/, '');
    const converted = IMPORT_FOLDER + '/converted.set';
    FS.writeFile(source, bytes);
    const ok = callProgram(Module._fontedit_convert_font, [source, converted]);
    warnings = Module.UTF8ToString(Module._fontedit_convert_message());
    FS.unlink(source);
    if (!ok) {
      setStatus(`${file.name} kunne ikke åbnes: ${warnings}`);
      return;
    }
    font = FS.readFile(converted);
    FS.unlink(converted);
  }
  if (fileExists(target) && !sameBytes(FS.readFile(target), font) &&
      !window.confirm(`Der er allerede en font ${name} i mappen. Erstat den?`)) {
    setStatus(`${file.name} blev ikke åbnet.`);
    return;
  }
  FS.writeFile(target, font);
  setStatus(`${file.name} ligger nu i mappen som ${name}: Filer → fontNavn, Hent font.` +
            (warnings ? ` (${warnings})` : ''));
  idle();
}

document.getElementById('open-font').addEventListener('click', () => fileInput.click());
fileInput.addEventListener('change', async () => {
  for (const file of Array.from(fileInput.files)) await openFont(file);
  fileInput.value = '';
  canvas.focus();
});

// Before the program starts: the folder from IndexedDB, the bundled fonts where missing.
function prepareFolder() {
  addRunDependency('fontedit-folder');
  FS.mkdir(FOLDER);
  FS.mount(IDBFS, {}, FOLDER);
  FS.syncfs(true, async (err) => {
    if (err) setStatus('Mappen i browseren kunne ikke læses: ' + err);
    try {
      for (const name of BUNDLED) {
        if (fileExists(FOLDER + '/' + name)) continue;
        const response = await fetch(name);
        if (!response.ok) throw new Error(`${name}: ${response.status}`);
        FS.writeFile(FOLDER + '/' + name, new Uint8Array(await response.arrayBuffer()));
      }
    } catch (e) {
      setStatus('De medfølgende fonte kunne ikke hentes: ' + e.message);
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
  setStatus(`Editoren er stoppet (status ${code}).`);
  const again = document.createElement('button');
  again.type = 'button';
  again.textContent = 'Start igen';
  again.addEventListener('click', () => location.reload());
  statusLine.append(' ', again);
}

var Module = {
  preRun: [prepareFolder],
  // The picker offers the extensions of the formats the program reads.
  onRuntimeInitialized: () => {
    fileInput.accept = Module.UTF8ToString(Module._fontedit_font_accept());
  },
  print: (text) => console.log(text),
  printErr: (text) => console.warn(text),
  fonteditPage: {
    present, panel, bell, wait, idle, ended,
    title: setTitle,
    keyToFrame: (ms) => fonteditStats.keyToFrameMs.push(ms),
  },
};
layout();
canvas.focus();
