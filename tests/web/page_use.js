// SPDX-License-Identifier: LGPL-2.1-or-later
// The web page as people use it, beside web_e2e.js's faithfulness: the
// screen fully visible and crisp at a desktop's size and at phones' (1, 2
// and 3 device pixels a pixel, touch), every menu opened and chosen by a
// finger's drag and every box closed by a tap (each screen as the native
// runner shows it after the same steps, a key for the tap), each failure
// said on the page, keyboard-only use, exports in turn in one kept worker,
// and Exit ending the sound.
'use strict';
const {execFileSync, spawn, spawnSync} = require('child_process');
const fs = require('fs');
const path = require('path');
const {ok, fail, sleep, poll, canvasRows, pngRows, differences} = require('./e2e_common');

const PHONE = {width: 390, height: 844, isMobile: true, hasTouch: true};

// A page in a browser context of its own: no songs kept, nothing cached
// from an earlier check.
async function openPage(browser, url, view, {beforeLoad} = {}) {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  const close = page.close.bind(page);
  page.close = async () => { await close(); await context.close(); };
  page.on('pageerror', (error) => fail(`page error: ${error.message}`));
  await page.setViewport(view);
  if (beforeLoad) await page.evaluateOnNewDocument(beforeLoad);
  await page.goto(url);
  return page;
}

const started = (page) => page.waitForFunction(() => vorsel.frames > 0 && vorsel.status.cardTitle, {timeout: 20000});

// ---- the screen fully visible and crisp: the largest whole factor of
// 640x480 in device pixels that fits, or below 1x nearest-neighbour pixels;
// each view set on the same page, as a resize or a turn of the phone does.
const VIEWS = [
  {width: 1400, height: 1100, deviceScaleFactor: 1}, {width: 900, height: 700, deviceScaleFactor: 1},
  {width: 2100, height: 1600, deviceScaleFactor: 1}, {width: 800, height: 700, deviceScaleFactor: 2},
  {...PHONE, deviceScaleFactor: 3}, {...PHONE, deviceScaleFactor: 2}, {...PHONE, deviceScaleFactor: 1},
  {...PHONE, width: 844, height: 390, deviceScaleFactor: 3},
];

async function checkView(page, view) {
  const ratio = view.deviceScaleFactor;
  const where = `${view.width}x${view.height} at ${ratio} device pixels a pixel${view.hasTouch ? ', touch' : ''}`;
  await page.setViewport(view);
  // Settled: the view taken, and the canvas's size the same over 300 ms.
  let last = '';
  const settled = await poll(async () => {
    const now = await page.evaluate(() => [innerWidth, innerHeight, devicePixelRatio,
                                           document.getElementById('screen').style.width].join());
    const same = now === last && now.startsWith(`${view.width},${view.height},${ratio},`);
    last = now;
    if (!same) await sleep(250);
    return same;
  }, 5000);
  if (!settled) return fail(`${where}: the page did not take the view (${last})`);
  const layout = await page.evaluate(() => {
    const box = document.getElementById('screen').getBoundingClientRect();
    const root = document.documentElement;
    return {x: box.x, y: box.y, width: box.width, height: box.height, scrollWidth: root.scrollWidth,
            clientWidth: root.clientWidth, rest: root.scrollHeight - box.height};
  });
  const factor = layout.width * ratio / 640;
  const inside = layout.x >= 0 && layout.y >= 0 && layout.x + layout.width <= view.width + 0.01 &&
                 layout.y + layout.height <= view.height + 0.01 && layout.scrollWidth <= layout.clientWidth;
  const fits = (f) => f * 640 / ratio <= view.width - 16 + 0.01 && f * 480 / ratio + layout.rest <= view.height + 0.01;
  // Layout rounds CSS pixels to 1/64.
  const whole = Math.abs(factor - Math.round(factor)) < 0.005;
  const largest = whole ? !fits(Math.round(factor) + 1) && Math.round(factor) >= 1 : factor < 1 && !fits(factor * 1.01);
  if (!inside || !largest || Math.abs(layout.height * ratio - 480 * factor) > 0.5) {
    return fail(`${where}: the canvas is ${layout.width.toFixed(1)}x${layout.height.toFixed(1)} at ` +
                `(${layout.x.toFixed(1)}, ${layout.y.toFixed(1)}), page ${layout.scrollWidth} wide: ` +
                'not the largest size that fits, whole in view');
  }
  // The whole view (a clip would be rounded to CSS pixels), cut to the
  // canvas's device pixels: where its box starts, a whole device pixel at a
  // whole ratio; else where layout's 1/64 CSS pixels put it, or one device
  // pixel beside, where it was snapped.
  const shot = await page.screenshot({encoding: 'base64'});
  const wrong = await page.evaluate(async (url, factor, x, y, exact) => {
    const image = new Image();
    image.src = url;
    await image.decode();
    const width = Math.round(640 * factor), height = Math.round(480 * factor);
    const screen = document.getElementById('screen').getContext('2d').getImageData(0, 0, 640, 480).data;
    const wrongAt = (left, top) => {
    const c = new OffscreenCanvas(width, height);
    const g = c.getContext('2d');
    g.drawImage(image, -left, -top);
    const shown = g.getImageData(0, 0, width, height).data;
    if (image.width < left + width || image.height < top + height) return -1;
    const same = (i, x, y) => {
      if (x < 0 || y < 0 || x >= 640 || y >= 480) return false;
      const j = (y * 640 + x) * 4;
      return shown[i] === screen[j] && shown[i + 1] === screen[j + 1] && shown[i + 2] === screen[j + 2];
    };
    // Each device pixel is one screen pixel's colour: at a whole factor the
    // one it covers; below 1 one of those nearest (no blend of them).
    const reach = Number.isInteger(factor) ? 0 : 1;
    let wrong = 0;
    for (let y = 0; y < height; ++y) {
      for (let x = 0; x < width; ++x) {
        const i = (y * width + x) * 4, sx = Math.floor(x / factor), sy = Math.floor(y / factor);
        let found = false;
        for (let dy = -reach; dy <= reach && !found; ++dy)
          for (let dx = -reach; dx <= reach && !found; ++dx) found = same(i, sx + dx, sy + dy);
        if (!found) ++wrong;
      }
    }
    return wrong;
    };
    const counts = [];
    const near = (v) => (exact ? [Math.round(v)] : [Math.round(v), Math.floor(v), Math.ceil(v)]);
    for (const top of near(y)) {
      for (const left of near(x)) counts.push(wrongAt(left, top));
    }
    return counts.includes(0) ? 0 : Math.min(...counts);
  }, 'data:image/png;base64,' + shot, whole ? Math.round(factor) : factor, layout.x * ratio, layout.y * ratio, Number.isInteger(ratio));
  const scale = whole ? `${Math.round(factor)}x, each pixel a crisp square` : `${factor.toFixed(3)}x, nearest-neighbour`;
  if (wrong === 0) ok(`${where}: the whole screen in view at ${scale}`);
  else fail(`${where}: ${wrong < 0 ? 'the view is smaller than the canvas' : `${wrong} device pixels`} not the canvas's at ${scale}`);
}

