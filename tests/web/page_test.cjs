// The web build in real headless browsers, Chromium and Firefox: the
// page opens on the start
// screen over the game's first frame with the controls of --help, a key
// plays (and starts the sound), holding Right walks the player until the
// view scrolls, Space fires a shot, Escape ends the game and "Play again"
// starts it anew without a reload, a map that fails shows the game's own
// line, the console stays free of errors, and the game keeps its pace of
// about 41 passes a second.
//
//   node tests/web/page_test.cjs FOLDER [--browser=chromium|firefox]
//        [--screenshot=PNG] [--phone-screenshot=PNG] [--desktop=PATH] [--report]
//
// FOLDER is scripts/web's build/web. --screenshot keeps a picture of the
// page once the view has scrolled, --phone-screenshot one of the touch
// play on a phone; --desktop names the desktop build measured and
// replayed beside the page (build/test/run/quibbo when there is one);
// --report measures longer and prints the figures for
// docs/PERFORMANCE.md; --only=REGEX runs the checks whose names match
// (those that need no earlier one). Writes only into a folder of its own.
'use strict';
const assert = require('assert');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { spawn } = require('child_process');
const {
  serve, launch, openGame, waitForPresents, grabCanvas, paceOf, waitForState, pause,
  ownChild, cpuShare, startXvfb, startDesktop,
} = require('./browser.cjs');

const kWidth = 1280, kHeight = 720;  // the page, so the game's screen too
const kBarHeight = 40;               // the bar's rows at the top
// Only the player wears these: the hat's red and the scarf's yellow.
const kPlayerColours = [[218, 56, 74], [252, 204, 62]];
const kShotCore = [96, 206, 255];    // the cyan row of an ice shard's core, 5 pixels
const kLabel = [200, 100, 0];        // the bar's labels
// A phone: 390 x 844 CSS pixels at pixel ratio 3, with touch.
const kPhoneSideways = { width: 844, height: 390, deviceScaleFactor: 3, isMobile: true, hasTouch: true, isLandscape: true };
const kPhoneUpright = { ...kPhoneSideways, width: 390, height: 844, isLandscape: false };

function pixel(img, x, y) {
  const i = (y * img.width + x) * 4;
  return [img.data[i], img.data[i + 1], img.data[i + 2]];
}
const same = (a, b) => a[0] === b[0] && a[1] === b[1] && a[2] === b[2];

// Bounding box of the pixels of exact colours in a region; null if none.
function findColours(img, colours, x0, y0, x1, y1) {
  let box = null;
  for (let y = y0; y < y1; ++y) {
    for (let x = x0; x < x1; ++x) {
      const here = pixel(img, x, y);
      if (!colours.some((c) => same(here, c))) continue;
      if (!box) box = { left: x, right: x, top: y, bottom: y, count: 0 };
      box.left = Math.min(box.left, x);
      box.right = Math.max(box.right, x);
      box.top = Math.min(box.top, y);
      box.bottom = Math.max(box.bottom, y);
      box.count += 1;
    }
  }
  return box;
}
const findColour = (img, colour, x0, y0, x1, y1) => findColours(img, [colour], x0, y0, x1, y1);

// The label's glyphs as runs of columns holding its colour, anti-aliased
// onto the black bar: shades of (200, 100, 0).
// Returns { runs, width }: how many runs of lit columns, and how wide
// from the first lit column to the last.
function glyphRuns(img, x0, x1) {
  let runs = 0, inRun = false, first = -1, last = -1;
  for (let x = x0; x < x1; ++x) {
    let lit = false;
    for (let y = 0; y < kBarHeight && !lit; ++y) {
      const [r, g, b] = pixel(img, x, y);
      lit = r >= 60 && b <= 20 && Math.abs(r - 2 * g) <= 30;
    }
    if (lit && !inRun) runs += 1;
    if (lit) {
      if (first < 0) first = x;
      last = x;
    }
    inRun = lit;
  }
  return { runs, width: first < 0 ? 0 : last - first + 1 };
}

// The bar as a player reads it: "Score:", "Lives:", "Level:" at 10, 280
// and 540, six glyphs each (narrow ones may touch), 30-50 px wide at 11
// points, and each value in grey to its right, clear of its label.
function checkBar(img) {
  for (const [name, x] of [['Score:', 10], ['Lives:', 280], ['Level:', 540]]) {
    const { runs, width } = glyphRuns(img, x - 4, x + 62);
    assert.ok(runs >= 4 && runs <= 7 && width >= 30 && width <= 50,
      `${name}: ${runs} runs of the label's colour, ${width} px wide`);
    const value = findColour(img, [200, 200, 200], x + 40, 0, x + 90, kBarHeight);
    assert.ok(value, `${name}: no value`);
    assert.ok(value.left > x + width, `${name}: its value starts at x ${value.left}, inside the label (to ${x + width})`);
  }
  assert.ok(findColour(img, kLabel, 0, 0, img.width, kBarHeight), 'no label in its full colour');
}

// The horizontal distance the tiles in rows y0 … y1 moved left from
// before to after: the shift that makes the two strips agree best.
function scrollBetween(before, after, y0, y1) {
  let best = { dx: 0, cost: Infinity };
  let still = 0;
  for (let dx = 0; dx <= 700; dx += 2) {
    let cost = 0, n = 0;
    for (let y = y0; y < y1; y += 2) {
      for (let x = 0; x + dx < before.width; x += 3) {
        const a = pixel(after, x, y), b = pixel(before, x + dx, y);
        cost += Math.abs(a[0] - b[0]) + Math.abs(a[1] - b[1]) + Math.abs(a[2] - b[2]);
        n += 1;
      }
    }
    cost /= n;
    if (dx === 0) still = cost;
    if (cost < best.cost) best = { dx, cost };
  }
  return { dx: best.dx, cost: best.cost, still };
}

// Snow falls from where the player is and can hide a frame's few player
// pixels, so a few frames are looked at.
function findPlayer(img) {
  return findColours(img, kPlayerColours, 0, kBarHeight, img.width, img.height);
}
async function playerBox(page) {
  for (let i = 0; i < 5; ++i) {
    const box = findPlayer(await grabCanvas(page));
    if (box) return box;
  }
  return null;
}

