// SPDX-License-Identifier: LGPL-2.1-or-later
// What the web page's end-to-end checks share: the report, the browser, and
// the canvas's pixels against the native screenshots'.
'use strict';
const fs = require('fs');
const path = require('path');
const puppeteer = require('puppeteer-core');

let failed = 0;
const ok = (text) => console.log(`ok: ${text}`);
const fail = (text) => { console.log(`FAIL: ${text}`); ++failed; };
const failures = () => failed;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Calls test() every 50 ms until it returns something true, or until ms have
// passed; returns its last answer.
async function poll(test, ms) {
  const deadline = Date.now() + ms;
  for (;;) {
    const answer = await test();
    if (answer || Date.now() > deadline) return answer;
    await sleep(50);
  }
}

async function launch(chromium, work) {
  const args = ['--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking',
                '--disable-component-update', '--disable-sync'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  try {
    return await puppeteer.launch({executablePath: chromium, headless: true, args,
                                   userDataDir: fs.mkdtempSync(path.join(work, 'profile-'))});
  } catch (error) {
    console.log(`skipped: Chromium cannot start here: ${error.message.split('\n')[0]}`);
    process.exit(77);
  }
}

// The pixels of rows 0 to rows - 1 as RGBA: the canvas's, or a PNG's as the
// browser decodes it. They come out of the page as one base64 string: an
// array of a million numbers takes Firefox's driver seconds to pass.
async function pixelRows(page, rows, png = null) {
  const pixels = Buffer.from(await page.evaluate(async (rows, url) => {
    let g = document.getElementById('screen').getContext('2d');
    if (url) {
      const image = new Image();
      image.src = url;
      await image.decode();
      g = new OffscreenCanvas(640, rows).getContext('2d');
      g.drawImage(image, 0, 0);
    }
    const data = g.getImageData(0, 0, 640, rows).data;
    let text = '';
    for (let i = 0; i < data.length; i += 0x8000) text += String.fromCharCode(...data.subarray(i, i + 0x8000));
    return btoa(text);
  }, rows, png && 'data:image/png;base64,' + png.toString('base64')), 'base64');
  if (pixels.length !== 640 * rows * 4) throw new Error(`${pixels.length} bytes of pixels, not ${640 * rows * 4}`);
  return pixels;
}
const canvasRows = (page, rows) => pixelRows(page, rows);
const pngRows = (page, png, rows) => pixelRows(page, rows, png);

// Compares the areas ({x: [from, to), y: [from, to)}) of two RGBA pictures
// 640 wide.
function compareAreas(actual, expected, areas, what) {
  const {differing, first} = differences(actual, expected, areas);
  const size = areas.map(({x, y}) => `${x[1] - x[0]}x${y[1] - y[0]}`).join(' + ');
  if (differing === 0) ok(`${what}: the canvas equals the native screenshot (${size} pixels)`);
  else fail(`${what}: ${differing} pixels differ from the native screenshot, the first at (${first[0]}, ${first[1]})`);
}

// The pixels of the areas that differ, and the first of them.
function differences(actual, expected, areas) {
  let differing = 0, first = null;
  for (const {x, y} of areas) {
    for (let row = y[0]; row < y[1]; ++row) {
      for (let column = x[0]; column < x[1]; ++column) {
        const i = (row * 640 + column) * 4;
        if (actual[i] !== expected[i] || actual[i + 1] !== expected[i + 1] || actual[i + 2] !== expected[i + 2]) {
          if (!first) first = [column, row];
          ++differing;
        }
      }
    }
  }
  return {differing, first};
}

// Compares rows fromRow to rows - 1, columns fromColumn to columns - 1.
function compareRows(actual, expected, rows, what, columns = 640, fromRow = 0, fromColumn = 0) {
  compareAreas(actual, expected, [{x: [fromColumn, columns], y: [fromRow, rows]}], what);
}


module.exports = {ok, fail, failures, sleep, poll, launch, canvasRows, pngRows, compareAreas, compareRows, differences};