// ---- a finger on a phone: every menu opened and an item chosen by a drag;
// every box closed by a tap; the open dialog closed by the page's Esc.
// Each screen is compared with the native runner's after the same steps
// (a key where the finger tapped), the pointer's square aside.
const MENU_CASES = [
  {what: 'FILE, Info', title: [50, 10], item: [50, 70], close: 'tap', hidesPointer: true},
  {what: 'HELP, About', title: [250, 10], item: [250, 70], close: 'tap', hidesPointer: true},
  {what: 'HELP, Support', title: [250, 10], item: [250, 52], close: 'tap', hidesPointer: true},
  {what: 'HELP, Contents', title: [250, 10], item: [250, 35], close: 'tap'},
  {what: 'DISPLAY, VU Meters', title: [150, 10], item: [150, 52]},
  {what: 'DISPLAY, Notes', title: [150, 10], item: [150, 35]},
  // Its directory line names the native run's folder: left out.
  {what: 'FILE, Open', title: [50, 10], item: [50, 35], close: 'Esc', skipRows: [120, 150]},
];

function nativeMenuScreens(vorsel, songsDir, work) {
  const dir = path.join(work, 'native-touch');
  fs.mkdirSync(dir, {recursive: true});
  for (const song of fs.readdirSync(songsDir).filter((n) => n.endsWith('.VSL'))) {
    fs.copyFileSync(path.join(songsDir, song), path.join(dir, song));
  }
  const lines = [];
  MENU_CASES.forEach((c, n) => {
    const t = 1 + 3 * n;
    lines.push(`${t} mouse ${c.title.join(' ')} left`, `${t + 0.3} mouse ${c.item.join(' ')} left`,
               `${t + 0.5} mouse ${c.item.join(' ')}`, `${t + 1.2} screenshot open-${n}.png`);
    if (c.close) lines.push(`${t + 1.5} key ${c.close === 'tap' ? 'Space' : 'Esc'}`, `${t + 2.2} screenshot closed-${n}.png`);
  });
  fs.writeFileSync(path.join(dir, 'touch.txt'), lines.join('\n') + '\n');
  execFileSync(vorsel, ['--headless', '--seconds', String(3 * MENU_CASES.length + 2), '--script', 'touch.txt'], {cwd: dir});
  return dir;
}

// Waits until the canvas equals the native screenshot, but for the
// pointer's square at pointer (a finger lands to a CSS pixel: a few screen
// pixels of play) and the rows skipped, and says which.
async function expectScreen(page, png, {pointer = null, skipRows = null}, what) {
  const expected = await pngRows(page, png, 480);
  const cut = (areas, [top, bottom], left = 0, right = 640) => areas.flatMap(({x, y}) => {
    if (y[1] <= top || y[0] >= bottom || x[1] <= left || x[0] >= right) return [{x, y}];
    const parts = [];
    if (y[0] < top) parts.push({x, y: [y[0], top]});
    if (y[1] > bottom) parts.push({x, y: [bottom, y[1]]});
    const middle = [Math.max(y[0], top), Math.min(y[1], bottom)];
    if (x[0] < left) parts.push({x: [x[0], left], y: middle});
    if (x[1] > right) parts.push({x: [right, x[1]], y: middle});
    return parts;
  });
  let areas = [{x: [0, 640], y: [0, 480]}];
  if (pointer) areas = cut(areas, [Math.max(0, pointer[1] - 4), Math.min(480, pointer[1] + 24)],
                           Math.max(0, pointer[0] - 4), Math.min(640, pointer[0] + 16));
  if (skipRows) areas = cut(areas, skipRows);
  let last = null;
  const same = await poll(async () => {
    last = differences(await canvasRows(page, 480), expected, areas);
    return last.differing === 0;
  }, 4000);
  if (same) ok(`${what}: the canvas equals the native screen`);
  else fail(`${what}: ${last.differing} pixels differ from the native screen, the first at (${last.first})`);
}

// A finger on the page, at CSS pixels: puppeteer's touchscreen, but over
// WebDriver BiDi (Firefox) the driver's input.performActions of its own.
// puppeteer's BiDi touchscreen gives a touch an altitude angle and no
// azimuth angle, and firefox-esr refuses that pair
// (NS_ERROR_ILLEGAL_VALUE); a touch with neither, as here, it takes.
function finger(page) {
  const context = page.mainFrame().browsingContext;
  if (!context) {
    return {down: (x, y) => page.touchscreen.touchStart(x, y), move: (x, y) => page.touchscreen.touchMove(x, y),
            up: () => page.touchscreen.touchEnd()};
  }
  const act = (...actions) => context.performActions([{type: 'pointer', id: 'vorsel-finger',
                                                        parameters: {pointerType: 'touch'}, actions}]);
  return {
    down: (x, y) => act({type: 'pointerMove', x: Math.round(x), y: Math.round(y)}, {type: 'pointerDown', button: 0}),
    move: (x, y) => act({type: 'pointerMove', x: Math.round(x), y: Math.round(y)}),
    up: () => act({type: 'pointerUp', button: 0}),
  };
}
async function tap(page, x, y) {
  const touch = finger(page);
  await touch.down(x, y);
  await touch.up();
}
async function tapElement(page, selector) {
  const box = await (await page.$(selector)).boundingBox();
  await tap(page, box.x + box.width / 2, box.y + box.height / 2);
}

