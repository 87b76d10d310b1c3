// SPDX-License-Identifier: LGPL-2.1-or-later
// The page's offline render against the native runner's, per OPL core, in
// interleaved rounds (run by scripts/bench-web.sh; not part of CI): 60 s of
// DEMO.VSL to WAV by the headless runner in the page's export worker, then
// by the native binary, core after core, ROUNDS times (default 5;
// SECONDS_OF_DEMO, default 60, how long each run is: a short one shows what
// an export costs besides its rendering). For the
// page: the run's time in its worker, and the browser's CPU time while it
// ran (from /proc: the worker's, and V8's compiling it) less the idle
// page's over as long; for the native binary: its CPU time. Medians, and the page's CPU / native CPU.
//   node web_render.js CHROMIUM PAGE_URL VORSEL_BINARY SONGS_DIR WORK_DIR
'use strict';
const {execFileSync, spawnSync} = require('child_process');
const fs = require('fs');
const path = require('path');
const puppeteer = require('puppeteer-core');

const [chromium, pageUrl, vorsel, songsDir, work] = process.argv.slice(2);
const rounds = Number(process.env.ROUNDS || 5);
const seconds = process.env.SECONDS_OF_DEMO || '60';
const cores = (process.env.CORES || 'nuked,dosbox,ym3812').split(',');
const ticksPerSecond = Number(execFileSync('getconf', ['CLK_TCK'], {encoding: 'utf8'}));

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// CPU ticks of the processes, their ended threads' included.
function processTicks(pids) {
  let ticks = 0;
  for (const pid of pids) {
    try {
      const fields = fs.readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
      ticks += Number(fields[11]) + Number(fields[12]);
    } catch { /* gone */ }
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

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = sorted.length >> 1;
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};

(async () => {
  const args = ['--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking',
                '--disable-component-update', '--disable-sync'];
  if (process.getuid() === 0) args.push('--no-sandbox');
  if (process.env.JS_FLAGS) args.push(`--js-flags=${process.env.JS_FLAGS}`);
  const browser = await puppeteer.launch({executablePath: chromium, headless: true, args,
                                          userDataDir: fs.mkdtempSync(path.join(work, 'profile-'))});
  const page = await browser.newPage();
  page.on('pageerror', (error) => console.log(`page error: ${error.message}`));
  await page.goto(pageUrl);
  await page.waitForFunction(() => globalThis.vorsel && vorsel.frames > 0, {timeout: 20000});
  const demo = fs.readFileSync(path.join(songsDir, 'DEMO.VSL'));
  const dir = fs.mkdtempSync(path.join(work, 'native-'));
  fs.writeFileSync(path.join(dir, 'DEMO.VSL'), demo);

  const figures = Object.fromEntries(cores.map((core) => [core, {run: [], page: [], native: []}]));
  for (let round = 0; round < rounds; ++round) {
    for (const core of cores) {
      const pids = descendants(browser.process().pid);
      // The processes' own counts keep the time of threads that ended (the
      // export's worker ends with its run); the page's idle cost over as
      // long is taken off.
      const before = processTicks(pids);
      const started = Date.now();
      const run = await page.evaluate(async (bytes, core, seconds) => {
        const result = await vorsel.renderHeadless(['--headless', '--seconds', seconds, '--opl', core, '--wav', '/demo.wav',
                                                    'DEMO.VSL'], [{name: 'DEMO.VSL', bytes: new Uint8Array(bytes)}],
                                                   ['/demo.wav']);
        return result.ms;
      }, [...demo], core, seconds);
      const took = Date.now() - started;
      const used = processTicks(pids) - before;
      const idleBefore = processTicks(pids);
      await sleep(took);
      const idle = processTicks(pids) - idleBefore;
      const f = figures[core];
      f.run.push(run);
      f.page.push((used - idle) * 1000 / ticksPerSecond);
      const native = spawnSync('bash', ['-c', `TIMEFORMAT='%3U %3S'; time "$0" --headless --seconds ${seconds} --opl ${core} ` +
                                              '--wav demo.wav DEMO.VSL', vorsel], {cwd: dir, encoding: 'utf8'});
      if (native.status !== 0) throw new Error(`the native run failed: ${native.stderr}`);
      const [user, system] = native.stderr.trim().split('\n').pop().split(' ').map(Number);
      f.native.push((user + system) * 1000);
    }
  }
  console.log(`offline ${seconds} s of DEMO.VSL to WAV, medians of ${rounds} interleaved rounds (ms):`);
  for (const core of cores) {
    const f = figures[core];
    const [run, cpu, native] = [median(f.run), median(f.page), median(f.native)];
    console.log(`  ${core.padEnd(7)} page: run ${run.toFixed(0)}, CPU ${cpu.toFixed(0)}; native CPU ${native.toFixed(0)}; ` +
                `page / native: CPU ${(cpu / native).toFixed(2)}, run ${(run / native).toFixed(2)}`);
  }
  await browser.close();
})().catch((error) => {
  console.error(error);
  process.exit(1);
});
