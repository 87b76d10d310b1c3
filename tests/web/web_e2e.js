// SPDX-License-Identifier: LGPL-2.1-or-later
// The web page in headless Chromium, as a person uses it: FILE, Open, the
// first bundled song by Tab, Tab, Enter, DISPLAY, VU Meters, then Play. The
// same steps run natively as a headless script; the page must show the same
// menu bar and VU view (pixel for pixel), write the same card registers in
// the same order, and sound the song's first notes at their pitches. Then
// the song's WAV and VGM exports, against the native runner's; the DOS
// Shell, which says as natively that it cannot start and returns at a key;
// the mouse driver's arrow, drawn as the window draws it; zero-length
// clicks, each seen; F12; F11 and the
// VGM export on the card it chose; ?card= at the start; a song added
// with the file picker, listed by the open dialog as natively, and one
// dropped on the page, which opens. Then tests/web/page_use.js: the page as
// people use it (phones, touch, failures said, the keyboard, Exit).
//   node web_e2e.js CHROMIUM PAGE_URL VORSEL_BINARY SONGS_DIR WORK_DIR
// Exit 77 when the browser cannot start.
'use strict';
const {execFileSync} = require('child_process');
const fs = require('fs');
const path = require('path');
const {firstKeyOns, pitchFound} = require('./sound_check');

const [chromium, pageUrl, vorsel, songsDir, work] = process.argv.slice(2);
const {ok, fail, failures, sleep, launch, canvasRows, pngRows, compareAreas, compareRows} = require('./e2e_common');
const pageUse = require('./page_use');

// The steps, at the native script's virtual times; the page takes them at
// a person's pace. Positions are screen pixels.
const steps = [
  {at: 1.0, mouse: [50, 10], left: true},   // FILE, pressed
  {at: 1.3, mouse: [50, 35], left: true},   // down to Open
  {at: 1.5, mouse: [50, 35]},               // released there
  {at: 2.2, key: 'Tab'}, {at: 2.4, key: 'Tab'}, {at: 2.6, key: 'Enter'},
  {at: 3.0, mouse: [150, 10], left: true},  // DISPLAY
  {at: 3.3, mouse: [150, 52], left: true},  // VU Meters
  {at: 3.5, mouse: [150, 52]},
  {at: 4.0, mouse: [620, 470]},             // the pointer off the compared rows
  {at: 4.5, screenshot: 'vu.png'},
  {at: 5.0, mouse: [300, 460], left: true}, // Play
  {at: 5.1, mouse: [300, 460]},
];
const kComparedRows = 445;  // the menu bar and the view, above the bottom bar
const kMenuBarRows = 25;

function runNative() {
  const dir = path.join(work, 'native');
  fs.mkdirSync(dir, {recursive: true});
  for (const song of fs.readdirSync(songsDir).filter((n) => n.endsWith('.VSL'))) {
    fs.copyFileSync(path.join(songsDir, song), path.join(dir, song));
  }
  const script = steps.map((s) => s.screenshot ? `${s.at} screenshot ${s.screenshot}`
    : s.key ? `${s.at} key ${s.key}` : `${s.at} mouse ${s.mouse[0]} ${s.mouse[1]}${s.left ? ' left' : ''}`);
  fs.writeFileSync(path.join(dir, 'steps.txt'), script.join('\n') + '\n');
  execFileSync(vorsel, ['--headless', '--seconds', '40', '--script', 'steps.txt', '--io-log', 'io.csv'], {cwd: dir});
  return {dir, vu: fs.readFileSync(path.join(dir, 'vu.png')), log: fs.readFileSync(path.join(dir, 'io.csv'), 'utf8')};
}