async function checkTouchMenus(browser, pageUrl, nativeDir) {
  const page = await openPage(browser, pageUrl, {...PHONE, deviceScaleFactor: 3});
  await started(page);
  const box = await page.evaluate(() => {
    const r = document.getElementById('screen').getBoundingClientRect();
    return {x: r.x, y: r.y, width: r.width, height: r.height};
  });
  const at = ([x, y]) => [box.x + (x + 0.5) * box.width / 640, box.y + (y + 0.5) * box.height / 480];
  await page.evaluate(() => {
    globalThis.cancelled = 0;
    globalThis.pressedBy = new Set();
    document.getElementById('screen').addEventListener('pointercancel', () => ++globalThis.cancelled);
    document.getElementById('screen').addEventListener('pointerdown', (event) => globalThis.pressedBy.add(event.pointerType));
  });
  const touch = finger(page);
  for (const [n, c] of MENU_CASES.entries()) {
    await touch.down(...at(c.title));
    await sleep(300);
    const [x0, y0] = at(c.title), [x1, y1] = at(c.item);
    for (let s = 1; s <= 4; ++s) {
      await touch.move(x0 + (x1 - x0) * s / 4, y0 + (y1 - y0) * s / 4);
      await sleep(60);
    }
    await sleep(300);
    await touch.up();
    await expectScreen(page, fs.readFileSync(path.join(nativeDir, `open-${n}.png`)),
                       {pointer: c.hidesPointer ? null : c.item, skipRows: c.skipRows},
                       `a finger's drag from the title to ${c.what}`);
    if (!c.close) continue;
    if (c.close === 'tap') {
      await sleep(100);
      await tap(page, ...at([320, 240]));
    } else {
      await tapElement(page, '#key-escape');
    }
    const pointer = c.close === 'tap' ? [320, 240] : c.item;
    await expectScreen(page, fs.readFileSync(path.join(nativeDir, `closed-${n}.png`)), {pointer},
                       c.close === 'tap' ? `a tap closes ${c.what}'s box` : `the page's Esc closes ${c.what}'s dialog`);
  }
  const pressedBy = await page.evaluate(() => [...globalThis.pressedBy].join());
  if (pressedBy === 'touch') ok('every press on the screen was a touch (pointerType touch)');
  else fail(`the presses on the screen were of pointer types "${pressedBy}", not touch alone`);
  const cancelled = await page.evaluate(() => globalThis.cancelled);
  if (cancelled === 0) ok('no touch drag ended in pointercancel (touch-action: none)');
  else fail(`${cancelled} touch drags ended in pointercancel`);
  await page.close();
}

// ---- each failure said on the page, in the program's own words; a page
// with a file missing is served from a copy without it.
async function serve(sourceDir, dir) {
  const server = spawn(path.join(sourceDir, 'scripts/serve-web.py'), [dir, '0'], {stdio: ['ignore', 'pipe', 'inherit']});
  const address = await new Promise((resolve, reject) => {
    server.stdout.once('data', (data) => resolve(String(data).split('\n')[0]));
    server.once('exit', () => reject(new Error('the page\'s server did not start')));
  });
  return {address, stop: () => server.kill()};
}

async function checkFailures(browser, {pageUrl, vorsel, sourceDir, pageDir, work}) {
  let usage = '';
  try {
    execFileSync(vorsel, ['--opl', 'foo'], {stdio: ['ignore', 'ignore', 'pipe']});
  } catch (error) {
    usage = String(error.stderr).split('\n')[0];
  }
  // The page's own list of cores is the native table's, as the usage line gives it.
  const nativeCores = '?opl=' + usage.replace(/^.*expected /, '').split(/, | or /).join('|');
  const clickScreen = async (page) => page.click('#screen');
  const dropBroken = (page) => page.evaluate(() => {
    const transfer = new DataTransfer();
    transfer.items.add(new File(['this is not a song\n'], 'BROKEN.VSL'));
    dispatchEvent(new DragEvent('drop', {dataTransfer: transfer, bubbles: true, cancelable: true}));
  });
  const cases = [
    {what: 'a song in the query that is not there', query: '?song=NOPE.VSL', said: 'vorsel: cannot load NOPE.VSL: not found'},
    {what: 'a bad query option', query: '?opl=foo', said: usage, also: nativeCores},
    {what: 'a dropped file that is no song', start: true, act: dropBroken,
     said: 'vorsel: cannot open /SONGS/BROKEN.VSL: not a song: it does not begin with'},
    {what: 'the machine\'s module missing', without: 'vorsel-machine.wasm', said: 'the page could not load vorsel-machine.wasm (404'},
    {what: 'the machine\'s script missing', without: 'vorsel-machine.js', said: 'The page could not load vorsel-machine.js.'},
    {what: 'the synth missing', without: 'vorsel-synth.wasm', start: true, act: clickScreen,
     said: 'The sound could not start: the page could not load vorsel-synth.wasm (404'},
    {what: 'the browser\'s audio never starting', start: true, act: clickScreen,
     beforeLoad: () => { AudioContext.prototype.resume = () => new Promise(() => {}); },
     said: 'The sound could not start: the browser\'s audio output did not start within 5 s', ms: 9000},
  ];
  for (const c of cases) {
    let server = null, url = pageUrl;
    if (c.without) {
      const dir = path.join(work, `page-without-${c.without}`);
      fs.cpSync(pageDir, dir, {recursive: true});
      fs.rmSync(path.join(dir, c.without));
      server = await serve(sourceDir, dir);
      url = server.address + 'index.html';
    }
    const page = await openPage(browser, url + (c.query || ''), {width: 1000, height: 800}, {beforeLoad: c.beforeLoad});
    if (c.start) await started(page);
    if (c.act) await c.act(page);
    const said = await poll(() => page.evaluate((text, also) => {
      const m = document.getElementById('message');
      return m.textContent.includes(text) && m.textContent.includes(also) && m.getAttribute('aria-live') === 'polite' &&
             m.offsetHeight > 0;
    }, c.said, c.also || ''), c.ms || 5000);
    const shown = await page.$eval('#message', (m) => m.textContent);
    if (said && c.said) ok(`${c.what}: the page says "${shown}", announced`);
    else fail(`${c.what}: the page says "${shown}", not "${c.said}"`);
    await page.close();
    if (server) server.stop();
  }
}