// The page on its start screen, the game held on its first frames.
async function openStartScreen(browser, url, errors) {
  const page = await openGame(browser, url, errors);
  await waitForState(page, ['start', 'over', 'refused', 'failed'], 30000);
  return page;
}
// A key pressed as a person does; the page takes it to start play.
async function pressKey(page, key) {
  await page.keyboard.down(key);
  await pause(100);
  await page.keyboard.up(key);
}
async function playByKey(page, key = 'KeyP') {
  await pressKey(page, key);
  await waitForState(page, ['playing'], 5000);
}
const pageState = (page) => page.evaluate(() => window.quibbo.state);
const audioState = (page) => page.evaluate(() => {
  const sdl = window.quibbo.game && window.quibbo.game.SDL2;
  return sdl && sdl.audioContext ? sdl.audioContext.state : 'none';
});

// ---- demos -----------------------------------------------------------
const kDemos = path.join(__dirname, '..', '..', 'levels', 'demos');
const kLevels = path.join(__dirname, '..', '..', 'levels');

// What the page needs to replay a demo and what it must end with: whether
// it was recorded on the campaign, and the end line it was recorded with.
// The header: "QUIBDEMO", the format (u16), the game's version (u8
// length, bytes), the flags (u8, 1: the campaign), ...; the end line is the
// file's last token: 0xC1, its length, its printable bytes.
function demoFacts(file) {
  const bytes = fs.readFileSync(file);
  assert.strictEqual(bytes.subarray(0, 8).toString('latin1'), 'QUIBDEMO', `${file}: not a demo`);
  const campaign = (bytes[11 + bytes[10]] & 1) !== 0;
  let endLine = '';
  for (let n = 1; n <= 255 && !endLine; ++n) {
    const start = bytes.length - n;
    const head = n < 128 ? [start - 2, [0xc1, n]] : [start - 3, [0xc1, (n & 0x7f) | 0x80, n >> 7]];
    const printable = bytes.subarray(start).every((c) => c >= 0x20 && c <= 0x7e);
    if (printable && head[1].every((v, i) => bytes[head[0] + i] === v)) endLine = bytes.subarray(start).toString('latin1');
  }
  return { campaign, endLine };
}

// The maps a demo may have been recorded on, likeliest first: a demo
// finds its map by what the map holds, which only the game reads, so the
// page tries each (the shipped demos are named after their maps).
function demoMaps(name, facts) {
  if (facts.campaign) return ['&campaign'];
  const maps = fs.readdirSync(kLevels).filter((n) => /\.(tmx|tmj|json)$/.test(n)).sort();
  const named = maps.filter((m) => m.replace(/\.[a-z]+$/, '') === name.replace(/\.qdemo$/, ''));
  return [...named, ...maps.filter((m) => !named.includes(m))].map((m) => `&level=${m}`).concat(['']);
}

// A check that cannot run here, said as such.
class Skip extends Error {}

// The desktop build to measure and replay beside the page: the one asked
// for, else the test build's, else none.
function desktopBuild(asked) {
  const candidate = asked || path.join(__dirname, '..', '..', 'build', 'test', 'run', 'quibbo');
  try {
    fs.accessSync(candidate, fs.constants.X_OK);
    return path.resolve(candidate);
  } catch (e) {
    if (asked) throw new Error(`--desktop=${asked}: not an executable`);
    return null;
  }
}

// The desktop build run to its end in its run folder with no display
// (SDL's dummy drivers); resolves to { status, stdout, stderr }.
function runDesktop(binary, args, ms) {
  return new Promise((resolve, reject) => {
    const child = ownChild(spawn(binary, args, {
      cwd: path.dirname(binary),
      env: { ...process.env, SDL_VIDEODRIVER: 'dummy', SDL_AUDIODRIVER: 'dummy' },
    }));
    let stdout = '', stderr = '';
    child.stdout.on('data', (c) => { stdout += c; });
    child.stderr.on('data', (c) => { stderr += c; });
    const timer = setTimeout(() => { child.kill(); reject(new Error(`${binary} ran past ${ms} ms`)); }, ms);
    child.on('exit', (status) => { clearTimeout(timer); resolve({ status, stdout, stderr }); });
  });
}

// --browser=chromium or --browser=firefox runs one of the two; both by
// default, Chromium first.
async function main() {
  const option = (name) => (process.argv.find((a) => a.startsWith(`--${name}=`)) || '').slice(name.length + 3);
  const folder = process.argv[2];
  const options = {
    screenshot: option('screenshot'),
    phoneShot: option('phone-screenshot'),
    report: process.argv.includes('--report'),
    desktop: desktopBuild(option('desktop')),
    only: option('only') ? new RegExp(option('only')) : null,
  };
  const kinds = option('browser') ? [option('browser')] : ['chromium', 'firefox'];
  assert.ok(folder && fs.existsSync(path.join(folder, 'index.html')), 'usage: page_test.cjs FOLDER');
  assert.ok(kinds.every((k) => k === 'chromium' || k === 'firefox'), `--browser=${option('browser')}`);

  const own = fs.mkdtempSync(path.join(os.tmpdir(), 'quibbo-web-'));
  const { server, url } = await serve(folder);
  const totals = { passed: 0, failed: 0, skipped: 0 };
  try {
    for (const kind of kinds) await runSuite(kind, { folder, url, own, totals, ...options });
  } finally {
    server.close();
    fs.rmSync(own, { recursive: true, force: true });
  }
  console.log(`${totals.passed} passed, ${totals.failed} failed` +
    (totals.skipped ? `, ${totals.skipped} skipped` : ''));
  process.exit(totals.failed === 0 ? 0 : 1);
}