// The page's buttons download the current song once through, as the native
// runner renders it with the same core and card.
async function checkExports(page, nativeDir, {core, card, kinds}) {
  const downloads = path.join(work, `downloads-${core}-${card}`);
  fs.mkdirSync(downloads);
  const session = await page.createCDPSession();
  await session.send('Browser.setDownloadBehavior', {behavior: 'allow', downloadPath: downloads});
  const song = (await page.evaluate(() => vorsel.status.file)).split('\\').pop();
  const stem = song.replace(/\.VSL$/i, '');
  for (const kind of kinds) {
    const name = `${stem}.${kind === 'midi' ? 'mid' : kind}`;
    execFileSync(vorsel, ['--headless', '--seconds', '600', '--loops', '1', '--opl', core, '--card', card,
                          kind === 'flac' ? '--audio' : `--${kind}`, name, song], {cwd: nativeDir});
    await page.click(`#export-${kind}`);
    const file = path.join(downloads, name);
    for (let i = 0; i < 600 && !fs.existsSync(file); ++i) await sleep(100);
    if (!fs.existsSync(file)) {
      fail(`Export ${kind.toUpperCase()} downloaded no ${name}`);
      continue;
    }
    const [exported, native] = [fs.readFileSync(file), fs.readFileSync(path.join(nativeDir, name))];
    const run = `the native runner's (--opl ${core} --card ${card})`;
    if (kind === 'flac') {
      // The player's own encoder in both: the same bytes, which the
      // browser's FLAC decoder reads as the native run's samples.
      const [a, b] = await Promise.all([exported, native].map((bytes) => decodeAudio(page, bytes)));
      if (exported.subarray(0, 4).toString('latin1') !== 'fLaC') fail(`Export FLAC: ${name} is no FLAC stream`);
      else if (!exported.equals(native)) fail(`Export FLAC: ${name} differs from ${run} (${exported.length} bytes, native ${native.length})`);
      else if (a.error || b.error) fail(`Export FLAC: the browser cannot decode ${a.error ? 'the page\'s' : 'the native'} ${name}: ${a.error || b.error}`);
      else if (a.frames > 0 && a.frames === b.frames && a.digest === b.digest) ok(`Export FLAC: ${name} equals ${run}, byte for byte, and decodes to its samples (${a.frames} frames)`);
      else fail(`Export FLAC: ${name} decodes to ${a.frames} frames (digest ${a.digest}), ${run} to ${b.frames} (${b.digest})`);
      continue;
    }
    if (exported.equals(native)) ok(`Export ${kind.toUpperCase()}: ${name} equals ${run}, byte for byte`);
    else fail(`Export ${kind.toUpperCase()}: ${name} differs from ${run}`);
  }
}

// An audio file as the browser decodes it at 44100 Hz: its frames and the
// SHA-256 of its samples as 16-bit integers.
async function decodeAudio(page, bytes) {
  return page.evaluate(async (base64) => {
    const data = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
    try {
      const audio = await new OfflineAudioContext(2, 1, 44100).decodeAudioData(data.buffer);
      const samples = new Int16Array(audio.length * 2);
      for (let c = 0; c < 2; ++c) {
        const channel = audio.getChannelData(c);
        for (let i = 0; i < audio.length; ++i) samples[2 * i + c] = Math.round(channel[i] * 32768);
      }
      const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', samples.buffer));
      return {frames: audio.length, digest: [...digest].map((b) => b.toString(16).padStart(2, '0')).join('')};
    } catch (error) {
      return {error: String(error)};
    }
  }, bytes.toString('base64'));
}

// FILE pressed, dragged down to the item at row y and released there.
async function chooseFromFileMenu(page, at, y) {
  await page.mouse.move(...at([50, 10]), {steps: 3});
  await page.mouse.down();
  await page.mouse.move(...at([50, y]), {steps: 3});
  await sleep(300);
  await page.mouse.up();
  await sleep(300);
}