// ---- the keyboard alone: the screen has the focus on load; Shift+Tab to
// the page's buttons, which Enter and Space press; FILE, Open through the
// page's Open…, the first song by Tab, Tab, Enter, then Play.
async function checkKeyboardOnly(browser, pageUrl) {
  const page = await openPage(browser, pageUrl, {width: 1000, height: 800});
  await started(page);
  const focused = () => page.evaluate(() => document.activeElement && document.activeElement.id);
  const steps = [
    [null, 'screen', 'the screen has the focus on load'],
    [['Shift', 'Tab'], 'gesture-open', 'Shift+Tab leaves the screen for the page\'s first button'],
    [['Tab'], 'gesture-play', 'Tab moves to the next button'],
    [['Shift', 'Tab'], 'gesture-open', 'Shift+Tab moves back'],
    [['Enter'], 'screen', 'Enter presses Open… and the keys go back to the screen'],
  ];
  for (const [keys, id, what] of steps) {
    if (keys && keys.length === 2) {
      await page.keyboard.down(keys[0]);
      await page.keyboard.press(keys[1]);
      await page.keyboard.up(keys[0]);
    } else if (keys) {
      await page.keyboard.press(keys[0]);
    }
    const now = await poll(async () => (await focused()) === id, 2000);
    if (now) ok(`keyboard: ${what}`);
    else fail(`keyboard: ${what}: the focus is on ${await focused()}`);
  }
  await sleep(800);
  for (const key of ['Tab', 'Tab', 'Enter']) await page.keyboard.press(key), await sleep(200);
  const opened = await poll(() => page.evaluate(() => vorsel.status.file), 5000);
  await page.keyboard.down('Shift');
  await page.keyboard.press('Tab');
  await page.keyboard.up('Shift');
  await page.keyboard.press('Tab');
  await page.keyboard.press(' ');  // Space, as both drivers name it
  const playing = await poll(() => page.evaluate(() => vorsel.status.playing), 5000);
  const title = await page.title();
  if (opened && playing && title.includes(opened)) ok(`keyboard alone: ${opened} opened and playing (title "${title}")`);
  else fail(`keyboard alone: current file "${opened}", playing ${playing}, title "${title}"`);
  const instruction = await page.$eval('#instruction', (e) => e.style.visibility === 'hidden');
  if (instruction) ok('the instruction goes once a song plays');
  else fail('the instruction is still shown while a song plays');
  await page.close();
}

// ---- FILE, Exit: the sound fades to silence and its context closes, the
// controls that need the program are disabled, the page offers a restart.
async function checkExit(browser, pageUrl) {
  const page = await openPage(browser, pageUrl + '?tap=1&song=DEMO.VSL', {width: 1000, height: 800});
  await started(page);
  await page.click('#gesture-play');
  const sounding = await poll(() => page.evaluate(() => vorsel.tap.some((c) => c.some((s) => s !== 0))), 8000);
  if (!sounding) return fail('Exit: the song never sounded before it');
  const box = await (await page.$('#screen')).boundingBox();
  const at = ([x, y]) => [box.x + (x + 0.5) * box.width / 640, box.y + (y + 0.5) * box.height / 480];
  await page.mouse.move(...at([50, 10]), {steps: 2});
  await page.mouse.down();
  await page.mouse.move(...at([50, 86]), {steps: 3});
  await sleep(300);
  await page.mouse.up();
  const closed = await poll(() => page.evaluate(() => vorsel.ended === 0 && vorsel.audio.context.state === 'closed'), 5000);
  const result = await page.evaluate(() => {
    const last = vorsel.tap[vorsel.tap.length - 1];
    const tail = Array.from(last.subarray(Math.max(0, last.length - 2048)));
    const controls = ['export-wav', 'export-vgm', 'export-midi', 'gesture-open', 'gesture-play', 'key-escape', 'key-enter', 'add-songs']
      .filter((id) => !document.getElementById(id).disabled);
    return {silent: tail.every((s) => s === 0), tail: tail.length, controls, restart: !document.getElementById('restart').hidden,
            said: document.getElementById('message').textContent};
  });
  if (closed && result.silent && result.tail === 2048) ok(`Exit: the sound fades to zero (the last ${result.tail / 2} frames) and the audio context closes`);
  else fail(`Exit: context closed ${closed}, the last ${result.tail / 2} frames silent ${result.silent}`);
  if (result.controls.length === 0 && result.restart) ok(`Exit: the controls are disabled and the page offers to start again ("${result.said}")`);
  else fail(`Exit: still enabled: ${result.controls.join(', ')}; Start again shown ${result.restart}`);
  await page.close();
}

