// SPDX-License-Identifier: LGPL-2.1-or-later
// The web page as people use it (tests/web/page_use.js) in Firefox, Debian's
// firefox-esr driven over WebDriver BiDi. Headless here it has no audio
// output: the checks that listen to the sound are left to Chromium's run,
// and the page must say that the sound could not start.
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
                              pageDir: path.join(__dirname, '../../build/web'), work, sound: false});
  await browser.close();
  console.log(failures() === 0 ? 'web e2e in Firefox: all passed' : `web e2e in Firefox: ${failures()} failed`);
  process.exit(failures() === 0 ? 0 : 1);
})().catch((error) => {
  console.log(`FAIL: ${error.stack}`);
  process.exit(1);
});
