// What the browser test and the measurements share: the page's server for
// a folder on 127.0.0.1, Debian's Chromium or Firefox ESR started headless
// with a profile folder of its own, the game's page opened in it with its
// console watched, and the CPU of process trees.
'use strict';
const fs = require('fs');
const { spawn } = require('child_process');
const path = require('path');
const puppeteer = require('puppeteer-core');

// Serves folder on 127.0.0.1 with the page's own server, which sends the
// precompressed files; resolves to { server, url }, server.close() ends it.
// Servers, screens and games this process started, ended when it ends.
const started = new Set();
process.on('exit', () => { for (const child of started) child.kill(); });
function ownChild(child) {
  started.add(child);
  child.on('exit', () => started.delete(child));
  return child;
}

// plain: Python's own static server instead, as a host that sends no
// headers of the page's own.
function serve(folder, { plain = false } = {}) {
  const script = path.join(__dirname, '..', '..', 'tools', 'web', 'serve.py');
  const args = plain ? ['-u', '-m', 'http.server', '0', '--bind', '127.0.0.1', '--directory', folder]
    : [script, folder, '0'];
  const child = ownChild(spawn('/usr/bin/python3', args, { stdio: ['ignore', 'pipe', plain ? 'ignore' : 'inherit'] }));
  return new Promise((resolve, reject) => {
    let said = '';
    child.on('error', reject);
    child.on('exit', (code) => reject(new Error(`the page's server ended (${code}) before it served`)));
    child.stdout.on('data', (chunk) => {
      said += chunk;
      if (!said.includes('\n')) return;
      const line = said.split('\n')[0];
      const port = plain && line.match(/port ([0-9]+)/);
      if (plain && !port) return;
      resolve({ server: { close: () => child.kill() }, url: plain ? `http://127.0.0.1:${port[1]}/` : line.trim() });
    });
  });
}

// The browser's executable: CHROMIUM or FIREFOX, else the first of its
// names on PATH.
function findBrowser(kind) {
  const [variable, names] = kind === 'firefox'
    ? ['FIREFOX', ['firefox-esr', 'firefox']] : ['CHROMIUM', ['chromium', 'chromium-browser']];
  if (process.env[variable]) return process.env[variable];
  for (const dir of (process.env.PATH || '').split(path.delimiter)) {
    for (const name of names) {
      const candidate = path.join(dir, name);
      try {
        fs.accessSync(candidate, fs.constants.X_OK);
        return candidate;
      } catch (e) { /* not here */ }
    }
  }
  throw new Error(`no ${names[0]} on PATH (set ${variable})`);
}

// Debian's Chromium (through the DevTools protocol) or Firefox ESR
// (through WebDriver BiDi), headless, offline and quiet: no background
// connections, updates or telemetry. Chromium's sandbox cannot start as
// root, and only then is it off. phone: a Firefox whose main pointer is a
// finger, as its remote protocol cannot emulate a touch screen (Chromium's
// pages get one from setViewport).
async function launch(kind, profile, width, height, { phone = false } = {}) {
  if (kind === 'firefox') {
    const prefs = {
      'app.update.enabled': false, 'browser.shell.checkDefaultBrowser': false,
      'datareporting.policy.dataSubmissionEnabled': false, 'toolkit.telemetry.enabled': false,
      'network.captive-portal-service.enabled': false, 'network.connectivity-service.enabled': false,
      'browser.safebrowsing.malware.enabled': false, 'browser.safebrowsing.phishing.enabled': false,
    };
    if (phone) {
      Object.assign(prefs, {
        'ui.primaryPointerCapabilities': 1, 'ui.allPointerCapabilities': 1,  // coarse
        'dom.w3c_touch_events.enabled': 1,
      });
    }
    return puppeteer.launch({
      browser: 'firefox', executablePath: findBrowser('firefox'), headless: true,
      userDataDir: profile, extraPrefsFirefox: prefs, defaultViewport: { width, height },
    });
  }
  const args = [
    // No GPU here: WebGL is SwiftShader's, which the page itself turns down.
    '--disable-gpu', '--enable-unsafe-swiftshader', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', '--disable-quic',
    `--window-size=${width},${height}`,
  ];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  return puppeteer.launch({
    executablePath: findBrowser('chromium'),
    headless: true,
    userDataDir: profile,
    args,
    defaultViewport: { width, height },
  });
}

// Opens url; errors collects console errors, failed requests and
// uncaught exceptions as lines, page.responses each response's url,
// status and headers.
async function openGame(browser, url, errors) {
  const page = await browser.newPage();
  page.on('console', (m) => { if (m.type() === 'error') errors.push(`console: ${m.text()}`); });
  page.on('pageerror', (e) => errors.push(`exception: ${e.message}`));
  page.on('requestfailed', (r) => errors.push(`request failed: ${r.url()}`));
  page.responses = [];
  page.on('response', (r) => {
    if (r.status() >= 400) errors.push(`HTTP ${r.status()}: ${r.url()}`);
    page.responses.push({ url: r.url(), status: r.status(), headers: r.headers() });
  });
  await page.goto(url, { waitUntil: 'load' });
  return page;
}

// Waits until the game has presented at least count frames since the
// page opened; false when it has not within ms.
async function waitForPresents(page, count, ms) {
  try {
    await page.waitForFunction((n) => window.quibbo && window.quibbo.presents.length >= n,
      { timeout: ms, polling: 50 }, count);
    return true;
  } catch (e) {
    return false;
  }
}