// An export's worker is kept for the next export, each run a new instance
// of the module: a run sees no file and no message of the one before, and
// a run that ended in a usage error leaves the next one whole.
async function checkKeptExportWorker(browser, {pageUrl, vorsel, songsDir, work}) {
  const page = await openPage(browser, pageUrl + '?song=DEMO.VSL', {width: 1000, height: 800});
  await started(page);
  const song = 'DEMO.VSL';
  const bytes = [...fs.readFileSync(path.join(songsDir, song))];
  const [first, refused, second] = await page.evaluate(async (song, bytes) => {
    const files = [{name: song, bytes: new Uint8Array(bytes)}];
    const run = async (args) => {
      const result = await vorsel.renderHeadless(['--headless', ...args, song], files, ['/first.vgm', '/second.vgm']);
      return {written: Object.keys(result.outputs), messages: result.messages,
              vgm: result.outputs['/second.vgm'] ? [...result.outputs['/second.vgm']] : null};
    };
    return [await run(['--seconds', '2', '--vgm', '/first.vgm']), await run(['--no-such-option']),
            await run(['--seconds', '2', '--vgm', '/second.vgm'])];
  }, song, bytes);
  await page.close();
  const dir = fs.mkdtempSync(path.join(work, 'kept-export-'));
  fs.copyFileSync(path.join(songsDir, song), path.join(dir, song));
  execFileSync(vorsel, ['--headless', '--seconds', '2', '--vgm', 'second.vgm', song], {cwd: dir, timeout: 60000});
  const native = fs.readFileSync(path.join(dir, 'second.vgm'));
  const refusedSaid = (run) => run.messages.some((line) => line.includes('--no-such-option'));
  if (first.written.join() !== '/first.vgm') fail(`a kept export worker: the first run wrote ${first.written.join() || 'nothing'}`);
  else if (refused.written.length || !refusedSaid(refused))
    fail(`a kept export worker: the refused run wrote ${refused.written.join() || 'nothing'}, said ${refused.messages.join(' ')}`);
  else if (second.written.join() !== '/second.vgm' || refusedSaid(second))
    fail(`a kept export worker: the third run wrote ${second.written.join()}, said ${second.messages.join(' ')}`);
  else if (!Buffer.from(second.vgm).equals(native)) fail('a kept export worker: the third run\'s VGM differs from the native runner\'s');
  else ok('three exports in turn: each sees only its own files and messages, the last VGM equals the native runner\'s');
}

// Without an audio output, the page says that the sound could not start.
async function checkSoundSaid(browser, pageUrl) {
  const page = await openPage(browser, pageUrl, {width: 1000, height: 800});
  await started(page);
  await page.click('#screen');
  const said = 'The sound could not start: ';
  const shown = await poll(async () => {
    const text = await page.$eval('#message', (m) => m.textContent);
    return text.startsWith(said) ? text : '';
  }, 12000);
  if (shown) ok(`no audio output: the page says "${shown}"`);
  else fail(`no audio output, and the page says "${await page.$eval('#message', (m) => m.textContent)}"`);
  await page.close();
}

// ---- offline, any static host, and the songs a user added: each on an
// origin of its own (a server of its own), so that nothing is cached yet.
async function serveStatic(dir) {
  const server = spawn('python3', ['-u', '-m', 'http.server', '--bind', '127.0.0.1', '--directory', dir, '0'],
                       {stdio: ['ignore', 'pipe', 'ignore']});
  const address = await new Promise((resolve, reject) => {
    server.stdout.on('data', (data) => {
      const port = /port (\d+)/.exec(String(data));
      if (port) resolve(`http://127.0.0.1:${port[1]}/`);
    });
    server.once('exit', () => reject(new Error('python3 -m http.server did not start')));
  });
  return {address, stop: () => server.kill()};
}

// The name of the service worker's cache for its build, once the worker is
// activated (it controls the page from its next load) and its cache holds
// the page's files: null till then.
const cachedForOffline = (page) => poll(() => page.evaluate(async () => {
  if ((await navigator.serviceWorker.getRegistration())?.active?.state !== 'activated') return null;
  const names = (await caches.keys()).filter((name) => name.startsWith('vorsel-page-'));
  if (names.length !== 1) return null;
  const keys = await (await caches.open(names[0])).keys();
  return keys.some((request) => request.url.endsWith('/songs/DEMO.VSL')) ? names[0] : null;
}), 20000);

async function checkOffline(browser, {sourceDir, pageDir}) {
  const server = await serve(sourceDir, pageDir);
  const page = await openPage(browser, server.address + 'index.html', {width: 1000, height: 800});
  await started(page);
  if (!await cachedForOffline(page)) {
    server.stop();
    return fail('offline: the service worker was never activated with the page\'s files cached');
  }
  // From the next load the worker answers the page's fetches: with the
  // decoded body of the server's gzip answer, which it must not call gzip.
  await page.reload();
  await started(page);
  const answer = await page.evaluate(async () => {
    const response = await fetch('vorsel-page.js');
    const length = (await response.arrayBuffer()).byteLength;
    return {controlled: navigator.serviceWorker.controller !== null, length, encoding: response.headers.get('Content-Encoding'),
            claimed: response.headers.get('Content-Length'), isolated: response.headers.get('Cross-Origin-Embedder-Policy')};
  });
  const sent = await fetch(server.address + 'vorsel-page.js', {headers: {'Accept-Encoding': 'gzip'}});
  const compressed = sent.headers.get('Content-Encoding') === 'gzip';
  if (answer.controlled && answer.isolated && compressed && answer.encoding === null &&
      (answer.claimed === null || Number(answer.claimed) === answer.length)) {
    ok(`the service worker answers the reloaded page: vorsel-page.js, sent gzip-compressed, as its ${answer.length} ` +
       'decoded bytes, not said to be gzip');
  } else {
    fail(`the service worker's answer after a reload: ${JSON.stringify(answer)} (the server's gzip: ${compressed})`);
  }
  server.stop();
  await sleep(200);
  const before = Date.now();
  await page.goto(server.address + 'index.html?song=DEMO.VSL');
  try {
    await page.waitForFunction(() => vorsel.frames > 0 && vorsel.status.file === 'DEMO.VSL', {timeout: 20000});
    const ms = await page.evaluate(() => vorsel.firstFrameMs);
    ok(`offline: the page reloads with its server gone, DEMO.VSL from the cache (first frame ${Math.round(ms)} ms ` +
       `after navigation, ${Date.now() - before} ms in all)`);
  } catch {
    fail(`offline: no page with its server gone: "${await page.$eval('#message', (m) => m.textContent).catch(() => '')}"`);
  }
  await page.close();
}