// The file picker adds a song to C:\SONGS: the open dialog lists it as the
// native one lists the same directory. A song dropped on the page opens.
async function checkFiles(page, at) {
  const dir = path.join(work, 'native-files');
  fs.mkdirSync(dir);
  for (const song of fs.readdirSync(songsDir).filter((n) => n.endsWith('.VSL'))) {
    fs.copyFileSync(path.join(songsDir, song), path.join(dir, song));
  }
  const added = path.join(work, 'My Song.vsl');
  fs.copyFileSync(path.join(songsDir, 'DEMO.VSL'), added);
  fs.copyFileSync(added, path.join(dir, 'My Song.vsl'));
  fs.writeFileSync(path.join(dir, 'open.txt'),
                   '1.0 mouse 50 10 left\n1.3 mouse 50 35 left\n1.5 mouse 50 35\n2.0 screenshot dialog.png\n');
  execFileSync(vorsel, ['--headless', '--seconds', '2.5', '--script', 'open.txt'], {cwd: dir});

  await (await page.$('#picker')).uploadFile(added);
  await sleep(500);
  await chooseFromFileMenu(page, at, 35);
  await sleep(500);
  // The dialog's two lists, below the line with its directory.
  compareRows(await canvasRows(page, 345), await pngRows(page, fs.readFileSync(path.join(dir, 'dialog.png')), 345),
              345, 'the open dialog\'s lists with a song added by the file picker', 576, 150, 64);
  await page.keyboard.press('Escape');
  await sleep(500);

  const minuet = [...fs.readFileSync(path.join(songsDir, 'MINUET.VSL'))];
  await page.evaluate((bytes) => {
    const transfer = new DataTransfer();
    transfer.items.add(new File([new Uint8Array(bytes)], 'Dropped.vsl'));
    dispatchEvent(new DragEvent('drop', {dataTransfer: transfer, bubbles: true, cancelable: true}));
  }, minuet);
  try {
    await page.waitForFunction(() => vorsel.status.file === 'DROPPED.VSL', {timeout: 5000});
    ok('a song dropped on the page is added and opened (Current File : DROPPED.VSL)');
  } catch {
    fail(`a dropped song did not open: the current file is "${await page.evaluate(() => vorsel.status.file)}"`);
  }
}

// The arrow over the VU view at (400, 200), its tip there: the picture is the
// native screenshot with the window's arrow (frontends/pointer_image.h) over
// it. The pointer goes back where it was.
async function checkPointer(page, at, screen) {
  const header = fs.readFileSync(path.join(__dirname, '../../src/frontends/pointer_image.h'), 'utf8');
  const rows = [...header.matchAll(/^\s*"([BW.]+)",/gm)].map((m) => m[1]);
  const expected = Buffer.from(screen);
  rows.forEach((row, dy) => [...row].forEach((c, dx) => {
    if (c === '.') return;
    const i = ((200 + dy) * 640 + 400 + dx) * 4;
    expected.fill(c === 'W' ? 255 : 0, i, i + 3);
  }));
  await page.mouse.move(...at([400, 200]), {steps: 3});
  await sleep(300);
  compareRows(await canvasRows(page, kComparedRows), expected, kComparedRows,
              `the mouse driver's arrow (${rows.length} rows) over the VU view`);
  await page.mouse.move(...at([620, 470]), {steps: 3});
  await sleep(100);
}

// Ten clicks on channel 1's mute button in the VU view, each a press and a
// release sent at once: every one toggles it (lit at (73, 84) or not), as
// in the window (tests/e2e/clicks_e2e.sh). An even number: the channel
// ends unmuted.
async function checkQuickClicks(page, at) {
  const mute = async () => {
    const rows = await canvasRows(page, 85);
    return rows.subarray((84 * 640 + 73) * 4, (84 * 640 + 73) * 4 + 3).join(',');
  };
  let last = await mute(), toggles = 0;
  for (let n = 0; n < 10; ++n) {
    await page.mouse.click(...at([79, 87]));
    for (let i = 0; i < 150 && (await mute()) === last; ++i) await sleep(20);
    const now = await mute();
    if (now !== last) ++toggles;
    last = now;
  }
  if (toggles === 10) ok('10 of 10 zero-length clicks seen (the mute button toggled each time)');
  else fail(`${toggles} of 10 zero-length clicks toggled the mute button`);
  await page.mouse.move(...at([620, 470]), {steps: 3});
}

// F12 switches the sound to the next core, as in the window.
async function checkNextCore(page) {
  const before = await page.evaluate(() => vorsel.status.core);
  await page.keyboard.press('F12');
  try {
    await page.waitForFunction(() => vorsel.status.core === 'ym3812', {timeout: 3000});
    ok(`F12 switches the OPL core from ${before} to ym3812`);
  } catch {
    fail(`after F12 the core is ${await page.evaluate(() => vorsel.status.core)}, not ym3812`);
  }
}

// F11 switches the card to the next model, as in the window: the page shows
// its title as the window's title does (sb16, then sb2).
async function checkNextCard(page) {
  const before = await page.evaluate(() => vorsel.status.card);
  await page.keyboard.press('F11');
  try {
    await page.waitForFunction(() => vorsel.status.card === 'sb2', {timeout: 3000});
    const label = await page.$eval('#card', (span) => span.textContent);
    if (label === 'Card: Sound Blaster 2.0 (OPL2)') ok(`F11 switches the card from ${before} to sb2 (${label})`);
    else fail(`after F11 the page shows "${label}"`);
  } catch {
    fail(`after F11 the card is ${await page.evaluate(() => vorsel.status.card)}, not sb2`);
  }
}

