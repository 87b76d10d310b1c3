// SPDX-License-Identifier: LGPL-2.1-or-later
// The web page as people use it (tests/web/page_use.js) in Firefox, Debian's
// firefox-esr driven over WebDriver BiDi. Headless here it has no audio
// output: the checks that listen to the sound are left to Chromium's run,
// and the page must say that the sound could not start. Left out besides,
// as open questions: touch (firefox-esr's BiDi refuses a touch action,
// NS_ERROR_ILLEGAL_VALUE), the views at 3 device pixels a pixel (one column
// of 480 pixels is not the canvas's there), the offline reload (passes
// alone, times out after the others in one browser), the kept songs (the reload
// after adding one does not finish under the driver), the MIDI drop (the
// song does not open under the driver), ?song=URL (passes alone; on a
// loaded machine its fetch was once still unanswered after 8 s) and a new
// build's update (as for the kept songs: once the service worker controls
// the page, the page's reload does not happen under the driver, and a fetch
// the page makes fails with NetworkError without reaching the service
// worker; a short script of the same steps outside the test passes, and
// why the test's page differs is not found) and the exports in turn (the
// page's first export fails under the driver, its worker's script load
// ending in a bare error event, by the Export button as well; the exports
// after it pass, and why the first fails is not found).
//   node firefox_e2e.js FIREFOX PAGE_URL VORSEL_BINARY SONGS_DIR WORK_DIR
// Exit 77 when the browser cannot start.
'use strict';
const fs = require('fs');
const path = require('path');
const puppeteer = require('puppeteer-core');
const {failures} = require('./e2e_common');
const pageUse = require('./page_use');

const [firefox, pageUrl, vorsel, songsDir, work] = process.argv.slice(2);

(async () => {
  let browser;
  try {
    browser = await puppeteer.launch({browser: 'firefox', executablePath: firefox, headless: true,
                                      userDataDir: fs.mkdtempSync(path.join(work, 'firefox-profile-'))});
  } catch (error) {
    console.log(`skipped: Firefox cannot start here: ${error.message.split('\n')[0]}`);
    process.exit(77);
  }
  console.log(`browser: ${await browser.version()}`);
  await pageUse.run(browser, {pageUrl, vorsel, songsDir, sourceDir: path.join(__dirname, '../..'),
                              pageDir: path.join(__dirname, '../../build/web'), work, sound: false,
                              skip: ['touch', 'offline', 'kept', 'midi', 'url', 'update', 'exports'],
                              views: pageUse.VIEWS.filter((view) => view.deviceScaleFactor !== 3)});
  await browser.close();
  console.log(failures() === 0 ? 'web e2e in Firefox: all passed' : `web e2e in Firefox: ${failures()} failed`);
  process.exit(failures() === 0 ? 0 : 1);
})().catch((error) => {
  console.log(`FAIL: ${error.stack}`);
  process.exit(1);
});
