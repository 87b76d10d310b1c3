// SPDX-License-Identifier: LGPL-2.1-or-later
// The page: the program runs in a worker (vorsel-worker.js), blocking in its
// own polling loops as on the PC; this thread draws its frames on the
// canvas, queues the user's pointer, keys and files for it, and starts the
// audio worklet at the first click, tap or key. Query options: opl=CORE,
// card=MODEL, pass-rate=N, song=NAME (the command tail) or song=URL, iolog=1 (the I/O log kept in
// vorsel.ioLog), tap=1 (the worklet's output kept in vorsel.tap).
'use strict';

const params = new URLSearchParams(location.search);
const $ = (id) => document.getElementById(id);
const canvas = $('screen');
const message = $('message');
const instruction = $('instruction');
const progress = $('progress');
const coreLabel = $('core');
const cardLabel = $('card');
const exportButtons = {wav: $('export-wav'), flac: $('export-flac'), vgm: $('export-vgm'), midi: $('export-midi')};
// The option of each export and its file's extension and type, as natively.
const EXPORTS = {wav: ['--wav', 'wav', 'audio/wav'], flac: ['--audio', 'flac', 'audio/flac'],
                 vgm: ['--vgm', 'vgm', 'application/octet-stream'], midi: ['--midi', 'mid', 'audio/midi']};
const keyButtons = {Escape: $('key-escape'), Enter: $('key-enter')};
const gestureButtons = {open: $('gesture-open'), play: $('gesture-play')};
// The cores and cards, the machine's own tables as its worker posts them
// first: {cores: [{name, value}], cards: [{name, title, value}],
// defaultCore, defaultCard}.
let resolveChoices;
const choices = new Promise((resolve) => { resolveChoices = resolve; });
const queryOptions = ({cores, cards}) => `the page's options: ?opl=${cores.map(({name}) => name).join('|')}, ` +
  `?card=${cards.map(({name}) => name).join('|')}, ?pass-rate=N, ?song=NAME`;
const SOUND_START_MS = 5000;

// What the page shows and keeps; the end-to-end test reads it.
const vorsel = globalThis.vorsel = {
  firstFrameMs: null, frames: 0,
  status: {file: '', path: '', core: params.get('opl'), card: params.get('card'), playing: false}, choices: null,
  ended: null, stderr: [], said: [], bundled: [], link: null, fetchedSong: null, ioLog: '', tap: params.has('tap') ? [] : null, audio: null,
};

// Every message is shown and announced (the element is aria-live); a
// failure stays until the next message.
function say(text, failure = false) {
  message.textContent = text;
  message.classList.toggle('failure', failure);
  if (text) vorsel.said.push(text);
}
const failed = (text) => say(text, true);

const link = new VorselLink(VorselLink.createBuffers());
const worker = new Worker('vorsel-worker.js');

