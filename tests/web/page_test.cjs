// The web build in a real headless Chromium: the page loads and shows the
// art and the bar, holding Right walks the player until the view
// scrolls, Space fires a shot, the console stays free of errors, and the
// game keeps its pace of about 41 passes a second.
//
//   node tests/web/page_test.cjs FOLDER [--screenshot=PNG] [--report]
//
// FOLDER is scripts/web's build/web. --screenshot keeps a picture of the
// page once the view has scrolled; --report prints the load time and the
// pace for docs/PERFORMANCE.md. Writes only into a folder of its own.
'use strict';
const assert = require('assert');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { serve, launch, openGame, waitForPresents, grabCanvas, paceOf } = require('./browser.cjs');

const kWidth = 1280, kHeight = 720;  // the page, so the game's screen too
const kBarHeight = 40;               // the bar's rows at the top
// Only the player wears these: the hat's red and the scarf's yellow.
const kPlayerColours = [[218, 56, 74], [252, 204, 62]];
const kShotCore = [96, 206, 255];    // the cyan row of an ice shard's core, 5 pixels
const kLabel = [200, 100, 0];        // the bar's labels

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

// The horizontal distance the tiles in rows y0 … y1 moved left from
// before to after: the shift that makes the two strips agree best.
function scrollBetween(before, after, y0, y1) {
  let best = { dx: 0, cost: Infinity };
  let still = 0;
  for (let dx = 0; dx <= 700; dx += 2) {
    let cost = 0, n = 0;
    for (let y = y0; y < y1; y += 2) {
      for (let x = 0; x + dx < kWidth; x += 3) {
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
  return findColours(img, kPlayerColours, 0, kBarHeight, kWidth, kHeight);
}
async function playerBox(page) {
  for (let i = 0; i < 5; ++i) {
    const box = findPlayer(await grabCanvas(page));
    if (box) return box;
  }
  return null;
}

async function main() {
  const folder = process.argv[2];
  const screenshot = (process.argv.find((a) => a.startsWith('--screenshot=')) || '').slice(13);
  const report = process.argv.includes('--report');
  assert.ok(folder && fs.existsSync(path.join(folder, 'index.html')), 'usage: page_test.cjs FOLDER');

  const own = fs.mkdtempSync(path.join(os.tmpdir(), 'quibbo-web-'));
  const { server, url } = await serve(folder);
  const browser = await launch(path.join(own, 'profile'), kWidth, kHeight);
  const errors = [];
  let failed = 0, passed = 0;
  const check = async (name, body) => {
    try {
      await body();
      passed += 1;
      console.log(`ok   ${name}`);
    } catch (e) {
      failed += 1;
      console.log(`FAIL ${name}\n     ${e.message.split('\n').join('\n     ')}`);
    }
  };
  try {
    const page = await openGame(browser, url + 'index.html', errors);
    const running = await waitForPresents(page, 40, 30000);

    await check('the page loads, is titled and the game presents frames', async () => {
      assert.ok(running, 'fewer than 40 frames in 30 s');
      assert.strictEqual(await page.title(), 'Mein kleines Quibbo-Game');
      const canvas = await grabCanvas(page);
      assert.deepStrictEqual([canvas.width, canvas.height], [kWidth, kHeight],
        'the game\'s screen is not the page\'s size');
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
      assert.ok(await playerBox(page), 'no player');
      // "Score:", "Lives:", "Level:" at 10, 280 and 540: six glyphs each
      // (narrow ones may touch), 30-50 px wide at 11 points, and each
      // value in grey to its right.
      for (const [name, x] of [['Score:', 10], ['Lives:', 280], ['Level:', 540]]) {
        const { runs, width } = glyphRuns(img, x - 4, x + 62);
        assert.ok(runs >= 4 && runs <= 7 && width >= 30 && width <= 50,
          `${name}: ${runs} runs of the label's colour, ${width} px wide`);
        assert.ok(findColour(img, [200, 200, 200], x + 60, 0, x + 90, kBarHeight), `${name}: no value`);
      }
      assert.ok(findColour(img, kLabel, 0, 0, kWidth, kBarHeight), 'no label in its full colour');
    });

    // Before the first key: browsers hold sound back until a gesture.
    const soundBefore = await page.evaluate(() => {
      const ctx = window.Module.SDL2 && window.Module.SDL2.audioContext;
      return ctx ? ctx.state : 'none';
    });

    await check('Space fires a shot', async () => {
      const player = await playerBox(page);
      assert.ok(player, 'no player to shoot');
      const band = [Math.max(kBarHeight, player.top - 12), Math.min(kHeight, player.bottom + 12)];
      const shotIn = async () => findColour(await grabCanvas(page), kShotCore, 0, band[0], kWidth, band[1]);
      assert.strictEqual(await shotIn(), null, 'a shot before Space');
      await page.keyboard.down('Space');
      let shot = null;
      const seen = [];
      const until = Date.now() + 2000;
      while (!(shot && shot.count >= 5) && Date.now() < until) {
        shot = await shotIn();
        seen.push(shot ? `${shot.count}@${shot.left}` : '-');
      }
      await page.keyboard.up('Space');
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
        await new Promise((r) => setTimeout(r, 500));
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
      if (screenshot) await page.screenshot({ path: screenshot });
    });

    await check('the first key starts the sound', async () => {
      assert.notStrictEqual(soundBefore, 'none', 'no audio context');
      const after = await page.evaluate(() => window.Module.SDL2.audioContext.state);
      assert.strictEqual(after, 'running', `sound ${soundBefore} before the first key, ${after} after`);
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
      await page.click('#full');
      await waitFull(false);
      // The game's screen stays as it was chosen; only the page changed.
      const canvas = await grabCanvas(page);
      assert.deepStrictEqual([canvas.width, canvas.height], [kWidth, kHeight]);
      assert.ok(await playerBox(page), 'the game stopped showing');
    });

    await check('the pace is about 41 passes a second', async () => {
      const before = await page.evaluate(() => window.quibbo.presents.length);
      await new Promise((r) => setTimeout(r, 5000));
      const presents = await page.evaluate((n) => window.quibbo.presents.slice(n), before);
      const pace = paceOf(presents);
      assert.ok(pace.passes >= 100, `${pace.passes} passes in 5 s`);
      assert.ok(pace.perSecond > 35 && pace.perSecond < 47, `${pace.perSecond.toFixed(1)} passes a second`);
      if (report) {
        // The first present is the window's black; the second the level's
        // first pass.
        const [first, play] = await page.evaluate(() => [window.quibbo.firstPresent, window.quibbo.firstPlay]);
        const nav = await page.evaluate(() => JSON.stringify(performance.getEntriesByType('navigation')[0]));
        const { responseEnd } = JSON.parse(nav);
        console.log(`report: page ${responseEnd.toFixed(0)} ms, first frame ${first.toFixed(0)} ms, ` +
          `first pass of play ${play.toFixed(0)} ms after the page was asked for; ` +
          `pace over ${pace.passes} passes: mean ${pace.mean.toFixed(2)} ms, sd ${pace.sd.toFixed(2)} ms, ` +
          `p99 ${pace.p99.toFixed(2)} ms (${pace.perSecond.toFixed(2)} a second)`);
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
    await check('Escape ends the game cleanly', async () => {
      await page.keyboard.down('Escape');
      await new Promise((r) => setTimeout(r, 200));
      await page.keyboard.up('Escape');
      await page.waitForFunction(() => window.quibbo.exitStatus !== null, { timeout: 10000 });
      assert.strictEqual(await page.evaluate(() => window.quibbo.exitStatus), 0);
      assert.match(await page.$eval('#note', (n) => n.textContent), /ended/);
    });

    await check('the console shows no errors', async () => {
      assert.deepStrictEqual(errors, []);
    });
    await page.close();

    // ?level=NAME plays levels/NAME; a name that is not there ends the
    // game with the loader's line on the console, and one with a folder
    // in it starts nothing.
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
      assert.ok(await waitForPresents(pad, 40, 30000), 'fewer than 40 frames');
      const from = await playerBox(pad);
      assert.ok(from, 'no player');
      await pad.evaluate(() => window.holdPadButton(15, true));  // D-pad right
      await new Promise((r) => setTimeout(r, 1500));
      await pad.evaluate(() => window.holdPadButton(15, false));
      const to = await playerBox(pad);
      assert.ok(to && to.left > from.left + 40, `the player went from x ${from.left} to ${to && to.left}`);
      assert.deepStrictEqual(padErrors, []);
      await pad.close();
    });

    await check('?campaign plays the shipped levels', async () => {
      const campaignErrors = [];
      const campaign = await openGame(browser, url + 'index.html?campaign', campaignErrors);
      assert.ok(await waitForPresents(campaign, 40, 30000), 'fewer than 40 frames');
      assert.ok(await playerBox(campaign), 'no player');
      assert.strictEqual(await campaign.evaluate(() => window.quibbo.exitStatus), null);
      assert.deepStrictEqual(campaignErrors, []);
      await campaign.close();
    });

    await check('?level= plays a shipped map, and names a missing one', async () => {
      const levelErrors = [];
      const other = await openGame(browser, url + 'index.html?level=level2.tmx', levelErrors);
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

      const missingErrors = [];
      const missing = await openGame(browser, url + 'index.html?level=nosuch.tmx', missingErrors);
      await missing.waitForFunction(() => window.quibbo.exitStatus !== null, { timeout: 30000 });
      assert.strictEqual(await missing.evaluate(() => window.quibbo.exitStatus), 2);
      assert.ok(missingErrors.some((e) => e.includes('nosuch.tmx')), `no line names the file: ${missingErrors}`);
      await missing.close();

      const bad = await openGame(browser, url + 'index.html?level=../x.tmx', []);
      await bad.waitForFunction(() => window.quibbo.started !== undefined, { timeout: 30000 });
      await new Promise((r) => setTimeout(r, 500));
      assert.strictEqual(await bad.evaluate(() => window.quibbo.presents.length), 0, 'the game started');
      assert.match(await bad.$eval('#note', (n) => n.textContent), /No level of that name/);
      await bad.close();
    });
  } finally {
    await browser.close();
    server.close();
    fs.rmSync(own, { recursive: true, force: true });
  }
  console.log(`${passed} passed, ${failed} failed`);
  process.exit(failed === 0 ? 0 : 1);
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
