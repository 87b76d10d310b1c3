// SPDX-License-Identifier: LGPL-2.1-or-later
// The web page's loading figures for bench/README.md, in headless Chromium
// (run by scripts/bench-web.sh; not part of CI), each in a browser context
// of its own (nothing cached), against a scripts/serve-web.py of its own:
//   the bytes a first visit transfers (compressed, by Chromium's count of
//     the page's and its worker's requests), before and with the service
//     worker's copy of the page for offline use
//   navigation to the first frame on a throttled connection (400 kbit/s
//     down, 400 ms round trips: Chromium's "Slow 3G")
//   navigation to the first frame of a reload offline (the server gone)
//   node web_loading.js CHROMIUM PAGE_DIR SERVE_SCRIPT WORK_DIR
'use strict';
const {spawn} = require('child_process');
const fs = require('fs');
const path = require('path');
const puppeteer = require('puppeteer-core');

const [chromium, pageDir, serveScript, work] = process.argv.slice(2);
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function serve() {
  const server = spawn(serveScript, [pageDir, '0'], {stdio: ['ignore', 'pipe', 'ignore']});
  const address = await new Promise((resolve) => server.stdout.once('data', (d) => resolve(String(d).split('\n')[0])));
  return {address, stop: () => server.kill()};
}

// Every request's bytes on the wire, of the page and of its workers.
async function countBytes(page) {
  const counted = {bytes: 0, requests: 0};
  const watch = async (session) => {
    await session.send('Network.enable');
    session.on('Network.loadingFinished', (event) => { counted.bytes += event.encodedDataLength; ++counted.requests; });
  };
  await watch(await page.createCDPSession());
  page.on('workercreated', async (worker) => { try { await watch(worker.client); } catch { /* gone */ } });
  return counted;
}

(async () => {
  const args = ['--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking',
                '--disable-component-update', '--disable-sync'];
  if (process.getuid() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({executablePath: chromium, headless: true, args,
                                          userDataDir: fs.mkdtempSync(path.join(work, 'profile-'))});
  const fresh = async () => (await browser.createBrowserContext()).newPage();

  // A first visit: the page's own requests, then the service worker's copy.
  {
    const server = await serve();
    const page = await fresh();
    const counted = await countBytes(page);
    await page.goto(server.address + 'index.html');
    await page.waitForFunction(() => globalThis.vorsel && vorsel.frames > 0, {timeout: 60000});
    await sleep(500);
    const first = {...counted};
    await page.waitForFunction(async () => (await navigator.serviceWorker.getRegistration())?.active?.state === 'activated' &&
      (await (await caches.open((await caches.keys()).find((n) => n.startsWith('vorsel-page-')) || 'none')).keys()).length > 10, {timeout: 60000});
    console.log(`first visit to the first frame: ${(first.bytes / 1024).toFixed(0)} KB transferred in ${first.requests} ` +
                'requests (the page, its scripts and modules, the bundled songs)');
    // The service worker's own fetches are in its target: its cache holds what it fetched.
    const cached = await page.evaluate(async () => {
      let bytes = 0;
      const cache = await caches.open((await caches.keys()).find((n) => n.startsWith('vorsel-page-')) || 'none');
      for (const request of await cache.keys()) bytes += (await (await cache.match(request)).arrayBuffer()).byteLength;
      return bytes;
    });
    console.log(`the service worker's copy for offline use: ${(cached / 1024).toFixed(0)} KB uncompressed ` +
                '(fetched again compressed, once)');

    // Offline: the server gone, the page reloads from the cache.
    server.stop();
    await sleep(300);
    await page.reload();
    await page.waitForFunction(() => globalThis.vorsel && vorsel.frames > 0, {timeout: 60000});
    console.log(`reload offline, navigation to the first frame: ${(await page.evaluate(() => vorsel.firstFrameMs)).toFixed(0)} ms`);
    await page.close();
  }

  // A first visit on a slow connection.
  {
    const server = await serve();
    const page = await fresh();
    const session = await page.createCDPSession();
    await session.send('Network.enable');
    await session.send('Network.emulateNetworkConditions',
                       {offline: false, latency: 400, downloadThroughput: 400 * 1000 / 8, uploadThroughput: 400 * 1000 / 8});
    const started = Date.now();
    await page.goto(server.address + 'index.html', {timeout: 120000});
    let progressSeen = false;
    while (!(await page.evaluate(() => globalThis.vorsel && vorsel.frames > 0))) {
      progressSeen = progressSeen || await page.evaluate(() => {
        const bar = document.getElementById('progress');
        return !bar.hidden && bar.value > 0;
      });
      await sleep(200);
      if (Date.now() - started > 120000) break;
    }
    console.log(`400 kbit/s, 400 ms round trips: first frame ${(await page.evaluate(() => vorsel.firstFrameMs)).toFixed(0)} ms ` +
                `after navigation${progressSeen ? ', the progress bar moving until then' : ''}`);
    await page.close();
    server.stop();
  }
  await browser.close();
})().catch((error) => {
  console.error(error);
  process.exit(1);
});