// ---- the screen: the largest size that fits beside the page's other lines,
// a whole factor of 640x480 in device pixels where one fits, else a
// nearest-neighbour scale below 1; measured again on every resize
// The canvas keeps its 640x480 CSS pixels and is scaled by a transform:
// layout rounds sizes to 1/64 CSS pixel, which at 3 device pixels a pixel
// would lose or double a column (640 / 3 is no such size), while a transform
// maps 640 canvas pixels on 640 x factor device pixels exactly. Its frame
// takes the scaled size in the layout and clips nothing (layout's 1/64
// rounds 640 / 3 down, and Chromium's clip took the last column off). Its
// left edge is put on a whole device pixel, and on a whole CSS pixel too
// where a CSS pixel is whole device pixels: Firefox draws a transformed
// canvas whose box starts a third of a CSS pixel in one device pixel to the
// left, its first column cut off.
const frame = $('screen-frame');
let fittedRatio = 0;
function fitCanvas() {
  const ratio = fittedRatio = devicePixelRatio || 1;
  // The page's other lines take their height whatever the canvas's.
  const main = document.querySelector('main');
  const style = getComputedStyle(main);
  const rest = main.getBoundingClientRect().height - frame.getBoundingClientRect().height;
  const room = main.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
  const fit = Math.max(1 / 16, Math.min(room * ratio / 640, (innerHeight - rest) * ratio / 480));
  const factor = fit >= 1 ? Math.floor(fit) : fit;
  const scale = factor / ratio;
  // The frame's box starts at main's padding, a whole CSS pixel.
  const centred = (room - 640 * scale) / 2;
  const left = Number.isInteger(ratio) ? Math.floor(centred) : Math.floor(centred * ratio) / ratio;
  const size = [`${640 * scale}px`, `${480 * scale}px`, `${left}px`];
  if (frame.style.width === size[0] && frame.style.height === size[1] && frame.style.marginLeft === size[2]) return;
  [frame.style.width, frame.style.height, frame.style.marginLeft] = size;
  // A millionth more: a browser that holds the scale in single precision
  // (640 / 3 a hair short) keeps the last column.
  canvas.style.transform = `scale(${scale * (1 + 1e-6)})`;
}
addEventListener('resize', fitCanvas);
if (globalThis.visualViewport) visualViewport.addEventListener('resize', fitCanvas);
if (screen.orientation) screen.orientation.addEventListener('change', fitCanvas);
// A line of the page that grows or goes (the progress, the instruction, a
// long message) resizes main; the canvas's own size change gives the same fit.
new ResizeObserver(fitCanvas).observe(document.querySelector('main'));
fitCanvas();

const context = canvas.getContext('2d', {alpha: false});
const image = context.createImageData(640, 480);
let frameSequence = 0;
function draw() {
  // A zoom or a move to another screen changes the device pixels alone,
  // without a resize.
  if (devicePixelRatio !== fittedRatio) fitCanvas();
  const taken = link.takeFrame(image.data, frameSequence);
  if (taken) {
    frameSequence = taken.sequence;
    if (taken.end > taken.first) context.putImageData(image, 0, 0, 0, taken.first, 640, taken.end - taken.first);
    if (vorsel.frames++ === 0) firstFrame();
  }
  if (vorsel.ended === null) requestAnimationFrame(draw);
}
requestAnimationFrame(draw);

function firstFrame() {
  vorsel.firstFrameMs = performance.now();  // since navigation began
  progress.hidden = true;
  fitCanvas();
  canvas.focus();
}

// ---- input: the pointer or finger over the canvas as screen pixels, keys
// by name while the canvas has focus
const I = VorselLink.INPUT;
function screenPoint(event) {
  const box = canvas.getBoundingClientRect();
  const clamp = (v, n) => Math.min(n - 1, Math.max(0, Math.floor(v)));
  return [clamp((event.clientX - box.left) * 640 / box.width, 640), clamp((event.clientY - box.top) * 480 / box.height, 480)];
}
const buttonBit = (button) => (button === 0 ? 1 : button === 2 ? 2 : 0);
const held = new Map();  // button bit -> the screen pixel it was last at
function release(bit) {
  if (!held.has(bit)) return;
  link.pushInput(I.button, ...held.get(bit), bit);
  held.delete(bit);
}
canvas.addEventListener('pointermove', (event) => {
  if (!event.isPrimary) return;
  const point = screenPoint(event);
  for (const bit of held.keys()) held.set(bit, point);
  link.pushInput(I.move, ...point);
});
canvas.addEventListener('pointerdown', (event) => {
  if (!event.isPrimary) return;
  startAudio();
  canvas.focus();
  const bit = buttonBit(event.button);
  if (!bit) return;
  canvas.setPointerCapture(event.pointerId);
  const point = screenPoint(event);
  held.set(bit, point);
  // A finger has no hover: the pointer goes there first.
  link.pushInput(I.move, ...point);
  link.pushInput(I.button, ...point, bit | 4);
  event.preventDefault();
});
canvas.addEventListener('pointerup', (event) => {
  if (!event.isPrimary) return;
  const bit = buttonBit(event.button);
  if (held.has(bit)) held.set(bit, screenPoint(event));
  release(bit);
});
// A gesture the browser took over, or a capture lost: the finger let go
// where it last was.
for (const type of ['pointercancel', 'lostpointercapture']) {
  canvas.addEventListener(type, (event) => { if (event.isPrimary) for (const bit of [...held.keys()]) release(bit); });
}
canvas.addEventListener('contextmenu', (event) => event.preventDefault());
// The page will not hear of a release elsewhere.
addEventListener('blur', () => { for (const bit of [...held.keys()]) release(bit); });

