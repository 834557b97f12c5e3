// Shared links in the page, the other end of the game's --share, run
// before the game starts (emcc --pre-js). The fragment #map=… plays the
// link's maps through the game's own link reader, with all of its bounds;
// with &demo=… the demo replays first and "Try it" plays the map after.
// A bad link's one line shows as text, and the built-in level is offered.
// A map dropped on the page (with its .tsx, or naming ice.tsx) plays at
// once, and "Copy link" gives the link --share would print for it. The
// link stays in the fragment, which browsers never send, and nothing is
// fetched for it.
// The page makes a fresh instance of the program for each run
// (shell.html), and this runs in each: the --help run the page makes for
// its controls is left alone, and each run's drop handlers go with it.
(function () {
  'use strict';
  if (Module['pageQuiet']) return;
  const kMark = '#map=';
  const kDropFolder = '/dropped';
  // The fragment as it was pasted: browsers escape some characters of it
  // (spaces, '<', '>'), which no good link holds.
  let fragment = location.hash;
  try {
    fragment = decodeURIComponent(fragment);
  } catch (e) { /* a stray '%': the game says what is wrong */ }
  const link = fragment.startsWith(kMark) ? fragment : null;
  const withDemo = link !== null && link.includes('&demo=');
  // This page's own address, the part a link puts before its fragment.
  const pageAddress = () => location.href.split('#')[0].split('?')[0];

  // The page's messages and buttons for links, bottom left, apart from
  // the shell's own.
  let bar = document.getElementById('share');
  if (!bar) {
    bar = document.createElement('div');
    bar.id = 'share';
    bar.style.cssText = 'position:fixed;left:8px;bottom:8px;z-index:1;display:flex;gap:8px';
    document.body.appendChild(bar);
  }
  const note = () => document.getElementById('note');
  function say(text) {
    const n = note();
    if (n) n.textContent = text;  // as text: a line may hold markup
  }
  function button(id, label, onClick) {
    let b = document.getElementById(id);
    if (!b) {
      b = document.createElement('button');
      b.id = id;
      b.type = 'button';
      b.style.cssText = 'padding:4px 8px;font:14px sans-serif;color:#fff;background:rgba(0,0,0,0.45);' +
        'border:1px solid #888;border-radius:4px;cursor:pointer';
      bar.appendChild(b);
    }
    b.textContent = label;
    b.onclick = (e) => { e.currentTarget.blur(); onClick(e.currentTarget); };
    return b;
  }
  // Same document, so only a reload plays another fragment.
  function playAddress(address) {
    history.replaceState(null, '', address);
    location.reload();
  }

  async function copy(text) {
    try {
      await navigator.clipboard.writeText(text);
      return true;
    } catch (e) {
      // Without the clipboard's permission: a selection copied the old way.
      const field = document.createElement('textarea');
      field.value = text;
      document.body.appendChild(field);
      field.select();
      const done = document.execCommand('copy');
      field.remove();
      return done;
    }
  }

  if (link !== null) {
    Module.arguments = [link];
    Module.noInitialRun = false;
    const address = pageAddress() + link;
    const copyButton = button('share-copy', 'Copy link', async (b) => {
      b.textContent = (await copy(address)) ? 'Copied' : 'Copy failed';
      setTimeout(() => { b.textContent = 'Copy link'; }, 2000);
    });
    copyButton.dataset.link = address;
  }

  // The game's last line on standard error: the one a bad link ends with.
  let lastLine = '';
  const shellPrintErr = Module.printErr;
  Module.printErr = (text) => {
    if (String(text).startsWith('quibbo: ')) lastLine = String(text);
    if (shellPrintErr) shellPrintErr(text);
  };

  let running = false;
  const shellInitialized = Module.onRuntimeInitialized;
  Module.onRuntimeInitialized = () => {
    if (shellInitialized) shellInitialized();
    running = true;
  };
  const shellExit = Module.onExit;
  Module.onExit = (status) => {
    running = false;
    window.removeEventListener('dragover', onDragOver);
    window.removeEventListener('drop', onDrop);
    if (shellExit) shellExit(status);
    if (link === null) return;
    if (status === 2) {
      say(lastLine || 'This link cannot be played.');
      button('share-builtin', 'Play the built-in level', () => location.assign(pageAddress()));
    } else if (withDemo) {
      say(status === 0 ? 'The demo has ended.' : lastLine);
      const map = link.slice(0, link.indexOf('&demo='));
      button('share-try', 'Try it', () => playAddress(pageAddress() + map));
    }
  };

  // Dropped files: written into the page's file system, shared there by
  // the game's --share code, and the link played.
  const hasFiles = (e) => e.dataTransfer && Array.from(e.dataTransfer.types || []).includes('Files');
  function onDragOver(e) {
    if (!hasFiles(e)) return;
    e.preventDefault();
    e.dataTransfer.dropEffect = 'copy';
  }
  window.addEventListener('dragover', onDragOver);
  window.addEventListener('drop', onDrop);
  async function onDrop(e) {
    if (!hasFiles(e)) return;
    e.preventDefault();
    const files = Array.from(e.dataTransfer.files);
    if (files.length === 0) return;
    if (!running) {
      say('The game is not running: reload the page, then drop the map again.');
      return;
    }
    const limit = Module._web_share_file_limit();
    try {
      for (const name of FS.readdir(kDropFolder)) {
        if (name !== '.' && name !== '..') FS.unlink(kDropFolder + '/' + name);
      }
    } catch (error) {
      FS.mkdir(kDropFolder);
    }
    for (const file of files) {
      const name = file.name.replace(/[/\\]/g, '_');
      if (name === '' || name === '.' || name === '..') continue;  // no file's name
      // One byte past the limit tells the game the file is too large.
      const bytes = new Uint8Array(await file.slice(0, limit + 1).arrayBuffer());
      FS.writeFile(kDropFolder + '/' + name, bytes);
    }
    const text = (s) => {
      const n = lengthBytesUTF8(s) + 1;
      const p = _malloc(n);
      stringToUTF8(s, p, n);
      return p;
    };
    const folder = text(kDropFolder), page = text(pageAddress());
    const shared = Module._web_share_folder(folder, page);
    _free(folder);
    _free(page);
    const result = UTF8ToString(Module._web_share_result());
    if (shared) playAddress(result);
    else say(result);
  }
})();