// A new build replaces the old: served (from a copy of the page) and
// cached, then changed and stamped as scripts/build-web.sh stamps a build;
// a reload shows the new page, the new build's service worker takes over
// and deletes the old build's cache, and an offline reload is the new page.
async function checkUpdate(browser, {sourceDir, pageDir, work}) {
  const dir = path.join(work, 'page-update');
  fs.cpSync(pageDir, dir, {recursive: true});
  const server = await serve(sourceDir, dir);
  const page = await openPage(browser, server.address + 'index.html', {width: 1000, height: 800});
  try {
    await started(page);
    const oldCache = await cachedForOffline(page);
    if (!oldCache) return fail('update: the first build was never cached');
    const html = path.join(dir, 'index.html');
    fs.writeFileSync(html, fs.readFileSync(html, 'utf8').replace('<head>', '<head><meta name="vorsel-build" content="new">'));
    execFileSync(path.join(sourceDir, 'scripts/stamp-web-cache.sh'), [dir]);
    const isNew = () => page.evaluate(() => document.querySelector('meta[name="vorsel-build"]') !== null);
    await page.reload();
    await started(page);
    const shown = await isNew();
    const newCache = await poll(async () => {
      const name = await cachedForOffline(page);
      return name && name !== oldCache ? name : null;
    }, 20000);
    const caches = await page.evaluate(() => caches.keys());
    if (shown && newCache && caches.length === 1) {
      ok(`update: a changed build is served after a reload, cached as ${newCache}, the old build's ${oldCache} deleted`);
    } else {
      return fail(`update: the new page shown ${shown}; caches after the reload: ${caches.join(', ')} (before: ${oldCache})`);
    }
    server.stop();
    await sleep(200);
    await page.reload();
    await started(page);
    if (await isNew()) ok('update: offline, the page reloads as the new build');
    else fail('update: offline, the page reloads as the old build');
  } finally {
    server.stop();
    await page.close();
  }
}

async function checkStaticHost(browser, {pageDir}) {
  const server = await serveStatic(pageDir);
  const headers = await (await fetch(server.address + 'index.html')).headers;
  const page = await openPage(browser, server.address + 'index.html?song=DEMO.VSL', {width: 1000, height: 800});
  try {
    await page.waitForFunction(() => globalThis.vorsel && vorsel.frames > 0 && vorsel.status.file === 'DEMO.VSL',
                               {timeout: 30000});
    const isolated = await page.evaluate(() => crossOriginIsolated);
    if (isolated && !headers.get('cross-origin-opener-policy')) {
      ok('a plain static server (python3 -m http.server, no isolation headers): the page runs, isolated by its service worker');
    } else {
      fail(`a plain static server: isolated ${isolated}, the server's COOP "${headers.get('cross-origin-opener-policy')}"`);
    }
  } catch {
    fail(`a plain static server: the page did not start: "${await page.$eval('#message', (m) => m.textContent).catch(() => '')}"`);
  }
  await page.close();
  server.stop();
}

// A song added by the file picker is in C:\SONGS on the next visit (the open
// dialog lists it as the native one lists the same folder), until the user
// has the page forget it.
async function checkKeptSongs(browser, {sourceDir, pageDir, vorsel, songsDir, work}) {
  const dir = path.join(work, 'native-kept');
  fs.mkdirSync(dir, {recursive: true});
  for (const song of fs.readdirSync(songsDir).filter((n) => n.endsWith('.VSL'))) {
    fs.copyFileSync(path.join(songsDir, song), path.join(dir, song));
  }
  fs.copyFileSync(path.join(songsDir, 'ROUND.VSL'), path.join(dir, 'KEPT.VSL'));
  fs.writeFileSync(path.join(dir, 'open.txt'), '1.0 mouse 50 10 left\n1.3 mouse 50 35 left\n1.5 mouse 50 35\n2.0 screenshot dialog.png\n');
  execFileSync(vorsel, ['--headless', '--seconds', '2.5', '--script', 'open.txt'], {cwd: dir});
  const added = path.join(work, 'KEPT.VSL');
  fs.copyFileSync(path.join(songsDir, 'ROUND.VSL'), added);

  const server = await serve(sourceDir, pageDir);
  const page = await openPage(browser, server.address + 'index.html', {width: 1000, height: 800});
  await started(page);
  await (await page.$('#picker')).uploadFile(added);
  await poll(() => page.evaluate(() => !document.getElementById('forget-songs').hidden), 5000);
  await page.reload();
  await started(page);
  const restored = await poll(() => page.evaluate(() => vorsel.restored && vorsel.restored.join()), 5000);
  await sleep(300);
  await page.click('#gesture-open');
  await expectScreen(page, fs.readFileSync(path.join(dir, 'dialog.png')), {pointer: [50, 35], skipRows: [120, 150]},
                     `a song added on the last visit (${restored}), listed by the open dialog`);
  await page.click('#key-escape');
  await page.click('#forget-songs');
  // The page says so once the browser has let them go.
  await poll(() => page.evaluate(() => document.getElementById('message').textContent.includes('forgotten')), 5000);
  await page.reload();
  await started(page);
  const after = await poll(() => page.evaluate(() => vorsel.restored), 5000);
  if (after && after.length === 0) ok('Forget added songs: the next visit starts without them');
  else fail(`after Forget added songs the page still restores ${after}`);
  await page.close();
  server.stop();
}