const NAMED_KEYS = new Set(['Enter', 'Tab', 'Escape', 'Backspace', 'ArrowUp', 'ArrowDown', 'ArrowLeft', 'ArrowRight',
  'Home', 'End', 'PageUp', 'PageDown', 'Insert', 'Delete', 'F1', 'F2', 'F3', 'F4', 'F5', 'F6', 'F7', 'F8', 'F9', 'F10']);
function sendKey(key, ctrl = false) {
  startAudio();
  link.pushInput(I.key, 0, 0, ctrl ? 1 : 0, key);
}
canvas.addEventListener('keydown', (event) => {
  if (event.altKey || event.metaKey || vorsel.ended !== null) return;
  // Tab is the program's (the open dialog's lists); Shift+Tab, which the
  // program reads as nothing, leaves the screen for the page's buttons.
  if (event.key === 'Tab' && event.shiftKey) {
    event.preventDefault();
    $('gesture-open').focus();
    return;
  }
  if (event.key === 'F12' || event.key === 'F11') {
    startAudio();
    if (!event.repeat) link.pushInput(event.key === 'F12' ? I.nextCore : I.nextCard);
  } else if (NAMED_KEYS.has(event.key) || [...event.key].length === 1) {
    sendKey(event.key, event.ctrlKey);
  } else {
    return;
  }
  event.preventDefault();
});
// The on-screen keys, for a phone's user in the open dialog.
for (const [key, button] of Object.entries(keyButtons)) {
  button.addEventListener('click', () => {
    sendKey(key);
    canvas.focus();
  });
}

// The program's menus and icons want a mouse: these buttons make its
// gestures for the keyboard's user and the phone's, pointer records 60 ms
// apart (each seen by the program's polls), as a hand would.
const GESTURES = {
  open: [[50, 10, true], [50, 20, true], [50, 35, true], [50, 35, false]],  // FILE, down to Open, released
  play: [[300, 462, true], [300, 462, false]],                              // the Play icon, clicked
};
async function makeGesture(steps) {
  startAudio();
  for (const [x, y, down] of steps) {
    link.pushInput(I.move, x, y);
    link.pushInput(I.button, x, y, down ? 5 : 1);
    await new Promise((resolve) => setTimeout(resolve, 60));
  }
}
for (const [name, button] of Object.entries(gestureButtons)) {
  button.addEventListener('click', () => {
    canvas.focus();
    makeGesture(GESTURES[name]);
  });
}

// ---- files: the bundled songs, and the user's, into C:\SONGS
const pendingFiles = [];
function offerFiles() {
  while (pendingFiles.length && link.offerFile(pendingFiles[0].name, pendingFiles[0].bytes, pendingFiles[0].open)) {
    pendingFiles.shift();
  }
  if (pendingFiles.length) setTimeout(offerFiles, 5);
}
// The songs added on an earlier visit come back, as if added again.
const store = globalThis.indexedDB ? VorselStore.open().catch(() => null) : Promise.resolve(null);
async function restoreSongs() {
  const kept = await (await store)?.all() || [];
  for (const {name, bytes} of kept) pendingFiles.push({name, bytes, open: false});
  offerFiles();
  $('forget-songs').hidden = kept.length === 0;
  vorsel.restored = kept.map(({name}) => name);
}
async function keepSong(name, bytes) {
  const kept = await store;
  if (!kept) return;
  await kept.add(name, bytes).catch(() => {});
  $('forget-songs').hidden = false;
}
$('forget-songs').addEventListener('click', async () => {
  await (await store)?.clear();
  $('forget-songs').hidden = true;
  say('The songs you added are forgotten here: the next visit starts without them.');
});

