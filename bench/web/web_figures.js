// SPDX-License-Identifier: LGPL-2.1-or-later
// The web page's figures for bench/README.md, in headless Chromium (run by
// scripts/bench-web.sh; not part of CI):
//   navigation to the first frame, from localhost
//   the tab's CPU while DEMO.VSL plays: the page's main thread, the
//     machine's worker and the audio thread, from /proc over 10 s
//   the worklet's underruns while the page's main thread is held busy, and
//     over PLAY_SECONDS of playback in all (default 300)
//   node web_figures.js CHROMIUM PAGE_URL VORSEL_BINARY SONGS_DIR WORK_DIR
'use strict';
const {execFileSync} = require('child_process');
const fs = require('fs');
const path = require('path');
const puppeteer = require('puppeteer-core');

const [chromium, pageUrl, vorsel, songsDir, work] = process.argv.slice(2);
const playSeconds = Number(process.env.PLAY_SECONDS || 300);
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const ticksPerSecond = Number(execFileSync('getconf', ['CLK_TCK'], {encoding: 'utf8'}));

// CPU ticks of every thread of the processes, by thread name.
function threadTicks(pids) {
  const ticks = new Map();
  for (const pid of pids) {
    let tasks = [];
    try { tasks = fs.readdirSync(`/proc/${pid}/task`); } catch { continue; }
    for (const tid of tasks) {
      try {
        const stat = fs.readFileSync(`/proc/${pid}/task/${tid}/stat`, 'utf8');
        const name = stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')'));
        const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
        const used = Number(fields[11]) + Number(fields[12]);  // utime + stime
        ticks.set(`${pid}/${tid} ${name}`, used);
      } catch { /* the thread ended */ }
    }
  }
  return ticks;
}

function descendants(pid) {
  const all = [pid];
  for (const entry of fs.readdirSync('/proc').filter((e) => /^\d+$/.test(e))) {
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      const parent = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (all.includes(parent)) all.push(Number(entry));
    } catch { /* gone */ }
  }
  return all;
}

(async () => {
  const args = ['--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking',
                '--disable-component-update', '--disable-sync', '--autoplay-policy=no-user-gesture-required'];
  if (process.getuid() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({executablePath: chromium, headless: true, args,
                                          userDataDir: fs.mkdtempSync(path.join(work, 'profile-'))});
  const page = await browser.newPage();
  await page.setViewport({width: 1400, height: 1100});
  await page.goto(pageUrl + '?song=DEMO.VSL');
  await page.waitForFunction(() => globalThis.vorsel && vorsel.frames > 0, {timeout: 20000});
  console.log(`first frame: ${(await page.evaluate(() => vorsel.firstFrameMs)).toFixed(0)} ms after navigation`);

  // The sound starts at a click; DEMO.VSL, loaded from the command tail,
  // plays from the page's Play button (a click on the program's Play icon).
  const box = await (await page.$('#screen')).boundingBox();
  await page.mouse.click(box.x + box.width * 0.9, box.y + box.height * 0.5);
  await page.click('#gesture-play');
  await page.waitForFunction(() => vorsel.status.playing, {timeout: 10000});
  const playStarted = Date.now();
  await sleep(3000);
  const pids = descendants(browser.process().pid);
  const before = threadTicks(pids);
  await sleep(10000);
  const after = threadTicks(pids);
  const busy = [...after].map(([name, t]) => [name, (t - (before.get(name) || 0)) / ticksPerSecond / 10 * 100])
    .filter(([, percent]) => percent >= 0.5).sort((a, b) => b[1] - a[1]);
  console.log('CPU while playing, % of one core over 10 s, by thread:');
  for (const [name, percent] of busy) console.log(`  ${percent.toFixed(1).padStart(5)} %  ${name}`);

  // A busy page: its main thread held for 2 s, three times, while the song
  // plays. The counts arrive by message, so are read after it is free.
  const audioCounts = () => page.evaluate(() => ({underruns: vorsel.audio.underruns, late: vorsel.audio.late,
                                                  dropped: vorsel.audio.dropped, output: vorsel.audio.outputUnderruns}));
  await sleep(500);
  const beforeBusy = await audioCounts();
  for (let i = 0; i < 3; ++i) {
    await page.evaluate(() => { for (const end = performance.now() + 2000; performance.now() < end;) {} });
    await sleep(1000);
  }
  const afterBusy = await audioCounts();
  console.log(`main thread held 3 x 2 s while playing: ${afterBusy.underruns - beforeBusy.underruns} underruns by the ` +
              `worklet's measure, ${afterBusy.output - beforeBusy.output} by the browser's`);

  await sleep(Math.max(0, playSeconds * 1000 - (Date.now() - playStarted)));
  const audio = await audioCounts();
  console.log(`audio over ${playSeconds} s of playback: ${audio.underruns} underruns by the worklet's measure, ` +
              `${audio.output} by the browser's, ${audio.late} late events, ${audio.dropped} dropped`);
  await browser.close();
})().catch((error) => {
  console.error(error);
  process.exit(1);
});