// Every check in one browser: kind is chromium or firefox.
async function runSuite(kind, { folder, url, own, totals, screenshot, phoneShot, report, desktop, only }) {
  const chromium = kind === 'chromium';
  const browser = await launch(kind, path.join(own, `${kind}-profile`), kWidth, kHeight);
  // Touch screens: Chromium's pages emulate one, Firefox is started as one.
  const phones = chromium ? browser
    : await launch(kind, path.join(own, `${kind}-phone-profile`), kWidth, kHeight, { phone: true });
  const errors = [];
  // A finger on the screen at x, y; resolves to { end() }. Chromium's
  // come through its input protocol as a finger's would; Firefox's remote
  // protocol has no touch input in a headless window, so there the page
  // is handed the pointer events a finger makes, each kept on the element
  // it went down on, as browsers keep a finger's.
  const touchStart = async (page, x, y) => {
    if (chromium) return page.touchscreen.touchStart(x, y);
    const id = await page.evaluate((px, py) => {
      const fingers = window.testFingers || (window.testFingers = { next: 2, on: new Map() });
      const id = fingers.next++;
      const target = document.elementFromPoint(px, py);
      fingers.on.set(id, target);
      const init = { pointerId: id, pointerType: 'touch', isPrimary: fingers.on.size === 1,
        clientX: px, clientY: py, bubbles: true, cancelable: true, composed: true };
      target.dispatchEvent(new PointerEvent('pointerdown', init));
      return id;
    }, x, y);
    return {
      end: () => page.evaluate((pid, px, py) => {
        const target = window.testFingers.on.get(pid);
        window.testFingers.on.delete(pid);
        target.dispatchEvent(new PointerEvent('pointerup', { pointerId: pid, pointerType: 'touch',
          clientX: px, clientY: py, bubbles: true, cancelable: true, composed: true }));
      }, id, x, y),
    };
  };
  const tap = async (page, x, y) => {
    const finger = await touchStart(page, x, y);
    await pause(60);
    await finger.end();
  };
  const check = async (name, body) => {
    if (only && !only.test(name)) return;
    try {
      await body();
      totals.passed += 1;
      console.log(`ok   ${kind}: ${name}`);
    } catch (e) {
      if (e instanceof Skip) {
        totals.skipped += 1;
        console.log(`skip ${kind}: ${name}: ${e.message}`);
        return;
      }
      totals.failed += 1;
      console.log(`FAIL ${kind}: ${name}\n     ${e.message.split('\n').join('\n     ')}`);
    }
  };
  try {
    const page = await openStartScreen(browser, url + 'index.html', errors);

    await check('the page opens on the start screen over the game\'s first frame', async () => {
      assert.strictEqual(await pageState(page), 'start');
      assert.strictEqual(await page.title(), 'Mein kleines Quibbo-Game');
      const shown = await page.$eval('#start', (s) => ({
        hidden: s.hidden, text: s.innerText,
        controls: [...s.querySelectorAll('#controls dt')].map((dt) => [dt.textContent, dt.nextElementSibling.textContent]),
      }));
      assert.strictEqual(shown.hidden, false);
      assert.match(shown.text, /Mein kleines Quibbo-Game/);
      assert.match(shown.text, /Tap or press a key to play/);
      // The rows of --help's controls, as the game prints them.
      const controls = new Map(shown.controls);
      assert.match(controls.get('Space') || '', /^shoot/, `controls: ${JSON.stringify(shown.controls)}`);
      assert.strictEqual(controls.get('Left, Right'), 'walk');
      assert.match(controls.get('R') || '', /restart the level/);
      const canvas = await grabCanvas(page);
      assert.deepStrictEqual([canvas.width, canvas.height], [kWidth, kHeight],
        'the game\'s screen is not the page\'s size');
      // Held: the first frames stay as they are until the first key.
      const before = await page.evaluate(() => window.quibbo.presents.length);
      await pause(600);
      assert.strictEqual(await page.evaluate(() => window.quibbo.presents.length), before, 'the game ran on');
    });

    await check('the server sends the page\'s files precompressed, as what they are', async () => {
      const sent = new Map(page.responses.map((r) => [new URL(r.url).pathname, r.headers]));
      for (const [name, type] of [['/index.html', 'text/html'], ['/index.js', 'text/javascript'],
        ['/index.wasm', 'application/wasm'], ['/index.data', 'application/octet-stream']]) {
        const headers = sent.get(name);
        assert.ok(headers, `${name} was not fetched: ${[...sent.keys()]}`);
        // Brotli where the browser takes it over plain HTTP, gzip otherwise.
        assert.ok(['br', 'gzip'].includes(headers['content-encoding']), `${name}: ${JSON.stringify(headers)}`);
        assert.ok(headers['content-type'].startsWith(type), `${name}: ${headers['content-type']}`);
      }
      // Progress in bytes of the files as they are, all of them arrived.
      const bar = await page.$eval('#progress', (p) => p.value);
      assert.strictEqual(bar, 1);
    });

    await check('the art and the bar show', async () => {
      const img = await grabCanvas(page);
      const colours = new Set();
      let dark = 0;
      for (let y = kBarHeight; y < kHeight; y += 2) {
        for (let x = 0; x < kWidth; x += 2) {
          const [r, g, b] = pixel(img, x, y);
          colours.add((r << 16) | (g << 8) | b);
          if (r + g + b < 30) dark += 1;
        }
      }
      assert.ok(colours.size > 500, `only ${colours.size} colours below the bar`);
      assert.ok(dark < (kWidth * (kHeight - kBarHeight)) / 4 / 10, 'the world is mostly black');
      checkBar(img);
    });

    const soundBefore = await audioState(page);
    await check('Space on the start screen plays, and only the page sees it', async () => {
      await playByKey(page, ' ');
      assert.ok(await waitForPresents(page, 40, 5000), 'fewer than 40 frames after the key');
      const player = await playerBox(page);
      assert.ok(player, 'no player');
      // Space is the shot key: had the game seen it, a shard would fly.
      const band = [Math.max(kBarHeight, player.top - 12), Math.min(kHeight, player.bottom + 12)];
      for (let i = 0; i < 10; ++i) {
        const shot = findColour(await grabCanvas(page), kShotCore, 0, band[0], kWidth, band[1]);
        assert.strictEqual(shot, null, 'a shot flies after the key that started play');
      }
    });

    // Chromium plays into a null device; Firefox with no sound device
    // keeps every AudioContext suspended, so there only the page's request
    // to start the sound is seen.
    await check('the key that plays starts the sound', async () => {
      assert.notStrictEqual(soundBefore, 'none', 'no audio context');
      assert.notStrictEqual(soundBefore, 'running', 'sound before the first key');
      assert.ok(await page.evaluate(() => window.quibbo.soundResumes) > 0, 'the page never asked for sound');
      const after = await audioState(page);
      if (chromium) assert.strictEqual(after, 'running', `sound ${soundBefore} before the first key, ${after} after`);
    });

    await check('Space fires a shot', async () => {
      const player = await playerBox(page);
      assert.ok(player, 'no player to shoot');
      const band = [Math.max(kBarHeight, player.top - 12), Math.min(kHeight, player.bottom + 12)];
      const shotIn = async () => findColour(await grabCanvas(page), kShotCore, 0, band[0], kWidth, band[1]);
      assert.strictEqual(await shotIn(), null, 'a shot before Space');
      await page.keyboard.down(' ');
      let shot = null;
      const seen = [];
      const until = Date.now() + 2000;
      while (!(shot && shot.count >= 5) && Date.now() < until) {
        shot = await shotIn();
        seen.push(shot ? `${shot.count}@${shot.left}` : '-');
      }
      await page.keyboard.up(' ');
      assert.ok(shot && shot.count >= 5, `no shot in the player's rows after Space: ${seen}`);
    });

    await check('holding Right walks the player and scrolls the view', async () => {
      const from = await playerBox(page);
      assert.ok(from, 'no player at the start');
      const start = await grabCanvas(page);
      await page.keyboard.down('ArrowRight');
      let walked = null;
      const until = Date.now() + 15000;
      let scroll = { dx: 0 };
      while (Date.now() < until) {
        await pause(500);
        const now = await grabCanvas(page);
        walked = findPlayer(now) || walked;
        scroll = scrollBetween(start, now, from.bottom + 4, from.bottom + 30);
        if (scroll.dx >= 100) break;
      }
      await page.keyboard.up('ArrowRight');
      assert.ok(walked && walked.left > from.left + 200,
        `the player went from x ${from.left} to ${walked && walked.left}`);
      assert.ok(scroll.dx >= 100 && scroll.cost < scroll.still / 2,
        `the tiles moved ${scroll.dx} px (match ${scroll.cost.toFixed(1)}, unmoved ${scroll.still.toFixed(1)})`);
      if (screenshot && chromium) await page.screenshot({ path: screenshot });
    });

    await check('F11, Alt+Enter and the button switch the browser\'s full screen', async () => {
      const full = () => page.evaluate(() => document.fullscreenElement !== null);
      const waitFull = (want) => page.waitForFunction(
        (w) => (document.fullscreenElement !== null) === w, { timeout: 5000 }, want);
      assert.strictEqual(await full(), false);
      await page.keyboard.press('F11');
      await waitFull(true);
      await page.keyboard.down('Alt');
      await page.keyboard.press('Enter');
      await page.keyboard.up('Alt');
      await waitFull(false);
      await page.click('#full');
      await waitFull(true);
      // Escape in the browser's full screen only leaves it.
      await pressKey(page, 'Escape');
      await waitFull(false);
      await pause(300);
      assert.strictEqual(await pageState(page), 'playing', 'Escape in full screen ended the game');
      // The game's screen stays as it was chosen; only the page changed.
      const canvas = await grabCanvas(page);
      assert.deepStrictEqual([canvas.width, canvas.height], [kWidth, kHeight]);
      assert.ok(await playerBox(page), 'the game stopped showing');
    });

    await check('the pace is about 41 passes a second', async () => {
      const before = await page.evaluate(() => window.quibbo.presents.length);
      await pause(5000);
      const presents = await page.evaluate((n) => window.quibbo.presents.slice(n), before);
      const pace = paceOf(presents);
      assert.ok(pace.passes >= 100, `${pace.passes} passes in 5 s`);
      // Isolated, the page's clock is fine enough to pace by in every
      // browser (Firefox's is whole milliseconds otherwise: 40 a second).
      assert.ok(await page.evaluate(() => crossOriginIsolated), 'the page is not cross-origin isolated');
      assert.ok(pace.perSecond > 35 && pace.perSecond < 47, `${pace.perSecond.toFixed(1)} passes a second`);
      if (report) {
        console.log(`report: pace over ${pace.passes} passes: mean ${pace.mean.toFixed(2)} ms, ` +
          `sd ${pace.sd.toFixed(2)} ms, p99 ${pace.p99.toFixed(2)} ms (${pace.perSecond.toFixed(2)} a second)`);
      }
    });

    await check('the game fills the page as the window changes', async () => {
      for (const [w, h] of [[960, 540], [1600, 700]]) {
        await page.setViewport({ width: w, height: h });
        const box = await page.$eval('#canvas', (c) => {
          const r = c.getBoundingClientRect();
          return [r.width, r.height, c.width, c.height];
        });
        assert.deepStrictEqual(box, [w, h, kWidth, kHeight], `at ${w} x ${h}`);
      }
      await page.setViewport({ width: kWidth, height: kHeight });
    });

    const builtIn = await grabCanvas(page);
    await check('Escape ends the game; "Play again" plays anew without a reload', async () => {
      await page.evaluate(() => { window.sameDocument = true; });
      await pressKey(page, 'Escape');
      await waitForState(page, ['over'], 10000);
      assert.strictEqual(await page.evaluate(() => window.quibbo.exitStatus), 0);
      const end = await page.$eval('#end', (e) => ({ hidden: e.hidden, text: e.innerText }));
      assert.strictEqual(end.hidden, false);
      assert.match(end.text, /Play again/);
      await page.click('#again');
      await waitForState(page, ['playing'], 5000);
      assert.ok(await waitForPresents(page, 40, 10000), 'the new run shows fewer than 40 frames');
      assert.ok(await playerBox(page), 'no player in the new run');
      assert.strictEqual(await page.evaluate(() => window.sameDocument), true, 'the page was loaded again');
      assert.strictEqual(await page.evaluate(() => window.quibbo.runs), 2);
      // And once more, so a second end is as clean as the first.
      await pressKey(page, 'Escape');
      await waitForState(page, ['over'], 10000);
      assert.strictEqual(await page.evaluate(() => window.quibbo.exitStatus), 0);
    });

    await check('the console shows no errors', async () => {
      assert.deepStrictEqual(errors, []);
    });
    await page.close();

    await check('the sound switch is the player\'s, and remembered', async () => {
      const quietErrors = [];
      const quiet = await openStartScreen(browser, url + 'index.html', quietErrors);
      await quiet.click('#sound');
      assert.strictEqual(await quiet.$eval('#sound', (b) => b.textContent), 'Sound: off');
      assert.strictEqual(await pageState(quiet), 'start', 'the switch started play');
      await quiet.reload({ waitUntil: 'load' });
      await waitForState(quiet, ['start'], 30000);
      assert.strictEqual(await quiet.$eval('#sound', (b) => b.textContent), 'Sound: off', 'not remembered');
      await playByKey(quiet);
      await pause(500);
      assert.strictEqual(await audioState(quiet), 'suspended', 'sound plays with the switch off');
      assert.strictEqual(await quiet.evaluate(() => window.quibbo.soundResumes), 0, 'sound asked for with the switch off');
      await quiet.click('#sound');
      assert.ok(await quiet.evaluate(() => window.quibbo.soundResumes) > 0, 'the switch did not ask for sound');
      if (chromium) {
        await quiet.waitForFunction(() => window.quibbo.game.SDL2.audioContext.state === 'running', { timeout: 5000 });
      }
      assert.strictEqual(await quiet.$eval('#sound', (b) => b.textContent), 'Sound: on');
      assert.deepStrictEqual(quietErrors, []);
      await quiet.close();
    });

    // A standard-layout pad as the Gamepad API shows it, there before the
    // page starts, so SDL finds it when the game opens its pads.
    await check('a pad\'s D-pad walks the player through the Gamepad API', async () => {
      const padErrors = [];
      const pad = await openGame(browser, 'about:blank', padErrors);
      await pad.evaluateOnNewDocument(() => {
        const buttons = Array.from({ length: 17 }, () => ({ pressed: false, touched: false, value: 0 }));
        const gamepad = { id: 'Test pad (STANDARD GAMEPAD)', index: 0, connected: true, mapping: 'standard',
          timestamp: 1, axes: [0, 0, 0, 0], buttons };
        navigator.getGamepads = () => [gamepad];
        window.holdPadButton = (i, down) => {
          buttons[i] = { pressed: down, touched: down, value: down ? 1 : 0 };
          gamepad.timestamp += 1;
        };
      });
      await pad.goto(url + 'index.html', { waitUntil: 'load' });
      await waitForState(pad, ['start'], 30000);
      await playByKey(pad);
      assert.ok(await waitForPresents(pad, 40, 30000), 'fewer than 40 frames');
      const from = await playerBox(pad);
      assert.ok(from, 'no player');
      await pad.evaluate(() => window.holdPadButton(15, true));  // D-pad right
      await pause(1500);
      await pad.evaluate(() => window.holdPadButton(15, false));
      const to = await playerBox(pad);
      assert.ok(to && to.left > from.left + 40, `the player went from x ${from.left} to ${to && to.left}`);
      assert.deepStrictEqual(padErrors, []);
      await pad.close();
    });

    // A HiDPI laptop: each CSS pixel is 2 x 2 of the screen's. The game's
    // pixels are the canvas's, so the text keeps its size in them.
    await check('the bar at pixel ratio 2: each label clear of its number', async () => {
      const sharp = await browser.newPage();
      await sharp.setViewport({ width: kWidth, height: kHeight, deviceScaleFactor: 2 });
      await sharp.goto(url + 'index.html', { waitUntil: 'load' });
      await waitForState(sharp, ['start'], 30000);
      assert.strictEqual(await sharp.evaluate(() => window.devicePixelRatio), 2);
      const img = await grabCanvas(sharp);
      assert.deepStrictEqual([img.width, img.height], [kWidth, kHeight]);
      checkBar(img);
      await sharp.close();
    });

    // A first visit on a slow link: 5 Mbit/s down, 70 ms each way, nothing
    // cached. Measured, not held to a figure: the report gives it.
    await check('on a slow link the page shows its bytes arriving, then the first frame', async () => {
      if (!chromium) throw new Skip('network emulation is Chromium\'s (DevTools protocol)');
      const slow = await browser.newPage();
      await slow.setCacheEnabled(false);
      const cdp = await slow.createCDPSession();
      await cdp.send('Network.enable');
      // A first visit: the service worker an earlier page put in stays out.
      await cdp.send('Network.setBypassServiceWorker', { bypass: true });
      await cdp.send('Network.emulateNetworkConditions', {
        offline: false, latency: 70, downloadThroughput: 5e6 / 8, uploadThroughput: 1e6 / 8,
      });
      await slow.goto(url + 'index.html', { waitUntil: 'domcontentloaded' });
      const shown = [];
      for (let i = 0; i < 400 && await pageState(slow) === 'loading'; ++i) {
        shown.push(await slow.$eval('#progress', (p) => p.value));
        await pause(25);
      }
      await waitForState(slow, ['start'], 60000);
      const partial = shown.filter((v) => v > 0 && v < 1);
      assert.ok(partial.length >= 3, `the bar showed ${JSON.stringify(shown.slice(0, 20))}`);
      assert.ok(partial.every((v, i) => i === 0 || v >= partial[i - 1]), 'the bar went back');
      const { frame, bytes } = await slow.evaluate(() => ({
        frame: window.quibbo.firstFrame,
        bytes: performance.getEntriesByType('resource').concat(performance.getEntriesByType('navigation'))
          .reduce((sum, r) => sum + (r.transferSize || 0), 0),
      }));
      if (report) {
        console.log(`report: 5 Mbit/s, 70 ms: first frame ${(frame / 1000).toFixed(2)} s after the page was ` +
          `asked for, ${(bytes / 1e6).toFixed(3)} MB over the wire`);
      }
      await slow.close();
    });

    // The page's CPU beside the desktop build's, both at 1920 x 1080 on the
    // built-in level, the player standing, taken in turns in one run.
    // Measured, not held to a figure: the line goes to the report.
    await check('the page\'s CPU beside the desktop build\'s, at 1920 x 1080', async () => {
      if (!desktop) throw new Skip('no desktop build (build/test/run/quibbo, or --desktop=PATH)');
      const x = await startXvfb(1920, 1080);
      // A browser of its own, its window the size of the screen, so that
      // nothing else it shows is counted and it composites what a person's
      // would.
      const alone = await launch(kind, path.join(own, `${kind}-cpu-profile`), 1920, 1080);
      const wide = (await alone.pages())[0] || await alone.newPage();
      let game = null;
      try {
        game = await startDesktop(desktop, x.display);
        await wide.setViewport({ width: 1920, height: 1080 });
        await wide.goto(url + 'index.html', { waitUntil: 'load' });
        await waitForState(wide, ['start'], 30000);
        await playByKey(wide);
        // The game's screen at the desktop's scale for 1080 rows (2), and
        // the browser, not the game, enlarging it to the page.
        const shown = await wide.$eval('#canvas', (c) => {
          const r = c.getBoundingClientRect();
          return [c.width, c.height, r.width, r.height];
        });
        assert.deepStrictEqual(shown, [960, 540, 1920, 1080], 'the canvas and its size on the page');
        await pause(1000);
        const rounds = report ? 3 : 1, ms = report ? 10000 : 4000;
        const page = [], desk = [], kinds = {};
        let passes = 0;
        for (let i = 0; i < rounds; ++i) {
          desk.push((await cpuShare(game.pid, ms)).all);
          const before = await wide.evaluate(() => window.quibbo.presents.length);
          const share = await cpuShare(alone.process().pid, ms);
          passes += (await wide.evaluate(() => window.quibbo.presents.length)) - before;
          page.push(share.all);
          for (const [k, v] of Object.entries(share.byType)) (kinds[k] = kinds[k] || []).push(v);
        }
        const perSecond = passes / (rounds * ms / 1000);
        assert.ok(perSecond > 30, `the page ran ${perSecond.toFixed(1)} passes a second while measured`);
        assert.ok(Math.min(...desk) > 0, 'the desktop build used no CPU');
        const range = (v) => `${Math.round(Math.min(...v) * 100)}–${Math.round(Math.max(...v) * 100)} %`;
        const mean = (v) => v.reduce((x, y) => x + y, 0) / v.length;
        // The browser's processes by kind, the busiest first.
        const parts = Object.entries(kinds).filter(([, v]) => mean(v) >= 0.01)
          .sort((x, y) => mean(y[1]) - mean(x[1])).map(([k, v]) => `${k} ${range(v)}`);
        console.log(`measure: CPU at 1920 x 1080, ${kind} (${await wide.evaluate(() => window.quibbo.renderer)} ` +
          `renderer): page ${range(page)} of a core (${parts.join(', ')}), desktop ${range(desk)}: ` +
          `${(mean(page) / mean(desk)).toFixed(2)} x`);
      } finally {
        if (game) game.stop();
        x.stop();
        await alone.close();
      }
    });

    // The demos play the same game in the page: each ends where it was
    // recorded (its end line), replayed as fast as the page draws.
    await check('every shipped demo replays in the page to its recorded end line', async () => {
      const demos = fs.readdirSync(kDemos).filter((n) => n.endsWith('.qdemo')).sort();
      assert.ok(demos.length > 0, `no demos in ${kDemos}`);
      const ended = [];
      for (const name of demos) {
        const facts = demoFacts(path.join(kDemos, name));
        assert.ok(facts.endLine, `${name}: no end line recorded`);
        const demoErrors = [];
        let replay = null;
        for (const where of demoMaps(name, facts)) {
          replay = await browser.newPage();
          replay.on('pageerror', (e) => demoErrors.push(`exception: ${e.message}`));
          await replay.setViewport({ width: 640, height: 360 });
          await replay.goto(`${url}index.html?replay=${name}${where}&fast`, { waitUntil: 'load' });
          await waitForState(replay, ['start', 'over'], 30000);
          if (await pageState(replay) === 'start') break;
          const said = await replay.evaluate(() => window.quibbo.err.join(' / '));
          assert.match(said, /recorded on another map/, `${name}${where}: ${said}`);
          await replay.close();
          replay = null;
        }
        assert.ok(replay, `${name}: recorded on none of the shipped maps`);
        const t0 = Date.now();
        await playByKey(replay);
        await waitForState(replay, ['over'], 600000);
        const { status, out } = await replay.evaluate(() => ({ status: window.quibbo.exitStatus, out: window.quibbo.out }));
        const line = out[out.length - 1];
        assert.strictEqual(line, facts.endLine, `${name}: the page ended with ${line}, recorded ${facts.endLine}`);
        assert.strictEqual(status, 0, `${name}: exit ${status} (${await replay.evaluate(() => window.quibbo.err.join(' / '))})`);
        assert.deepStrictEqual(demoErrors, [], name);
        ended.push(`${name} ${((Date.now() - t0) / 1000).toFixed(1)} s`);
        await replay.close();
      }
      if (report) console.log(`report: fast replays in the page: ${ended.join(', ')}`);
    });

    // And the other way: a run recorded in the page (?record, offered as a
    // download) replays on the desktop build to the page's own end line.
    await check('a demo recorded in the page replays on the desktop to the same end line', async () => {
      if (!desktop) throw new Skip('no desktop build (build/test/run/quibbo, or --desktop=PATH)');
      const recordErrors = [];
      const rec = await openStartScreen(browser, url + 'index.html?record', recordErrors);
      await playByKey(rec);
      await pause(500);
      await rec.keyboard.down('ArrowRight');
      await pause(1200);
      await pressKey(rec, ' ');
      await pressKey(rec, 'ArrowUp');
      await pause(800);
      await rec.keyboard.up('ArrowRight');
      await pressKey(rec, ' ');
      await pause(600);
      await pressKey(rec, 'Escape');
      await waitForState(rec, ['over'], 10000);
      const got = await rec.evaluate(() => ({
        link: !document.getElementById('demo-link').hidden && document.getElementById('demo-link').href.startsWith('blob:'),
        name: document.getElementById('demo-link').download,
        bytes: btoa(String.fromCharCode(...window.quibbo.demo)),
        line: window.quibbo.out[window.quibbo.out.length - 1],
        status: window.quibbo.exitStatus,
      }));
      assert.strictEqual(got.status, 0);
      assert.ok(got.link, 'no download of the demo offered');
      assert.strictEqual(got.name, 'quibbo.qdemo');
      assert.match(got.line, /^end: passes=[0-9]+ level=1 .*state=/, `the page's end line: ${got.line}`);
      const file = path.join(own, 'page.qdemo');
      fs.writeFileSync(file, Buffer.from(got.bytes, 'base64'));
      assert.strictEqual(demoFacts(file).endLine, got.line, 'the demo does not hold the page\'s end line');
      const { status, stdout, stderr } = await runDesktop(desktop, ['--replay=' + file], 60000);
      assert.strictEqual(status, 0, `the desktop's replay: exit ${status}: ${stderr}`);
      assert.strictEqual(stdout.trim().split('\n').pop(), got.line);
      assert.deepStrictEqual(recordErrors, []);
      await rec.close();
    });

    await check('the page describes itself for a shared link, with a manifest and its icons', async () => {
      const head = await openGame(browser, url + 'index.html', []);
      const meta = await head.evaluate(() => {
        const content = (sel) => (document.querySelector(sel) || {}).content;
        return {
          description: content('meta[name="description"]'), title: content('meta[property="og:title"]'),
          image: content('meta[property="og:image"]'), manifest: document.querySelector('link[rel="manifest"]').href,
        };
      });
      assert.ok(meta.description && meta.description.length > 40, `description: ${meta.description}`);
      assert.strictEqual(meta.title, 'Mein kleines Quibbo-Game');
      // Each file named answers, as what it says it is.
      const fetched = async (name) => head.evaluate(async (u) => {
        const r = await fetch(u);
        const b = new Uint8Array(await r.arrayBuffer());
        return { status: r.status, type: r.headers.get('content-type'), bytes: Array.from(b.subarray(0, 32)), text: new TextDecoder().decode(b) };
      }, new URL(name, url).href);
      const pngSize = (f) => [(f.bytes[16] << 24) | (f.bytes[17] << 16) | (f.bytes[18] << 8) | f.bytes[19],
        (f.bytes[20] << 24) | (f.bytes[21] << 16) | (f.bytes[22] << 8) | f.bytes[23]];
      const image = await fetched(meta.image);
      assert.strictEqual(image.status, 200, meta.image);
      assert.deepStrictEqual(pngSize(image), [1280, 720], 'the Open Graph image');
      const manifest = JSON.parse((await fetched(meta.manifest)).text);
      assert.strictEqual(manifest.name, 'Mein kleines Quibbo-Game');
      assert.ok(manifest.icons.length >= 4, `${manifest.icons.length} icons`);
      for (const icon of manifest.icons) {
        const f = await fetched(icon.src);
        assert.strictEqual(f.status, 200, icon.src);
        assert.ok(f.type.startsWith(icon.type), `${icon.src}: ${f.type}`);
        if (icon.type === 'image/png') assert.strictEqual(pngSize(f).join('x'), icon.sizes, icon.src);
      }
      await head.close();
    });

    // The page on a server of its own over a copy of the folder, so the
    // server can go and the files can change.
    const ownServer = async (name, options) => {
      const copy = path.join(own, `${kind}-${name}`);
      fs.cpSync(folder, copy, { recursive: true });
      return { copy, ...(await serve(copy, options)) };
    };
    const controlled = (page) => page.waitForFunction(() => navigator.serviceWorker.controller !== null,
      { timeout: 30000 });

    // On a host that sends no headers of the page's own, the service
    // worker makes the page cross-origin isolated from the second visit.
    await check('once loaded, the page plays with no network', async () => {
      const site = await ownServer('offline', { plain: true });
      let away;
      try {
        away = await openStartScreen(browser, site.url + 'index.html', []);
        await controlled(away);
      } finally {
        site.server.close();
      }
      await pause(300);
      await away.reload({ waitUntil: 'load' });
      await waitForState(away, ['start'], 30000);
      assert.ok(await away.evaluate(() => crossOriginIsolated), 'the page from the cache is not cross-origin isolated');
      await playByKey(away);
      assert.ok(await waitForPresents(away, 40, 10000), 'fewer than 40 frames with the server gone');
      await away.close();
    });

    await check('a changed file of the page reaches it on a later visit', async () => {
      const site = await ownServer('update');
      try {
        await changedFileArrives(site);
      } finally {
        site.server.close();
      }
    });
    async function changedFileArrives(site) {
      const visit = await openStartScreen(browser, site.url + 'index.html', []);
      await controlled(visit);
      // As scripts/web builds it anew: the file, its twins, the worker.
      const page = path.join(site.copy, 'index.html');
      fs.writeFileSync(page, fs.readFileSync(page, 'utf8').replace('Tap or press a key to play', 'Tap or press a key to play now'));
      for (const file of [page, path.join(site.copy, 'sw.js')]) {
        for (const twin of ['.gz', '.br']) fs.rmSync(file + twin, { force: true });
      }
      await new Promise((resolve, reject) => {
        spawn(path.join(__dirname, '..', '..', 'tools', 'web', 'service_worker.py'),
          [path.join(__dirname, '..', '..', 'platform', 'web', 'sw.js'), site.copy], { stdio: 'inherit' })
          .on('exit', (code) => (code === 0 ? resolve() : reject(new Error(`service_worker.py: ${code}`))));
      });
      let text = '';
      for (let i = 0; i < 10 && !/play now/.test(text); ++i) {
        await visit.reload({ waitUntil: 'load' });
        await waitForState(visit, ['start'], 30000);
        text = await visit.$eval('#start', (e) => e.textContent);
      }
      assert.match(text, /Tap or press a key to play now/, 'the page still shows the old file');
      await visit.close();
    }

    await check('no touch controls where only a mouse reaches', async () => {
      const desk = await openStartScreen(browser, url + 'index.html', []);
      assert.strictEqual(await desk.$eval('#touch', (t) => t.hidden), true);
      await desk.close();
    });

    await check('touch play on a phone held sideways: walk, leap while walking, shoot, restart', async () => {
      const phoneErrors = [];
      const phone = await phones.newPage();
      phone.on('pageerror', (e) => phoneErrors.push(`exception: ${e.message}`));
      await phone.setViewport(kPhoneSideways);
      await phone.goto(url + 'index.html', { waitUntil: 'load' });
      await waitForState(phone, ['start'], 30000);
      assert.strictEqual(await phone.$eval('#touch', (t) => t.hidden), false, 'no touch controls');
      assert.strictEqual(await phone.$eval('#turn', (t) => t.hidden), true, 'asks to turn a phone held sideways');
      const canvas = await grabCanvas(phone);
      assert.deepStrictEqual([canvas.width, canvas.height], [kPhoneSideways.width, kPhoneSideways.height]);
      await tap(phone, kPhoneSideways.width / 2, kPhoneSideways.height / 2);
      await waitForState(phone, ['playing'], 5000);
      assert.ok(await waitForPresents(phone, 60, 10000), 'fewer than 60 frames after the tap');
      const start = await playerBox(phone);
      assert.ok(start, 'no player');
      const centre = (name) => phone.$eval('.touch-' + name, (b) => {
        const r = b.getBoundingClientRect();
        return [r.left + r.width / 2, r.top + r.height / 2];
      });
      // Walk right with one finger, then leap with a second while walking.
      const walk = await touchStart(phone, ...await centre('right'));
      await pause(1200);
      const walked = await playerBox(phone);
      assert.ok(walked && walked.left > start.left + 40, `walked from x ${start.left} to ${walked && walked.left}`);
      const leap = await touchStart(phone, ...await centre('leap'));
      let highest = walked.top, furthest = walked.left;
      for (let i = 0; i < 12; ++i) {
        const now = await playerBox(phone);
        if (now) {
          highest = Math.min(highest, now.top);
          furthest = Math.max(furthest, now.left);
        }
      }
      await leap.end();
      await walk.end();
      assert.ok(highest < walked.top - 20, `the leap rose from y ${walked.top} to ${highest} at most`);
      assert.ok(furthest > walked.left + 20, `the walk stopped during the leap (x ${walked.left} to ${furthest})`);
      await pause(800);
      // A tap on Shoot fires one shard in the player's rows.
      const player = await playerBox(phone);
      assert.ok(player, 'no player after the leap');
      const band = [Math.max(kBarHeight, player.top - 12), Math.min(kPhoneSideways.height, player.bottom + 12)];
      const shoot = await touchStart(phone, ...await centre('shoot'));
      let shot = null;
      const until = Date.now() + 2000;
      while (!(shot && shot.count >= 5) && Date.now() < until) {
        shot = findColour(await grabCanvas(phone), kShotCore, 0, band[0], kPhoneSideways.width, band[1]);
      }
      await shoot.end();
      assert.ok(shot && shot.count >= 5, 'no shot after a tap on Shoot');
      // Restart, on its release: the player is back where the level starts.
      await tap(phone, ...await centre('restart'));
      await pause(1500);
      const again = await playerBox(phone);
      assert.ok(again && Math.abs(again.left - start.left) < 12, `after the restart the player is at x ${again && again.left}, started at ${start.left}`);
      const held = await phone.$$eval('.touch-button.down', (b) => b.length);
      assert.strictEqual(held, 0, 'a button still shows held');
      if (phoneShot && chromium) await phone.screenshot({ path: phoneShot });
      assert.deepStrictEqual(phoneErrors, []);
      await phone.close();
    });

    await check('a phone held upright is asked to turn, and the game waits for it', async () => {
      const phone = await phones.newPage();
      await phone.setViewport(kPhoneUpright);
      await phone.goto(url + 'index.html', { waitUntil: 'load' });
      await phone.waitForFunction(() => !document.getElementById('turn').hidden, { timeout: 30000 });
      assert.match(await phone.$eval('#turn', (t) => t.textContent), /Turn your phone sideways/);
      await pause(1500);
      assert.strictEqual(await phone.evaluate(() => window.quibbo.presents.length), 0, 'the game started upright');
      await phone.setViewport(kPhoneSideways);
      await waitForState(phone, ['start'], 30000);
      assert.strictEqual(await phone.$eval('#turn', (t) => t.hidden), true);
      const canvas = await grabCanvas(phone);
      assert.deepStrictEqual([canvas.width, canvas.height], [kPhoneSideways.width, kPhoneSideways.height]);
      await tap(phone, 100, 100);
      await waitForState(phone, ['playing'], 5000);
      // Turned upright in play, the game waits until it is sideways again.
      await phone.setViewport(kPhoneUpright);
      await phone.waitForFunction(() => !document.getElementById('turn').hidden, { timeout: 5000 });
      await pause(300);
      const before = await phone.evaluate(() => window.quibbo.presents.length);
      await pause(800);
      assert.ok(await phone.evaluate(() => window.quibbo.presents.length) <= before + 1, 'the game ran on upright');
      await phone.setViewport(kPhoneSideways);
      assert.ok(await waitForPresents(phone, before + 20, 5000), 'the game did not go on once sideways');
      await phone.close();
    });

    await check('?campaign plays the shipped levels', async () => {
      const campaignErrors = [];
      const campaign = await openStartScreen(browser, url + 'index.html?campaign', campaignErrors);
      await playByKey(campaign);
      assert.ok(await waitForPresents(campaign, 40, 30000), 'fewer than 40 frames');
      assert.ok(await playerBox(campaign), 'no player');
      assert.strictEqual(await campaign.evaluate(() => window.quibbo.exitStatus), null);
      assert.deepStrictEqual(campaignErrors, []);
      await campaign.close();
    });

    await check('?level= plays a shipped map', async () => {
      const levelErrors = [];
      const other = await openStartScreen(browser, url + 'index.html?level=level2.tmx', levelErrors);
      await playByKey(other);
      assert.ok(await waitForPresents(other, 40, 30000), 'level2.tmx: fewer than 40 frames');
      assert.ok(await playerBox(other), 'level2.tmx: no player');
      const img = await grabCanvas(other);
      let differ = 0;
      for (let i = kWidth * kBarHeight * 4; i < img.data.length; i += 4) {
        if (img.data[i] !== builtIn.data[i] || img.data[i + 1] !== builtIn.data[i + 1]) differ += 1;
      }
      assert.ok(differ > kWidth * kHeight / 4, `level2.tmx looks like the built-in level (${differ} pixels differ)`);
      assert.deepStrictEqual(levelErrors, []);
      await other.close();
    });

    await check('a map that fails shows the game\'s own line, as text, and "Play again"', async () => {
      const missingErrors = [];
      const missing = await openStartScreen(browser, url + 'index.html?level=nosuch.tmx', missingErrors);
      assert.strictEqual(await pageState(missing), 'over');
      assert.strictEqual(await missing.evaluate(() => window.quibbo.exitStatus), 2);
      const said = await missing.evaluate(() => window.quibbo.err.filter((l) => l.startsWith('quibbo: ')));
      assert.strictEqual(said.length, 1, `the game said: ${JSON.stringify(said)}`);
      assert.match(said[0], /nosuch\.tmx/);
      const shown = await missing.$eval('#note', (e) => ({ text: e.textContent, children: e.children.length }));
      assert.deepStrictEqual(shown, { text: said[0], children: 0 });
      assert.ok(missingErrors.some((e) => e.includes('nosuch.tmx')), `no console line names the file: ${missingErrors}`);
      // Played again, it fails again the same way, on the same page.
      await missing.click('#again');
      await missing.waitForFunction(() => window.quibbo.runs === 2 && window.quibbo.state === 'over', { timeout: 10000 });
      assert.strictEqual(await missing.$eval('#note', (e) => e.textContent), said[0]);
      await missing.close();
    });

    await check('a name with a folder or markup in it starts nothing and is shown as text', async () => {
      for (const name of ['../x.tmx', '<b>x</b>.tmx']) {
        const bad = await openStartScreen(browser, url + 'index.html?level=' + encodeURIComponent(name), []);
        assert.strictEqual(await pageState(bad), 'refused', name);
        await pause(300);
        assert.strictEqual(await bad.evaluate(() => window.quibbo.presents.length), 0, `${name}: the game started`);
        const shown = await bad.$eval('#note', (e) => ({ text: e.textContent, children: e.children.length }));
        assert.deepStrictEqual(shown, { text: 'No level of that name: ' + name, children: 0 });
        await bad.close();
      }
    });
  } finally {
    await browser.close();
    if (phones !== browser) await phones.close();
  }
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