const isSong = (name) => /\.vsl$/i.test(name);
const isMidi = (name) => /\.(mid|midi|smf|kar)$/i.test(name);

// A MIDI file becomes a song by vorsel-compose's --from-midi, as natively
// in C:\SONGS: named as it names it (the MIDI file's stem, .VSL or .vsl by
// the stem's case); with "Split long MIDI pieces" ticked, --split: a piece
// too long for one song becomes songs STEM1, STEM2 and on. Its lines
// (stderr's report of what was left out, dropped or shortened, stdout's of
// what it wrote) are the native ones, in their order.
const splitMidi = $('midi-split');
async function importMidi(name, bytes) {
  const args = ['--from-midi', name, ...(splitMidi.checked ? ['--split'] : [])];
  const result = await runOwnWorker('compose', args, [{name, bytes}]);
  const lines = result.messages.filter((line) => line.trim());
  // The songs in the order it wrote them.
  const names = lines.map((line) => /^wrote (.+?): /.exec(line)).filter(Boolean).map((found) => found[1])
    .filter((written) => result.outputs[written]);
  if (!names.length) throw new Error(lines.join('\n') || 'no song was written');
  return {songs: names.map((written) => ({name: written, bytes: result.outputs[written]})), lines};
}

async function addFiles(files, openOne) {
  if (vorsel.ended !== null) return;
  const taken = [...files].filter((file) => isSong(file.name) || isMidi(file.name));
  if (taken.length < files.length) failed('Only .VSL songs and MIDI files (.mid) can be added.');
  for (const file of taken) {
    if (file.size > VorselLink.FILE_BYTES && isSong(file.name)) {
      failed(`${file.name} is too large to be a song.`);
      continue;
    }
    let songs = [{name: file.name, bytes: new Uint8Array(await file.arrayBuffer())}], lines = [];
    if (isMidi(file.name)) {
      say(`${file.name}: importing…`);
      try {
        ({songs, lines} = await importMidi(file.name, songs[0].bytes));
      } catch (error) {
        failed(`${file.name}: not imported:\n${error.message}`);
        continue;
      }
      vorsel.imported = songs;
    }
    // The first of a split piece opens.
    const open = openOne && taken.length === 1;
    songs.forEach(({name, bytes}, k) => {
      pendingFiles.push({name, bytes, open: open && k === 0});
      keepSong(name, bytes);
    });
    // Whether it opens, the program decides: a file it refuses is said by
    // its own line on stderr.
    const names = songs.map(({name}) => name).join(', ');
    const imported = isMidi(file.name) ? ` imported as ${names},` : '';
    const where = open ? `, opening ${isMidi(file.name) ? songs[0].name : 'it'}`
                       : ` (FILE, Open lists ${songs.length > 1 ? 'them' : 'it'})`;
    const thinned = !splitMidi.checked && lines.some((line) => line.includes('--split writes every note'))
      ? '\nTick "Split long MIDI pieces" and add it again to keep every note.' : '';
    say(`${file.name}:${imported} added to C:\\SONGS${where}.${lines.length ? '\n' + lines.join('\n') : ''}${thinned}`);
  }
  offerFiles();
}
$('add-songs').addEventListener('click', () => $('picker').click());
$('picker').addEventListener('change', (event) => addFiles(event.target.files, false));
addEventListener('dragover', (event) => { event.preventDefault(); document.body.classList.add('dragging'); });
addEventListener('dragleave', () => document.body.classList.remove('dragging'));
addEventListener('drop', (event) => {
  event.preventDefault();
  document.body.classList.remove('dragging');
  addFiles(event.dataTransfer.files, true);
});