// ?card=MODEL starts the program on that card, as --card does natively.
async function checkCardOption(browser) {
  const page = await browser.newPage();
  page.on('pageerror', (error) => fail(`page error: ${error.message}`));
  await page.goto(pageUrl + '?card=sbpro');
  try {
    // The program's own status, not the page's guess before it starts.
    await page.waitForFunction(() => vorsel.status.cardTitle, {timeout: 20000});
    const [card, label] = await page.evaluate(() => [vorsel.status.card, document.getElementById('card').textContent]);
    if (card === 'sbpro' && label === 'Card: Sound Blaster Pro (OPL2)') ok(`?card=sbpro starts on sbpro (${label})`);
    else fail(`with ?card=sbpro the program plays on ${card} and the page shows "${label}"`);
  } catch {
    fail(`with ?card=sbpro the card is ${await page.evaluate(() => vorsel.status.card)}`);
  }
  await page.close();
}

// FILE, DOS Shell: the text screen as the native runner shows it when its
// shell, COMMAND.COM, cannot start (the reason after the name aside: the
// page says why it cannot start one), then a key gives the main screen back.
async function checkShell(page, at, nativeDir, nativeVu) {
  fs.writeFileSync(path.join(nativeDir, 'shell.txt'),
                   '1.0 mouse 50 10 left\n1.3 mouse 50 52 left\n1.5 mouse 50 52\n2.5 screenshot shell.png\n');
  execFileSync(vorsel, ['--headless', '--seconds', '3', '--script', 'shell.txt'],
               {cwd: nativeDir, env: {...process.env, SHELL: 'COMMAND.COM'}});
  await chooseFromFileMenu(page, at, 52);
  await sleep(300);
  // The text screen's 400 rows, shown on 480 as the window shows them.
  const text = await pngRows(page, fs.readFileSync(path.join(nativeDir, 'shell.png')), 400);
  const expected = Buffer.alloc(640 * 480 * 4);
  for (let t = 0; t < 480; ++t) {
    const row = Math.floor(t * 400 / 480);
    text.copy(expected, t * 640 * 4, row * 640 * 4, (row + 1) * 640 * 4);
  }
  // The screenshot has no cursor; the window's underline stands after the
  // last line's text, in its grey.
  const canvasRow = (row) => Math.ceil(row * 480 / 400);
  const cursorColumn = 'Press a key to return.'.length * 8;
  for (let t = canvasRow(3 * 16 + 14); t < canvasRow(4 * 16); ++t) {
    expected.fill(170, (t * 640 + cursorColumn) * 4, (t * 640 + cursorColumn + 8) * 4);
  }
  const reasonRows = [canvasRow(2 * 16), canvasRow(3 * 16)];  // the third line
  const nameColumns = 'COMMAND.COM: '.length * 8;
  compareAreas(await canvasRows(page, 480), expected,
               [{x: [0, 640], y: [0, reasonRows[0]]}, {x: [0, nameColumns], y: reasonRows}, {x: [0, 640], y: [reasonRows[1], 480]}],
               'DOS Shell: the text screen with the command interpreter\'s failure');
  await page.keyboard.press('Space');
  await sleep(800);
  // The titles; the main screen comes back without the song's label.
  compareRows(await canvasRows(page, kMenuBarRows), await pngRows(page, nativeVu, kMenuBarRows),
              kMenuBarRows, 'the menu titles after a key left the DOS Shell', 301);
}

const writesOf = (csv) => csv.trim().split('\n').slice(csv.startsWith('time,') ? 1 : 0).map((row) => row.slice(row.indexOf(',') + 1));

