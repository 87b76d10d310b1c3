// The page: the program runs in a worker (vorsel-worker.js), blocking in its
// own polling loops as on the PC; this thread draws its frames on the
// canvas, queues the user's pointer, keys and files for it, and starts the
// audio worklet at the first click or key. Query options: opl=CORE,
// card=MODEL, pass-rate=N, song=NAME (the command tail), iolog=1 (the I/O log kept in
// vorsel.ioLog), tap=1 (the worklet's output kept in vorsel.tap).
'use strict';

const params = new URLSearchParams(location.search);
const canvas = document.getElementById('screen');
const message = document.getElementById('message');
const coreLabel = document.getElementById('core');
const cardLabel = document.getElementById('card');
const exportButtons = {wav: document.getElementById('export-wav'), vgm: document.getElementById('export-vgm')};
const CORES = ['nuked', 'ym3812', 'dosbox'];
const CARDS = ['sb2', 'sbpro', 'sb16'];

// What the page shows and keeps; the end-to-end test reads it.
const vorsel = globalThis.vorsel = {
  firstFrameMs: null, frames: 0,
  status: {file: '', path: '', core: params.get('opl') || 'nuked', card: params.get('card') || 'sb16'}, ended: null, stderr: [],
  ioLog: '', tap: params.has('tap') ? [] : null, audio: null,
};

function say(text) { message.textContent = text; }

if (!globalThis.crossOriginIsolated) {
  say('This page needs cross-origin isolation (COOP and COEP headers): serve it with make web-serve.');
  throw new Error('not cross-origin isolated');
}

const link = new VorselLink(VorselLink.createBuffers());
const worker = new Worker('vorsel-worker.js');

// ---- the screen: whole factors of 640x480 that fit, in device pixels
function fitCanvas() {
  const ratio = devicePixelRatio || 1;
  const width = (innerWidth - 16) * ratio, height = (innerHeight - 80) * ratio;
  const factor = Math.max(1, Math.floor(Math.min(width / 640, height / 480)));
  canvas.style.width = `${640 * factor / ratio}px`;
  canvas.style.height = `${480 * factor / ratio}px`;
}
addEventListener('resize', fitCanvas);
fitCanvas();

const context = canvas.getContext('2d', {alpha: false});
const image = context.createImageData(640, 480);
let frameSequence = 0;
function draw() {
  const taken = link.takeFrame(image.data, frameSequence);
  if (taken) {
    frameSequence = taken.sequence;
    if (taken.end > taken.first) context.putImageData(image, 0, 0, 0, taken.first, 640, taken.end - taken.first);
    if (vorsel.frames++ === 0) vorsel.firstFrameMs = performance.now();  // since navigation began
  }
  requestAnimationFrame(draw);
}
requestAnimationFrame(draw);

// ---- input: the pointer over the canvas as screen pixels, keys by name
const I = VorselLink.INPUT;
function screenPoint(event) {
  const box = canvas.getBoundingClientRect();
  const clamp = (v, n) => Math.min(n - 1, Math.max(0, Math.floor(v)));
  return [clamp((event.clientX - box.left) * 640 / box.width, 640), clamp((event.clientY - box.top) * 480 / box.height, 480)];
}
const buttonBit = (button) => (button === 0 ? 1 : button === 2 ? 2 : 0);
const held = new Set();
canvas.addEventListener('pointermove', (event) => link.pushInput(I.move, ...screenPoint(event)));
canvas.addEventListener('pointerdown', (event) => {
  startAudio();
  canvas.focus();
  const bit = buttonBit(event.button);
  if (!bit) return;
  canvas.setPointerCapture(event.pointerId);
  held.add(bit);
  link.pushInput(I.button, ...screenPoint(event), bit | 4);
  event.preventDefault();
});
canvas.addEventListener('pointerup', (event) => {
  const bit = buttonBit(event.button);
  if (!bit || !held.delete(bit)) return;
  link.pushInput(I.button, ...screenPoint(event), bit);
});
canvas.addEventListener('contextmenu', (event) => event.preventDefault());
// The page will not hear of a release elsewhere.
addEventListener('blur', () => {
  for (const bit of held) link.pushInput(I.button, 0, 0, bit);
  held.clear();
});