// ---- the worker
function showStatus(data) {
  vorsel.status = {file: data.file.trimEnd(), path: data.path, core: data.core, card: data.card,
                   cardTitle: data.cardTitle, playing: data.playing, bytes: data.bytes};
  coreLabel.textContent = `OPL core: ${data.core}`;
  cardLabel.textContent = `Card: ${data.cardTitle}`;
  for (const button of Object.values(exportButtons)) button.disabled = !data.bytes;
  const song = vorsel.status.file.split('\\').pop();
  document.title = song ? `${song}${data.playing ? ' (playing)' : ''} – vorsel` : 'vorsel';
  // The instruction stays until a song plays; its place stays too, so that
  // the screen keeps its size.
  if (data.playing) instruction.style.visibility = 'hidden';
}

worker.onmessage = ({data}) => {
  switch (data.type) {
    case 'choices':
      vorsel.choices = data;
      vorsel.status.core ||= data.defaultCore;
      vorsel.status.card ||= data.defaultCard;
      resolveChoices(data);
      break;
    case 'started':
      for (const button of [...Object.values(keyButtons), ...Object.values(gestureButtons)]) button.disabled = false;
      restoreSongs().then(() => songUrl && openSongFromUrl(songUrl));
      break;
    case 'status': showStatus(data); break;
    case 'iolog': vorsel.ioLog += data.a; break;
    case 'stderr':
      vorsel.stderr.push(data.a);
      // The program's own words: a switch of core or card as news, anything
      // else as the failure it is.
      say(data.a, !/^vorsel: (OPL core|card) /.test(data.a));
      break;
    case 'ended': ended(Number(data.a)); break;
    case 'failed': failed(`The page could not start the player: ${data.message}`); break;
  }
};
// A script the worker could not load (vorsel-worker.js, vorsel-link.js,
// vorsel-machine.js): which one, the server says.
worker.onerror = async (event) => {
  event.preventDefault();
  const missing = await missingFiles(['vorsel-worker.js', 'vorsel-link.js', 'vorsel-machine.js']);
  failed(missing.length ? `The page could not load ${missing.join(', ')}.` : `The player stopped: ${event.message}`);
};

async function missingFiles(names) {
  const found = await Promise.all(names.map((name) => fetch(name, {method: 'HEAD'}).then((r) => r.ok, () => false)));
  return names.filter((name, i) => !found[i]).map((name) => `${name}`);
}

// At the program's end (FILE, Exit): the sound fades out and its context
// closes, the controls that need the program go, and the page offers to
// start again.
function ended(status) {
  vorsel.ended = status;
  frame.classList.add('ended');
  for (const button of [...Object.values(exportButtons), ...Object.values(keyButtons), ...Object.values(gestureButtons),
                        $('add-songs'), splitMidi]) {
    button.disabled = true;
  }
  const restart = $('restart');
  restart.hidden = false;
  restart.focus();
  instruction.style.visibility = 'hidden';
  const said = status === 0 ? 'The program has ended.' : `The program has ended (status ${status}).`;
  if (status === 2) failed(`${message.textContent} (${queryOptions(vorsel.choices)})`);
  else if (status !== 0 && message.textContent) failed(`${message.textContent} ${said}`);
  else say(`${said} Press Start again to run it once more.`);
  stopAudio();
}
$('restart').addEventListener('click', () => location.reload());

function commandLine() {
  const args = [];
  if (params.has('opl')) args.push('--opl', params.get('opl'));
  if (params.has('card')) args.push('--card', params.get('card'));
  if (params.has('pass-rate')) args.push('--pass-rate', params.get('pass-rate'));
  if (params.has('iolog')) args.push('--io-log', 'page');
  if (params.has('song') && !songUrl) args.push('--', params.get('song'));
  return args;
}