(async () => {
  const native = runNative();
  const browser = await launch(chromium, work);
  const page = await browser.newPage();
  page.on('pageerror', (error) => fail(`page error: ${error.message}`));
  await page.setViewport({width: 1400, height: 1100});
  await page.goto(pageUrl + '?iolog=1&tap=1');
  await page.waitForFunction(() => globalThis.vorsel && vorsel.frames > 0, {timeout: 20000});
  ok(`the page shows its first frame ${Math.round(await page.evaluate(() => vorsel.firstFrameMs))} ms after navigation`);

  const box = await (await page.$('#screen')).boundingBox();
  const at = ([x, y]) => [box.x + (x + 0.5) * box.width / 640, box.y + (y + 0.5) * box.height / 480];
  let left = false, tappedAtPlay = 0;
  for (const step of steps) {
    if (step.screenshot) {
      await sleep(400);
      const expected = await pngRows(page, native.vu, kComparedRows);
      compareRows(await canvasRows(page, kComparedRows), expected, kComparedRows,
                  'the menu bar and the VU view after opening the song');
      await checkPointer(page, at, expected);
      continue;
    }
    if (step.key) {
      await page.keyboard.press(step.key);
      await sleep(150);
      continue;
    }
    await page.mouse.move(...at(step.mouse), {steps: 3});
    const want = step.left === true;
    if (want !== left) {
      if (want) await page.mouse.down();
      else await page.mouse.up();
      left = want;
    }
    if (step.mouse[0] === 300 && !step.left) tappedAtPlay = await page.evaluate(() => vorsel.tap.length);
    await sleep(300);
  }
  await sleep(6000);

  compareRows(await canvasRows(page, kMenuBarRows), await pngRows(page, native.vu, kMenuBarRows),
              kMenuBarRows, 'the menu bar while playing');

  // The I/O log: every write the page made so far, in order, as natively.
  const pageWrites = writesOf(await page.evaluate(() => vorsel.ioLog));
  const nativeWrites = writesOf(native.log);
  const mismatch = pageWrites.findIndex((row, i) => row !== nativeWrites[i]);
  const keyOns = pageWrites.filter((row) => /^fm,B[0-8],/.test(row) && (parseInt(row.slice(-2), 16) & 0x20)).length;
  if (mismatch < 0 && keyOns >= 3) ok(`the page's ${pageWrites.length} card writes (${keyOns} key-ons) equal the native run's, write for write`);
  else if (mismatch >= 0) fail(`card write ${mismatch + 1} differs: page ${pageWrites[mismatch]}, native ${nativeWrites[mismatch]}`);
  else fail(`only ${keyOns} key-ons in ${pageWrites.length} writes after 5 s of playing`);

  // The sound: the worklet's output from Play on holds the first notes.
  const tap = await page.evaluate((from) => {
    const chunks = vorsel.tap.slice(from);
    const mono = [];
    for (const c of chunks) for (let i = 0; i < c.length; i += 2) mono.push((c[i] + c[i + 1]) / 2);
    return mono;
  }, tappedAtPlay);
  const notes = firstKeyOns(native.log, 3);
  const found = pitchFound(tap, 44100, notes);
  for (const result of found) {
    if (result.found) ok(`the note at ${result.hz.toFixed(1)} Hz (${result.name}) sounds in the worklet's output`);
    else fail(`the note at ${result.hz.toFixed(1)} Hz (${result.name}) is not in the page's sound`);
  }
  const audio = await page.evaluate(() => ({underruns: vorsel.audio.underruns, dropped: vorsel.audio.dropped}));
  console.log(`audio: ${audio.underruns} underruns, ${audio.dropped} events dropped`);

  await checkQuickClicks(page, at);
  await checkExports(page, native.dir, {core: 'nuked', card: 'sb16', kinds: ['wav', 'flac', 'vgm', 'midi']});
  await checkNextCore(page);
  await checkNextCard(page);
  await checkExports(page, native.dir, {core: 'ym3812', card: 'sb2', kinds: ['vgm', 'flac']});
  await checkShell(page, at, native.dir, native.vu);
  await checkFiles(page, at);
  await checkCardOption(browser);
  await pageUse.run(browser, {pageUrl, vorsel, songsDir, sourceDir: path.join(__dirname, '../..'),
                              pageDir: path.join(__dirname, '../../build/web'), work});

  await browser.close();
  console.log(failures() === 0 ? 'web e2e: all passed' : `web e2e: ${failures()} failed`);
  process.exit(failures() === 0 ? 0 : 1);
})().catch((error) => {
  console.log(`FAIL: ${error.stack}`);
  process.exit(1);
});
