// Shared links in the web build, made by the desktop game's --share: a
// shipped map's link replays the demo of the map file to its recorded end
// line (the same cells, exits and next, pass for pass) and "Try it" plays
// it after; a map the Tiled editor saved plays from its link; a map
// dropped on the page plays at once and "Copy link" gives the link --share
// gives for the same files; bad links (cut, changed, bombs, markup) show
// the desktop's line as text and offer the built-in level; and nothing is
// fetched from anywhere but the page's own folder.
//
//   node tests/web/share_test.cjs FOLDER
//
// FOLDER is scripts/web's build/web; the desktop game is QUIBBO_DESKTOP,
// else build/test/run/quibbo. Writes only into a folder of its own.
'use strict';
const assert = require('assert');
const childProcess = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const zlib = require('zlib');
const { serve, launch, openGame, waitForPresents, waitForState } = require('./browser.cjs');

const top = path.resolve(__dirname, '../..');
const desktop = process.env.QUIBBO_DESKTOP || path.join(top, 'build/test/run/quibbo');
const kWidth = 1280, kHeight = 720;

// The desktop game run in the repository's root: { status, out, err }.
function game(args) {
  const r = childProcess.spawnSync(desktop, args, { cwd: top, encoding: 'utf8', timeout: 60000 });
  return { status: r.status, out: r.stdout || '', err: r.stderr || '' };
}
function share(args) {
  const r = game(['--share', ...args]);
  assert.strictEqual(r.status, 0, `--share ${args.join(' ')}: ${r.err}`);
  return r.out.trim();
}

// Links made here from the format's description, packed with zlib (the
// desktop's links use zstd where it comes out smaller): the list of files
// behind a byte 2, in base64url.
const number = (n) => {
  const out = [];
  for (; n >= 0x80; n = Math.floor(n / 128)) out.push(0x80 | (n & 0x7f));
  out.push(n);
  return Buffer.from(out);
};
const fileList = (files) => Buffer.concat(files.flatMap(([name, bytes]) => {
  const b = Buffer.from(bytes);
  return [number(Buffer.byteLength(name)), Buffer.from(name), number(b.length), b];
}));
const packed = (raw) => Buffer.concat([Buffer.from([2]), zlib.deflateSync(raw, { level: 9 })]);
const base64url = (b) => b.toString('base64').replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
// A 1 x 1 map (the game's tileset embedded) whose one layer holds data.
const tinyMap = (layerName, data) =>
  '<?xml version="1.0" encoding="UTF-8"?>\n<map version="1.8" orientation="orthogonal" ' +
  'renderorder="right-down" width="1" height="1" tilewidth="32" tileheight="32" infinite="0">\n' +
  ' <tileset firstgid="1" name="ice" tilewidth="32" tileheight="32" tilecount="160" columns="10">\n' +
  '  <image source="../gfx/tileset-platformer-ice2.png" width="320" height="512"/>\n </tileset>\n' +
  ` <layer id="1" name="${layerName}" width="1" height="1">\n  ${data}\n </layer>\n</map>\n`;

// The end line a demo file was recorded with.
function recordedEnd(demo) {
  const m = fs.readFileSync(demo).toString('latin1').match(/end: passes=\d+[ -~]*? state=[0-9a-f]{16}/);
  assert.ok(m, `${demo}: no end line`);
  return m[0];
}