// ---- ?song=URL and the page's own link
// ?song= is the command tail, a name in C:\SONGS, unless it is an address
// (scheme://..., or a path from /, ./ or ../): then the page fetches the
// file, from its own site or from https (whose server must allow it:
// CORS), and adds it as a dropped file is added (a MIDI file imported),
// under the last part of its path. Nothing else of the address reaches the
// program.
const songUrl = params.has('song') && /^([a-z][a-z0-9+.-]*:\/\/|\.{0,2}\/)/i.test(params.get('song'))
  ? new URL(params.get('song'), location.href) : null;
const kMostFetchedBytes = 16 << 20;  // the MIDI importer's limit; a song is smaller still

async function openSongFromUrl(url) {
  if (url.origin !== location.origin && url.protocol !== 'https:') {
    return failed(`${url.href}: the page opens songs from its own site or over https only.`);
  }
  say(`Fetching ${url.href}…`);
  let bytes;
  try {
    const response = await fetch(url, {mode: url.origin === location.origin ? 'same-origin' : 'cors', credentials: 'omit'});
    if (!response.ok) throw new Error(`${response.status} ${response.statusText}`);
    if (Number(response.headers.get('Content-Length')) > kMostFetchedBytes) throw new Error('larger than 16 MiB');
    bytes = new Uint8Array(await response.arrayBuffer());
    if (bytes.length > kMostFetchedBytes) throw new Error('larger than 16 MiB');
  } catch (error) {
    const cors = error instanceof TypeError && url.origin !== location.origin ? '; its server must allow it: CORS' : '';
    return failed(`The page could not fetch ${url.href} (${error.message}${cors}).`);
  }
  const last = decodeURIComponent(url.pathname.split('/').pop() || '');
  const name = last.replace(/[^A-Za-z0-9 ._()-]/g, '_').slice(-64) || 'SONG.VSL';
  vorsel.fetchedSong = {href: url.href, bytes};
  await addFiles([new File([bytes], name)], true);
}

// The page with the current song, core and card: the song by its address
// when it came from one, by its name when it is a bundled one; a song of
// the user's own is in this browser only.
function pageLink() {
  const url = new URL(location.pathname, location.origin);
  const {file, core, card, bytes} = vorsel.status;
  const song = file.split('\\').pop();
  const fetched = vorsel.fetchedSong;
  let shared = true;
  if (fetched && bytes && fetched.bytes.length === bytes.length && fetched.bytes.every((b, i) => b === bytes[i])) {
    url.searchParams.set('song', fetched.href);
  } else if (song && vorsel.bundled.includes(song.toUpperCase())) {
    url.searchParams.set('song', song);
  } else if (song) {
    shared = false;
  }
  if (core !== vorsel.choices.defaultCore) url.searchParams.set('opl', core);
  if (card !== vorsel.choices.defaultCard) url.searchParams.set('card', card);
  return {href: url.href, shared};
}
$('copy-link').addEventListener('click', async () => {
  const {href, shared} = vorsel.link = pageLink();
  const note = shared ? '' : ' (your own song is not in it: it is in this browser only)';
  try {
    await navigator.clipboard.writeText(href);
    say(`Link copied: ${href}${note}`);
  } catch {
    say(`The link: ${href}${note}`);
  }
});

// The bytes of a file of the page; progress(bytes) as they come.
async function fetchBytes(url, progress = () => {}) {
  let response;
  try {
    response = await fetch(url);
  } catch (error) {
    throw new Error(`the page could not load ${url} (${error.message})`);
  }
  if (!response.ok) throw new Error(`the page could not load ${url} (${response.status} ${response.statusText})`);
  if (!response.body) return new Uint8Array(await response.arrayBuffer());
  const chunks = [];
  let length = 0;
  for (const reader = response.body.getReader(); ;) {
    const {done, value} = await reader.read();
    if (done) break;
    chunks.push(value);
    length += value.length;
    progress(length);
  }
  const bytes = new Uint8Array(length);
  let at = 0;
  for (const chunk of chunks) bytes.set(chunk, at), at += chunk.length;
  return bytes;
}