// Waits until the page's state (window.quibbo.state: loading, starting,
// start, playing, over, refused, failed) is one of states; throws with
// the state it has when it is not within ms.
async function waitForState(page, states, ms) {
  try {
    await page.waitForFunction((want) => window.quibbo && want.includes(window.quibbo.state),
      { timeout: ms, polling: 50 }, states);
  } catch (e) {
    const now = await page.evaluate(() => window.quibbo && window.quibbo.state).catch(() => '?');
    throw new Error(`the page is ${now}, not ${states.join(' or ')}, after ${ms} ms`);
  }
}

const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The game's canvas as { width, height, data } (RGBA bytes).
async function grabCanvas(page) {
  const grabbed = await page.evaluate(() => {
    const c = document.getElementById('canvas');
    const ctx = c.getContext('2d');
    const pixels = ctx.getImageData(0, 0, c.width, c.height);
    let bytes = '';
    const d = pixels.data;
    for (let i = 0; i < d.length; i += 8192) bytes += String.fromCharCode.apply(null, d.subarray(i, i + 8192));
    return { width: c.width, height: c.height, data: btoa(bytes) };
  });
  return { width: grabbed.width, height: grabbed.height, data: Buffer.from(grabbed.data, 'base64') };
}

// Mean, standard deviation and 99th percentile of the intervals between
// the presents seen after skip, in ms.
function paceOf(presents) {
  const gaps = [];
  for (let i = 1; i < presents.length; ++i) gaps.push(presents[i] - presents[i - 1]);
  const n = gaps.length;
  const mean = gaps.reduce((a, b) => a + b, 0) / n;
  const sd = Math.sqrt(gaps.reduce((a, b) => a + (b - mean) * (b - mean), 0) / n);
  const sorted = gaps.slice().sort((a, b) => a - b);
  const p99 = sorted[Math.min(n - 1, Math.ceil(0.99 * n) - 1)];
  return { passes: n, mean, sd, p99, perSecond: 1000 / mean };
}

// ---- CPU, for the page beside the desktop build -----------------------
const kTick = 100;  // clock ticks a second in /proc (USER_HZ)

// A process's CPU so far in seconds, its kind (Chromium's --type=, or
// "browser"), and its children, from /proc; null once it is gone.
function procStat(pid) {
  try {
    const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
    const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    const cmdline = fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8');
    // Chromium names a child's kind with --type=, Firefox with the last
    // argument of a -contentproc (whose forked children show their
    // arguments as one string).
    const args = cmdline.split(/[\0 ]/).filter(Boolean);
    let type = 'browser';
    const chromium = cmdline.match(/--type=([a-z-]+)/);
    if (chromium) type = chromium[1];
    else if (args.includes('-contentproc')) type = args[args.length - 1];
    return { ppid: Number(fields[1]), cpu: (Number(fields[11]) + Number(fields[12])) / kTick, type };
  } catch (e) {
    return null;
  }
}

// CPU seconds of a process tree so far: { all, byType: { renderer, ... } }.
function treeCpu(root) {
  const stats = new Map();
  for (const name of fs.readdirSync('/proc')) {
    if (!/^[0-9]+$/.test(name)) continue;
    const st = procStat(Number(name));
    if (st) stats.set(Number(name), st);
  }
  const inTree = (pid) => {
    for (let p = pid; p > 1; p = stats.has(p) ? stats.get(p).ppid : 0) if (p === root) return true;
    return false;
  };
  const result = { all: 0, byType: {} };
  for (const [pid, st] of stats) {
    if (!inTree(pid)) continue;
    result.all += st.cpu;
    result.byType[st.type] = (result.byType[st.type] || 0) + st.cpu;
  }
  return result;
}

// Share of one core a process tree used over ms: { all, byType }.
async function cpuShare(root, ms) {
  const before = treeCpu(root);
  const t0 = Date.now();
  await pause(ms);
  const after = treeCpu(root);
  const seconds = (Date.now() - t0) / 1000;
  const share = { all: (after.all - before.all) / seconds, byType: {} };
  for (const type of Object.keys(after.byType)) {
    share.byType[type] = ((after.byType[type] || 0) - (before.byType[type] || 0)) / seconds;
  }
  return share;
}

// A private Xvfb screen of width x height; resolves to { display, stop }.
function startXvfb(width, height) {
  return new Promise((resolve, reject) => {
    const child = ownChild(spawn('Xvfb', ['-displayfd', '3', '-screen', '0', `${width}x${height}x24`, '-nolisten', 'tcp'],
      { stdio: ['ignore', 'ignore', 'ignore', 'pipe'] }));
    let said = '';
    child.on('error', reject);
    child.on('exit', (code) => reject(new Error(`Xvfb ended (${code})`)));
    child.stdio[3].on('data', (chunk) => {
      said += chunk;
      if (said.includes('\n')) resolve({ display: ':' + said.trim(), stop: () => child.kill() });
    });
  });
}

// The desktop build full screen on display, started in its run folder;
// resolves once it has run a second, to { pid, stop }.
async function startDesktop(binary, display, args = []) {
  const child = ownChild(spawn(binary, args, {
    cwd: path.dirname(binary), stdio: 'ignore',
    env: { ...process.env, DISPLAY: display, SDL_AUDIODRIVER: 'dummy' },
  }));
  await pause(1000);
  if (child.exitCode !== null) throw new Error(`${binary} ended at once (${child.exitCode})`);
  return { pid: child.pid, stop: () => child.kill('SIGTERM') };
}

module.exports = {
  ownChild, cpuShare, startXvfb, startDesktop,
  serve, launch, openGame, waitForPresents, waitForState, pause, grabCanvas, paceOf,
};