const NAMED_KEYS = new Set(['Enter', 'Tab', 'Escape', 'Backspace', 'ArrowUp', 'ArrowDown', 'ArrowLeft', 'ArrowRight',
  'Home', 'End', 'PageUp', 'PageDown', 'Insert', 'Delete', 'F1', 'F2', 'F3', 'F4', 'F5', 'F6', 'F7', 'F8', 'F9', 'F10']);
addEventListener('keydown', (event) => {
  if (event.target instanceof HTMLInputElement) return;
  if (event.altKey || event.metaKey) return;
  startAudio();
  if (event.key === 'F12' || event.key === 'F11') {
    if (!event.repeat) link.pushInput(event.key === 'F12' ? I.nextCore : I.nextCard);
  } else if (NAMED_KEYS.has(event.key) || [...event.key].length === 1) {
    link.pushInput(I.key, 0, 0, event.ctrlKey ? 1 : 0, event.key);
  } else {
    return;
  }
  event.preventDefault();
});

// ---- files: the bundled songs, and the user's, into C:\SONGS
const pendingFiles = [];
function offerFiles() {
  while (pendingFiles.length && link.offerFile(pendingFiles[0].name, pendingFiles[0].bytes, pendingFiles[0].open)) {
    pendingFiles.shift();
  }
  if (pendingFiles.length) setTimeout(offerFiles, 5);
}
async function addFiles(files, openOne) {
  const songs = [...files].filter((file) => /\.vsl$/i.test(file.name));
  if (songs.length < files.length) say('Only .VSL song files can be added.');
  for (const file of songs) {
    if (file.size > VorselLink.FILE_BYTES) {
      say(`${file.name} is too large to be a song.`);
      continue;
    }
    const bytes = new Uint8Array(await file.arrayBuffer());
    const open = openOne && songs.length === 1;
    pendingFiles.push({name: file.name, bytes, open});
    say(open ? `${file.name}: added to C:\\SONGS and opened.` : `${file.name}: added to C:\\SONGS (FILE, Open lists it).`);
  }
  offerFiles();
}
document.getElementById('picker').addEventListener('change', (event) => addFiles(event.target.files, false));
addEventListener('dragover', (event) => { event.preventDefault(); document.body.classList.add('dragging'); });
addEventListener('dragleave', () => document.body.classList.remove('dragging'));
addEventListener('drop', (event) => {
  event.preventDefault();
  document.body.classList.remove('dragging');
  addFiles(event.dataTransfer.files, true);
});

// ---- the worker
worker.onmessage = ({data}) => {
  switch (data.type) {
    case 'status':
      vorsel.status = {file: data.file.trimEnd(), path: data.path, core: data.core, card: data.card,
                       cardTitle: data.cardTitle, bytes: data.bytes};
      coreLabel.textContent = `OPL core: ${data.core}`;
      cardLabel.textContent = `Card: ${data.cardTitle}`;
      for (const button of Object.values(exportButtons)) button.disabled = !data.bytes;
      break;
    case 'iolog': vorsel.ioLog += data.a; break;
    case 'stderr': vorsel.stderr.push(data.a); break;
    case 'ended':
      vorsel.ended = Number(data.a);
      say(`The program has ended (status ${data.a}). Reload the page to start it again.`);
      break;
  }
};

function commandLine() {
  const args = [];
  if (params.has('opl')) args.push('--opl', params.get('opl'));
  if (params.has('card')) args.push('--card', params.get('card'));
  if (params.has('pass-rate')) args.push('--pass-rate', params.get('pass-rate'));
  if (params.has('iolog')) args.push('--io-log', 'page');
  if (params.has('song')) args.push('--', params.get('song'));
  return args;
}

