// On-screen controls for touch screens: left, right, leap, down, shoot and
// restart over the canvas, each a key the game already knows. A button
// held by any finger holds its key; several fingers hold several keys (walk
// and leap together), and a finger that slides from one button onto
// another lets the first go. The keys go out as the keyboard's own events,
// so the game, its demos and SDL's key path see nothing new. Fingers are
// followed as pointer events, one pointer each.
//
//   QuibboTouch.attach(layer)  fills layer with the buttons and shows it
//   QuibboTouch.releaseAll()   lets every held key go (focus lost, a pause)
'use strict';
window.QuibboTouch = (function () {
  // keyCode is what SDL reads a browser key by.
  const kButtons = [
    { name: 'left', label: '\u25C0', title: 'walk left', key: 'ArrowLeft', keyCode: 37 },
    { name: 'right', label: '\u25B6', title: 'walk right', key: 'ArrowRight', keyCode: 39 },
    { name: 'down', label: '\u25BC', title: 'climb down', key: 'ArrowDown', keyCode: 40 },
    { name: 'leap', label: '\u25B2', title: 'leap, climb up', key: 'ArrowUp', keyCode: 38 },
    { name: 'shoot', label: 'Shoot', title: 'shoot', key: ' ', code: 'Space', keyCode: 32 },
    { name: 'restart', label: 'R', title: 'restart the level', key: 'r', code: 'KeyR', keyCode: 82 },
  ];
  const fingers = new Map();  // pointer id -> the button under it, or null
  let layer = null;

  function sendKey(type, button) {
    const e = new KeyboardEvent(type, {
      key: button.key, code: button.code || button.key, bubbles: true, cancelable: true,
    });
    // Not every browser takes these from the dictionary.
    Object.defineProperty(e, 'keyCode', { get: () => button.keyCode });
    Object.defineProperty(e, 'which', { get: () => button.keyCode });
    window.dispatchEvent(e);
  }

  function buttonAt(x, y) {
    const hit = document.elementFromPoint(x, y);
    const element = hit && hit.closest('[data-touch-key]');
    return element ? kButtons.find((b) => b.name === element.dataset.touchKey) : null;
  }

  // Presses and releases what changed, releases before presses.
  function update() {
    const held = new Set(fingers.values());
    for (const pass of [false, true]) {
      for (const b of kButtons) {
        const down = held.has(b);
        if (down !== pass || down === Boolean(b.down)) continue;
        b.down = down;
        b.element.classList.toggle('down', down);
        sendKey(down ? 'keydown' : 'keyup', b);
      }
    }
  }

  function onPointer(e) {
    if (e.pointerType === 'mouse') return;
    e.preventDefault();
    if (e.type === 'pointerup' || e.type === 'pointercancel') {
      fingers.delete(e.pointerId);
    } else if (e.type === 'pointerdown' || fingers.has(e.pointerId)) {
      fingers.set(e.pointerId, buttonAt(e.clientX, e.clientY));
    }
    update();
  }

  function releaseAll() {
    fingers.clear();
    if (layer) update();
  }

  function attach(into) {
    if (layer) return;
    layer = into;
    for (const b of kButtons) {
      const element = document.createElement('div');
      element.className = 'touch-button touch-' + b.name;
      element.dataset.touchKey = b.name;
      element.textContent = b.label;
      element.title = b.title;
      element.setAttribute('role', 'button');
      element.setAttribute('aria-label', b.title);
      b.element = element;
      layer.append(element);
    }
    for (const type of ['pointerdown', 'pointermove', 'pointerup', 'pointercancel']) {
      layer.addEventListener(type, onPointer);
    }
    // A long press would open a menu or select text instead.
    layer.addEventListener('contextmenu', (e) => e.preventDefault());
    window.addEventListener('blur', releaseAll);
    document.addEventListener('visibilitychange', releaseAll);
    layer.hidden = false;
  }

  return { attach, releaseAll };
})();