// The loading's progress: the two modules' bytes (the songs are small).
const loading = {machine: 0, synth: 0};
const kExpectedBytes = 600000;  // about both modules' size; the bar is a guide
function showProgress() {
  progress.value = Math.min(0.99, (loading.machine + loading.synth) / kExpectedBytes);
}
const synthBytes = fetchBytes('vorsel-synth.wasm', (n) => { loading.synth = n; showProgress(); });
const machineBytes = fetchBytes('vorsel-machine.wasm', (n) => { loading.machine = n; showProgress(); });
// Compiled once: the program's worker and every export's share the module
// (and the code the browser optimises in one is the others' too).
const machineModule = machineBytes.then((bytes) => WebAssembly.compile(bytes));
// Said where they are awaited.
synthBytes.catch(() => {});
machineModule.catch(() => {});
(async () => {
  const index = await fetch('songs/index.json').catch(() => null);
  if (!index || !index.ok) throw new Error('the page could not load songs/index.json');
  const names = vorsel.bundled = await index.json();
  const files = await Promise.all(names.map(async (name) => ({name, bytes: await fetchBytes('songs/' + name)})));
  const wasm = await machineModule;
  worker.postMessage({type: 'run', wasm, buffers: link.buffers, files, args: commandLine()});
})().catch((error) => failed(`The page could not start: ${error.message}.`));

// ---- sound: an audio worklet, started at the first click, tap or key
// The number of a core or card the worklet takes; a name the program
// refuses (it ends then) is the default's.
const valueOf = (list, name, fallback) => (list.find((c) => c.name === name) || list.find((c) => c.name === fallback)).value;
let audioStarting = null;
function startAudio() {
  if (audioStarting || vorsel.ended !== null) return audioStarting;
  audioStarting = (async () => {
    const audio = new AudioContext({sampleRate: 44100, latencyHint: 'interactive'});
    vorsel.audio = {context: audio, node: null, underruns: 0, late: 0, dropped: 0, outputUnderruns: null};
    const wasm = await synthBytes;
    const {cores, cards} = await choices;
    // A browser without an audio device may never settle these.
    let timer;
    const timeout = new Promise((resolve, reject) => {
      timer = setTimeout(() => reject(new Error(`the browser's audio output did not start within ${SOUND_START_MS / 1000} s`)),
                         SOUND_START_MS);
    });
    const starting = (async () => {
      await audio.audioWorklet.addModule('vorsel-link.js');
      await audio.audioWorklet.addModule('vorsel-audio.js');
      await audio.resume();
    })();
    await Promise.race([starting, timeout]).finally(() => clearTimeout(timer));
    // RealtimeAudio's latency: one quantum, 3.4 ms for the worker between
    // stamping an event and queueing it (as in the window), and the 1 ms
    // steps of the worklet's clock. Its stall measure takes the frames the
    // browser may render back to back: its whole output buffering.
    const quantum = 128;
    const buffered = Math.max(audio.baseLatency || 0, audio.outputLatency || 0);
    const bufferFrames = Math.max(quantum, Math.ceil(buffered * 44100 / quantum) * quantum);
    const latencyUs = Math.ceil(quantum * 1e6 / 44100) + 3400 + 1000;
    const node = new AudioWorkletNode(audio, 'vorsel-audio', {
      numberOfInputs: 0, outputChannelCount: [2],
      processorOptions: {wasm, buffers: link.buffers, core: valueOf(cores, vorsel.status.core, vorsel.choices.defaultCore),
                         card: valueOf(cards, vorsel.status.card, vorsel.choices.defaultCard),
                         bufferFrames, latencyUs, tap: vorsel.tap !== null},
    });
    // underruns: pulls so late that the output must have run dry, as the
    // window counts them; outputUnderruns: the browser's own count, where it
    // gives one (Chromium's playbackStats).
    Object.assign(vorsel.audio, {node, latencyUs, bufferFrames});
    node.port.onmessage = ({data}) => {
      if (data.type === 'stats') {
        Object.assign(vorsel.audio, {underruns: data.underruns, late: data.late, dropped: data.dropped});
        if (audio.playbackStats) vorsel.audio.outputUnderruns = audio.playbackStats.underrunEvents;
      }
      if (data.type === 'tap' && vorsel.tap) vorsel.tap.push(data.samples);
      if (data.type === 'faded') audio.close();
    };
    node.connect(audio.destination);
    if (vorsel.ended !== null) stopAudio();
  })().catch((error) => {
    failed(`The sound could not start: ${error.message}.`);
    if (vorsel.audio) vorsel.audio.context.close().catch(() => {});
  });
  return audioStarting;
}