// ---- a MIDI file dropped on the page: imported by vorsel-compose
// --from-midi as natively (the same song, byte for byte), opened, and it
// plays.
async function checkMidiDrop(browser, {pageUrl, vorsel, songsDir, work, sound}) {
  const compose = path.join(path.dirname(vorsel), 'vorsel-compose');
  const dir = path.join(work, 'native-midi');
  fs.mkdirSync(dir, {recursive: true});
  execFileSync(compose, ['--to-midi', path.join(songsDir, 'CANON.VSL'), '-o', path.join(dir, 'Tune.mid')]);
  execFileSync(compose, ['--from-midi', 'Tune.mid', '-o', 'Tune.vsl'], {cwd: dir, stdio: 'ignore'});
  const midi = [...fs.readFileSync(path.join(dir, 'Tune.mid'))];
  const song = fs.readFileSync(path.join(dir, 'Tune.vsl'));

  const page = await openPage(browser, pageUrl + '?tap=1', {width: 1000, height: 800});
  await started(page);
  await page.click('#screen');
  await page.evaluate((bytes) => {
    const transfer = new DataTransfer();
    transfer.items.add(new File([new Uint8Array(bytes)], 'Tune.mid'));
    dispatchEvent(new DragEvent('drop', {dataTransfer: transfer, bubbles: true, cancelable: true}));
  }, midi);
  const opened = await poll(() => page.evaluate(() => vorsel.status.bytes ? vorsel.status.file : ''), 20000);
  const bytes = Buffer.from(await page.evaluate(() => Array.from(vorsel.status.bytes || [])));
  const said = await page.$eval('#message', (m) => m.textContent);
  if (opened && bytes.equals(song)) ok(`a dropped MIDI file is imported as natively (${song.length} bytes, the same) and opened as ${opened}: "${said}"`);
  else fail(`a dropped MIDI file: current file "${opened}", ${bytes.length} bytes against the native ${song.length}: "${said}"`);
  if (!sound) return page.close();
  const from = await page.evaluate(() => vorsel.tap.length);
  await page.click('#gesture-play');
  const sounding = await poll(() => page.evaluate((from) => vorsel.status.playing &&
    vorsel.tap.slice(from).some((c) => c.some((s) => s !== 0)), from), 8000);
  if (sounding) ok('the imported MIDI song plays (Play, and the worklet\'s output sounds)');
  else fail('the imported MIDI song does not sound after Play');
  await page.close();
}

// ---- a MIDI piece too long for one song, dropped: thinned to one song, or
// with "Split long MIDI pieces" ticked written as songs STEM1, STEM2, each
// the native --split's, the first opened; the page shows the native run's
// lines (stderr's report, then stdout's) and, when thinned, how to keep
// every note.
function longMidi() {
  // 4000 eighths of one part, each after an eighth's rest: 500 s at 120 a
  // minute, more rows than one song holds.
  const body = [];
  for (let k = 0; k < 4000; ++k) body.push(60, 0x90, 60 + k % 12, 100, 60, 60 + k % 12, 0);
  body.push(0, 0xFF, 0x2F, 0);
  const head = Buffer.alloc(22);
  head.write('MThd', 0, 'latin1');
  head.writeUInt32BE(6, 4);
  head.writeUInt16BE(0, 8);
  head.writeUInt16BE(1, 10);
  head.writeUInt16BE(480, 12);
  head.write('MTrk', 14, 'latin1');
  head.writeUInt32BE(body.length, 18);
  return Buffer.concat([head, Buffer.from(body)]);
}

async function checkMidiSplit(browser, {pageUrl, vorsel, work}) {
  const compose = path.join(path.dirname(vorsel), 'vorsel-compose');
  const midi = longMidi();
  const cases = [
    {split: false, what: 'not split', songs: ['Long.vsl'], hint: 'Tick "Split long MIDI pieces" and add it again to keep every note.'},
    {split: true, what: 'split', songs: ['Long1.vsl', 'Long2.vsl']},
  ];
  const page = await openPage(browser, pageUrl, {width: 1000, height: 800});
  await started(page);
  for (const c of cases) {
    const dir = path.join(work, `native-midi-${c.what.replace(' ', '-')}`);
    fs.mkdirSync(dir, {recursive: true});
    fs.writeFileSync(path.join(dir, 'Long.mid'), midi);
    const run = spawnSync(compose, ['--from-midi', 'Long.mid', ...(c.split ? ['--split'] : [])], {cwd: dir, encoding: 'utf8', timeout: 60000});
    const lines = (run.stderr + run.stdout).split('\n').filter((line) => line.trim());
    const written = fs.readdirSync(dir).filter((name) => name !== 'Long.mid').sort();
    if (run.status !== 0 || written.join() !== c.songs.join()) {
      fail(`MIDI ${c.what}: the native run wrote ${written.join(', ')} (status ${run.status})`);
      continue;
    }
    await page.evaluate((split) => { document.getElementById('midi-split').checked = split; }, c.split);
    await page.evaluate((bytes) => {
      vorsel.imported = null;
      const transfer = new DataTransfer();
      transfer.items.add(new File([new Uint8Array(bytes)], 'Long.mid'));
      dispatchEvent(new DragEvent('drop', {dataTransfer: transfer, bubbles: true, cancelable: true}));
    }, [...midi]);
    const first = c.songs[0].toUpperCase();
    const opened = await poll(() => page.evaluate((first) => vorsel.imported && vorsel.status.file === first, first), 30000);
    const got = await page.evaluate(() => ({imported: (vorsel.imported || []).map(({name, bytes}) => ({name, bytes: Array.from(bytes)})),
                                              said: document.getElementById('message').textContent, current: Array.from(vorsel.status.bytes || [])}));
    const same = got.imported.length === c.songs.length && got.imported.every(({name, bytes}, k) =>
      name === c.songs[k] && Buffer.from(bytes).equals(fs.readFileSync(path.join(dir, name))));
    const shown = got.said.split('\n');
    const expected = [`Long.mid: imported as ${c.songs.join(', ')}, added to C:\\SONGS, opening ${c.songs[0]}.`, ...lines,
                      ...(c.hint ? [c.hint] : [])];
    if (opened && same && Buffer.from(got.current).equals(fs.readFileSync(path.join(dir, c.songs[0])))) {
      ok(`a long MIDI piece dropped, ${c.what}: ${c.songs.join(', ')} in C:\\SONGS, the native songs byte for byte, ${first} opened`);
    } else {
      fail(`a long MIDI piece dropped, ${c.what}: opened ${opened}, songs ${got.imported.map(({name}) => name).join(', ')}, ` +
           `the same as natively ${same}`);
    }
    if (shown.join('\n') === expected.join('\n')) ok(`a long MIDI piece, ${c.what}: the page shows the native run's ${lines.length} lines`);
    else fail(`a long MIDI piece, ${c.what}: the page shows\n${shown.join('\n')}\nnot\n${expected.join('\n')}`);
  }
  await page.close();
}