async function main() {
  const folder = process.argv[2];
  assert.ok(folder && fs.existsSync(path.join(folder, 'index.html')), 'usage: share_test.cjs FOLDER');
  assert.ok(fs.existsSync(desktop), `no desktop game at ${desktop} (build build/test, or set QUIBBO_DESKTOP)`);
  const own = fs.mkdtempSync(path.join(os.tmpdir(), 'quibbo-share-'));
  const { server, url } = await serve(folder);
  const pageAddress = url + 'index.html';
  const browser = await launch('chromium', path.join(own, 'profile'), kWidth, kHeight);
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
  // A page of its own, watched: console lines, errors, requests, dialogs.
  async function open(address) {
    const seen = { log: [], errors: [], requests: [], dialogs: [] };
    const page = await openGame(browser, 'about:blank', seen.errors);
    page.on('console', (m) => { if (m.type() === 'log') seen.log.push(m.text()); });
    page.on('request', (r) => seen.requests.push(r.url()));
    page.on('dialog', (d) => { seen.dialogs.push(d.message()); d.dismiss(); });
    await page.goto(address, { waitUntil: 'load' });
    return { page, seen };
  }
  const onlyOwnFiles = (seen) => {
    const elsewhere = seen.requests.filter((r) => !r.startsWith(url) && r !== 'about:blank');
    assert.deepStrictEqual(elsewhere, [], 'fetched from elsewhere');
  };
  // Drops the files ({ name, b64 }) on the game and waits for the page
  // the drop reloads into.
  const dropAndReload = async (page, files) => {
    await page.evaluate((list) => {
      window.beforeTheDrop = true;
      const dt = new DataTransfer();
      for (const f of list) {
        dt.items.add(new File([Uint8Array.from(atob(f.b64), (c) => c.charCodeAt(0))], f.name));
      }
      document.getElementById('canvas').dispatchEvent(
        new DragEvent('drop', { dataTransfer: dt, bubbles: true, cancelable: true }));
    }, files);
    await page.waitForFunction(() => !window.beforeTheDrop && document.readyState === 'complete',
      { timeout: 30000, polling: 100 });
  };
  // The page opens on its start screen: a key plays.
  const playing = async (page, what) => {
    await waitForState(page, ['start', 'playing', 'over'], 30000);
    if (await page.evaluate(() => window.quibbo.state) === 'start') await page.keyboard.press('KeyP');
    assert.ok(await waitForPresents(page, 40, 30000), `${what}: fewer than 40 frames`);
    assert.strictEqual(await page.evaluate(() => window.quibbo.exitStatus), null, `${what}: the game ended`);
  };

  try {
    await check('a shipped map\'s link replays its demo to the end line, then "Try it" plays it', async () => {
      const demo = 'levels/demos/level2.qdemo';
      const link = share([`--demo=${demo}`, `--page=${pageAddress}`, 'levels/level2.tmx']);
      assert.ok(link.startsWith(pageAddress + '#map=') && link.includes('&demo='), link);
      const { page, seen } = await open(link);
      await playing(page, 'the replay');
      assert.strictEqual(await page.$eval('#share-copy', (b) => b.dataset.link), link);
      // 2709 passes at 41 a second: about 66 s.
      await page.waitForFunction(() => window.quibbo.exitStatus !== null, { timeout: 240000, polling: 500 });
      assert.strictEqual(await page.evaluate(() => window.quibbo.exitStatus), 0);
      assert.deepStrictEqual(seen.log.filter((l) => l.startsWith('end: ')), [recordedEnd(path.join(top, demo))]);
      assert.match(await page.$eval('#note', (n) => n.textContent), /demo has ended/);
      await Promise.all([page.waitForNavigation({ waitUntil: 'load' }), page.click('#share-try')]);
      assert.strictEqual(await page.evaluate(() => location.href), link.slice(0, link.indexOf('&demo=')));
      await playing(page, 'after "Try it"');
      onlyOwnFiles(seen);
      assert.deepStrictEqual(seen.errors, []);
      await page.close();
    });

    await check('a map the Tiled editor saved plays from its link', async () => {
      if (childProcess.spawnSync('sh', ['-c', 'command -v tiled']).status !== 0) {
        console.log('     skipped: the tiled editor is not installed (scripts/install-deps.sh test)');
        return;
      }
      // Level 2 and 3 naming a tileset the page does not know, and level 2
      // as the editor's JSON.
      const maps = path.join(own, 'maps');
      fs.mkdirSync(maps);
      fs.mkdirSync(path.join(own, 'gfx'));
      fs.copyFileSync(path.join(top, 'build/test/run/gfx/tileset-platformer-ice2.png'),
        path.join(own, 'gfx/tileset-platformer-ice2.png'));
      for (const name of ['level2.tmx', 'level3.tmx']) {
        const text = fs.readFileSync(path.join(top, 'levels', name), 'utf8');
        fs.writeFileSync(path.join(maps, name), text.replace('source="ice.tsx"', 'source="frost.tsx"'));
      }
      fs.copyFileSync(path.join(top, 'levels/ice.tsx'), path.join(maps, 'frost.tsx'));
      const tiled = childProcess.spawnSync('tiled', ['--export-map', 'json', 'level2.tmx', 'level2.tmj'],
        { cwd: maps, env: { ...process.env, QT_QPA_PLATFORM: 'offscreen', HOME: own, XDG_RUNTIME_DIR: own } });
      assert.strictEqual(tiled.status, 0, 'the editor did not export the map');
      const link = share([`--page=${pageAddress}`, path.join(maps, 'level2.tmj')]);
      assert.strictEqual(game(['--check', link]).status, 0, 'the desktop does not open it');
      const { page, seen } = await open(link);
      await playing(page, 'level2.tmj');
      onlyOwnFiles(seen);
      assert.deepStrictEqual(seen.errors, []);
      // Dropped on the page, the same files give the same link.
      const files = ['level2.tmj', 'level3.tmx', 'frost.tsx'].map((name) =>
        ({ name, b64: fs.readFileSync(path.join(maps, name)).toString('base64') }));
      await dropAndReload(page, files);
      assert.strictEqual(await page.evaluate(() => location.href), link);
      await page.close();
    });

    await check('a map dropped on the page plays at once, and "Copy link" gives --share\'s link', async () => {
      const { page, seen } = await open(pageAddress);
      await playing(page, 'the built-in level');
      assert.strictEqual(await page.$('#share-copy'), null, '"Copy link" before a link');
      // level2.tmx names ice.tsx, which is not dropped: the page knows it.
      const files = ['level2.tmx', 'level3.tmx'].map((name) =>
        ({ name, b64: fs.readFileSync(path.join(top, 'levels', name)).toString('base64') }));
      await dropAndReload(page, files);
      await playing(page, 'the dropped map');
      const link = share([`--page=${pageAddress}`, 'levels/level2.tmx']);
      assert.strictEqual(await page.$eval('#share-copy', (b) => b.dataset.link), link);
      const context = browser.defaultBrowserContext();
      await context.overridePermissions(url.replace(/\/$/, ''), ['clipboard-read', 'clipboard-write',
        'clipboard-sanitized-write']);
      await page.click('#share-copy');
      await page.waitForFunction(() => document.getElementById('share-copy').textContent !== 'Copy link',
        { timeout: 5000 });
      assert.strictEqual(await page.evaluate(() => navigator.clipboard.readText()), link);
      // A file that is no map: the game's line, and the game plays on.
      await page.evaluate(() => {
        const dt = new DataTransfer();
        dt.items.add(new File(['not a map'], 'notes.txt'));
        document.getElementById('canvas').dispatchEvent(
          new DragEvent('drop', { dataTransfer: dt, bubbles: true, cancelable: true }));
      });
      await page.waitForFunction(() => /no map among/.test(document.getElementById('note').textContent),
        { timeout: 5000 });
      await playing(page, 'after a drop of no map');
      onlyOwnFiles(seen);
      assert.deepStrictEqual(seen.errors, []);
      await page.close();
    });

    // Each bad link ends the game with the line the desktop prints for it,
    // shown as text, and the built-in level one click away.
    const good = share([`--page=${pageAddress}`, 'levels/level2.tmx']);
    const at = good.indexOf('#map=') + 5;
    const middle = at + Math.floor((good.length - at) / 2);
    const markup = '<img src=x onerror=alert(1)>';
    const bad = [
      ['cut', good.slice(0, middle)],
      ['a letter changed', good.slice(0, middle) + (good[middle] === 'A' ? 'B' : 'A') + good.slice(middle + 1)],
      ['a bomb of the link', pageAddress + '#map=' + base64url(packed(Buffer.alloc(17 << 20)))],
      ['a bomb of a layer', pageAddress + '#map=' + base64url(packed(fileList([['bomb.tmx', tinyMap('L1',
        '<data encoding="base64" compression="zlib">' +
        zlib.deflateSync(Buffer.alloc(4 << 20, 1)).toString('base64') + '</data>')]])))],
      ['markup for the map', pageAddress + '#map=' + markup],
      ['markup in the map', pageAddress + '#map=' + base64url(packed(fileList([['named.tmx',
        tinyMap('&lt;img src=x onerror=alert(1)&gt;', '<data encoding="csv">1,1</data>')]])))],
    ];
    for (const [what, link] of bad) {
      await check(`a link ${what} shows the desktop's line as text and offers the built-in level`, async () => {
        assert.ok(link.length < 32768, `${what}: ${link.length} characters`);
        const expected = game([link]);
        assert.strictEqual(expected.status, 2, `the desktop: ${expected.err}`);
        const line = expected.err.trim();
        assert.ok(line.startsWith('quibbo: link: ') && !line.includes('\n'), line);
        const { page, seen } = await open(link);
        await page.waitForFunction(() => window.quibbo.exitStatus !== null, { timeout: 30000 });
        assert.strictEqual(await page.evaluate(() => window.quibbo.exitStatus), 2);
        const note = await page.$eval('#note', (n) => ({ text: n.textContent, elements: n.children.length }));
        assert.deepStrictEqual(note, { text: line, elements: 0 });
        assert.deepStrictEqual(seen.dialogs, []);
        assert.strictEqual(await page.evaluate(() => document.querySelectorAll('img').length), 0);
        if (what === 'markup in the map') {
          assert.ok(line.includes(markup), line);
          await Promise.all([page.waitForNavigation({ waitUntil: 'load' }), page.click('#share-builtin')]);
          assert.strictEqual(await page.evaluate(() => location.href), pageAddress);
          await playing(page, 'the built-in level');
        } else {
          assert.ok(await page.$('#share-builtin'), 'no way to the built-in level');
        }
        onlyOwnFiles(seen);
        await page.close();
      });
    }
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