// The worklet fades out and says so; the context closes then, or at once
// when it never ran.
function stopAudio() {
  if (!vorsel.audio) return;
  const {context, node} = vorsel.audio;
  if (node && context.state === 'running') node.port.postMessage({type: 'fade'});
  else if (node || context.state !== 'closed') context.close().catch(() => {});
}

// ---- a run in a worker of its own: the machine's module (the exports: the
// current song once through, by the headless runner, on the current core
// and card) or vorsel-compose's (the MIDI import, its module fetched the
// first time)
let composeModule = null;
// Workers whose export has ended, kept for the next of their kind: each run
// is a new instance of the module, and a kept worker saves the next export
// a worker's start (some 30 ms, most of a short export's cost). One that
// failed is ended.
const idleRunners = {machine: [], compose: []};
function runOwnWorker(module, args, files, outputs = undefined) {
  if (module === 'compose' && !composeModule) {
    composeModule = fetchBytes('vorsel-compose.wasm').then((bytes) => WebAssembly.compile(bytes));
  }
  const compiled = module === 'compose' ? composeModule : machineModule;
  return new Promise((resolve, reject) => {
    compiled.then((wasm) => {
      const runner = idleRunners[module].pop() ||
                     new Worker(module === 'compose' ? 'vorsel-worker.js?compose' : 'vorsel-worker.js');
      runner.onmessage = ({data}) => {
        if (data.type === 'failed') {
          runner.terminate();
          reject(new Error(data.message));
        }
        if (data.type !== 'exported') return;
        idleRunners[module].push(runner);
        resolve(data);
      };
      runner.onerror = (error) => { runner.terminate(); reject(new Error(error.message)); };
      runner.postMessage({type: 'export', wasm, files, args, outputs});
    }, reject);
  });
}
const renderHeadless = (args, files, outputs) => runOwnWorker('machine', args, files, outputs);
vorsel.renderHeadless = renderHeadless;

async function exportSong(kind) {
  // Under the name the program knows it by, as its VGM tag shows it.
  const name = vorsel.status.file.split('\\').pop();
  const bytes = vorsel.status.bytes;
  const stem = name.replace(/\.vsl$/i, '');
  const [option, extension, type] = EXPORTS[kind];
  const fileName = `${stem}.${extension}`;
  const output = `/${fileName}`;
  say(`Rendering ${name}…`);
  const result = await renderHeadless(['--headless', '--seconds', '600', '--loops', '1', '--opl', vorsel.status.core,
                                       '--card', vorsel.status.card, option, output, name], [{name, bytes}], [output]);
  const file = result.outputs[output];
  if (!file) return failed(`${name}: no ${kind.toUpperCase()} was written. ${result.messages.join(' ')}`);
  const url = URL.createObjectURL(new Blob([file], {type}));
  const anchor = Object.assign(document.createElement('a'), {href: url, download: fileName});
  anchor.click();
  setTimeout(() => URL.revokeObjectURL(url), 60000);
  say(`${fileName}: ${file.length} bytes, rendered in ${(result.ms / 1000).toFixed(1)} s.`);
}
// The keys go back to the program after a button.
for (const [kind, button] of Object.entries(exportButtons)) {
  button.addEventListener('click', () => {
    canvas.focus();
    exportSong(kind).catch((error) => failed(`${kind.toUpperCase()} export failed: ${error.message}`));
  });
}