// ---- ?song=URL: a song fetched from the page's own site (or https that
// allows it) is added and opened; anything else is said and refused. The
// page's Copy link gives an address that opens the same song again.
async function checkSongUrl(browser, {sourceDir, pageDir, songsDir, work}) {
  const dir = path.join(work, 'page-with-shared');
  fs.cpSync(pageDir, dir, {recursive: true});
  fs.mkdirSync(path.join(dir, 'shared'));
  const round = fs.readFileSync(path.join(songsDir, 'ROUND.VSL'));
  fs.writeFileSync(path.join(dir, 'shared', 'Shared Tune.vsl'), round);
  const server = await serve(sourceDir, dir);
  const page = (query) => openPage(browser, server.address + 'index.html' + query, {width: 1000, height: 800});
  const saying = async (p, text) => {
    await poll(() => p.evaluate((text) => document.getElementById('message').textContent.includes(text), text), 8000);
    return p.$eval('#message', (m) => m.textContent);
  };

  const shared = await page('?song=./shared/Shared%20Tune.vsl');
  await started(shared);
  const opened = await poll(() => shared.evaluate(() => vorsel.status.bytes ? vorsel.status.file : ''), 8000);
  const bytes = Buffer.from(await shared.evaluate(() => Array.from(vorsel.status.bytes || [])));
  if (opened && bytes.equals(round)) ok(`?song=./shared/Shared%20Tune.vsl: fetched, added and opened as ${opened}`);
  else fail(`?song=URL: current file "${opened}": "${await saying(shared, '')}"`);
  await shared.click('#copy-link');
  const link = await poll(() => shared.evaluate(() => vorsel.link && vorsel.link.href), 3000);
  await shared.close();
  const again = await openPage(browser, link, {width: 1000, height: 800});
  await started(again);
  const reopened = await poll(() => again.evaluate(() => vorsel.status.bytes ? vorsel.status.file : ''), 8000);
  if (link.includes('song=http') && reopened === opened) ok(`Copy link: ${link} opens ${reopened} again`);
  else fail(`Copy link gave ${link}, which opens "${reopened}"`);
  await again.close();

  const bundled = await page('?song=MINUET.VSL&opl=ym3812');
  await started(bundled);
  await poll(() => bundled.evaluate(() => vorsel.status.file === 'MINUET.VSL'), 8000);
  await bundled.click('#copy-link');
  const bundledLink = await poll(() => bundled.evaluate(() => vorsel.link && vorsel.link.href), 3000);
  if (bundledLink === `${server.address}index.html?song=MINUET.VSL&opl=ym3812`) ok(`Copy link of a bundled song: ${bundledLink}`);
  else fail(`Copy link of MINUET.VSL on ym3812 gave ${bundledLink}`);
  await bundled.close();

  const refusals = [
    {query: '?song=http://example.invalid/x.vsl', said: 'the page opens songs from its own site or over https only'},
    {query: '?song=https://127.0.0.1:9/x.vsl', said: 'The page could not fetch https://127.0.0.1:9/x.vsl'},
    {query: '?song=./shared/MISSING.VSL', said: '(404 Not Found'},
  ];
  for (const {query, said} of refusals) {
    const p = await page(query);
    await started(p);
    const shown = await saying(p, said);
    if (shown.includes(said)) ok(`${query}: "${shown}"`);
    else fail(`${query}: the page says "${shown}", not "${said}"`);
    await p.close();
  }
  server.stop();
}

// VORSEL_WEB_CHECKS=offline,static (names below) runs only those, while
// working on one.
// sound: false where the browser has no audio output (Firefox headless):
// the checks that listen are left out, and the page must say so.
// views: the views checked (all by default); skip: the checks
// left out.
async function run(browser, {pageUrl, vorsel, songsDir, sourceDir, pageDir, work, sound = true, views = VIEWS,
                             skip = []}) {
  const checks = {
    views: async () => {
      const page = await openPage(browser, pageUrl, views[0]);
      await started(page);
      for (const view of views) await checkView(page, view);
      await page.close();
    },
    touch: () => checkTouchMenus(browser, pageUrl, nativeMenuScreens(vorsel, songsDir, work)),
    failures: () => checkFailures(browser, {pageUrl, vorsel, sourceDir, pageDir, work}),
    keyboard: () => checkKeyboardOnly(browser, pageUrl),
    exports: () => checkKeptExportWorker(browser, {pageUrl, vorsel, songsDir, work}),
    exit: () => sound ? checkExit(browser, pageUrl) : checkSoundSaid(browser, pageUrl),
    offline: () => checkOffline(browser, {sourceDir, pageDir}),
    update: () => checkUpdate(browser, {sourceDir, pageDir, work}),
    static: () => checkStaticHost(browser, {pageDir}),
    kept: () => checkKeptSongs(browser, {sourceDir, pageDir, vorsel, songsDir, work}),
    midi: () => checkMidiDrop(browser, {pageUrl, vorsel, songsDir, work, sound}),
    split: () => checkMidiSplit(browser, {pageUrl, vorsel, work}),
    url: () => checkSongUrl(browser, {sourceDir, pageDir, songsDir, work}),
  };
  const only = (process.env.VORSEL_WEB_CHECKS || '').split(',').filter(Boolean);
  for (const [name, check] of Object.entries(checks)) {
    if ((!only.length || only.includes(name)) && !skip.includes(name)) await check();
  }
}

module.exports = {run, serve, VIEWS};