async function fetchBytes(url) {
  const response = await fetch(url);
  if (!response.ok) throw new Error(`${url}: ${response.status}`);
  return new Uint8Array(await response.arrayBuffer());
}

const synthBytes = fetchBytes('vorsel-synth.wasm');
(async () => {
  const names = await (await fetch('songs/index.json')).json();
  const files = await Promise.all(names.map(async (name) => ({name, bytes: await fetchBytes('songs/' + name)})));
  worker.postMessage({type: 'run', buffers: link.buffers, files, args: commandLine()});
})().catch((error) => say(`The page could not start: ${error.message}`));

// ---- sound: an audio worklet, started at the first click or key
let audioStarting = null;
function startAudio() {
  if (audioStarting) return audioStarting;
  audioStarting = (async () => {
    const audio = new AudioContext({sampleRate: 44100, latencyHint: 'interactive'});
    await audio.audioWorklet.addModule('vorsel-link.js');
    await audio.audioWorklet.addModule('vorsel-audio.js');
    await audio.resume();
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
      processorOptions: {wasm: await synthBytes, buffers: link.buffers, core: CORES.indexOf(vorsel.status.core),
                         card: CARDS.indexOf(vorsel.status.card),
                         bufferFrames, latencyUs, tap: vorsel.tap !== null},
    });
    // underruns: pulls so late that the output must have run dry, as the
    // window counts them; outputUnderruns: the browser's own count, where it
    // gives one (Chromium's playbackStats).
    vorsel.audio = {context: audio, underruns: 0, late: 0, dropped: 0, outputUnderruns: null, latencyUs, bufferFrames};
    node.port.onmessage = ({data}) => {
      if (data.type === 'stats') {
        Object.assign(vorsel.audio, {underruns: data.underruns, late: data.late, dropped: data.dropped});
        if (audio.playbackStats) vorsel.audio.outputUnderruns = audio.playbackStats.underrunEvents;
      }
      if (data.type === 'tap' && vorsel.tap) vorsel.tap.push(data.samples);
    };
    node.connect(audio.destination);
    say('');
  })();
  return audioStarting;
}

// ---- exports: the current song once through, by the headless runner in a
// worker of its own, on the current core and card
function renderHeadless(args, files, outputs) {
  return new Promise((resolve, reject) => {
    const exporter = new Worker('vorsel-worker.js');
    exporter.onmessage = ({data}) => {
      if (data.type !== 'exported') return;
      exporter.terminate();
      resolve(data);
    };
    exporter.onerror = (error) => { exporter.terminate(); reject(error); };
    exporter.postMessage({type: 'export', files, args, outputs});
  });
}
vorsel.renderHeadless = renderHeadless;

async function exportSong(kind) {
  // Under the name the program knows it by, as its VGM tag shows it.
  const name = vorsel.status.file.split('\\').pop();
  const bytes = vorsel.status.bytes;
  const stem = name.replace(/\.vsl$/i, '');
  const output = `/${stem}.${kind}`;
  say(`Rendering ${name}…`);
  const result = await renderHeadless(['--headless', '--seconds', '600', '--loops', '1', '--opl', vorsel.status.core,
                                       '--card', vorsel.status.card, `--${kind}`, output, name], [{name, bytes}], [output]);
  const file = result.outputs[output];
  if (!file) return say(`${name}: no ${kind.toUpperCase()} was written. ${result.messages.join(' ')}`);
  const url = URL.createObjectURL(new Blob([file], {type: kind === 'wav' ? 'audio/wav' : 'application/octet-stream'}));
  const anchor = Object.assign(document.createElement('a'), {href: url, download: `${stem}.${kind}`});
  anchor.click();
  setTimeout(() => URL.revokeObjectURL(url), 60000);
  say(`${stem}.${kind}: ${file.length} bytes, rendered in ${(result.ms / 1000).toFixed(1)} s.`);
}
// The keys go back to the program after a button.
for (const [kind, button] of Object.entries(exportButtons)) {
  button.addEventListener('click', () => {
    canvas.focus();
    exportSong(kind);
  });
}
