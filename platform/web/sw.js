// The page's service worker: every file of the page kept in a cache of
// this build's own, so the game loads and plays with no network once it
// has loaded once. scripts/web writes the list and the build's version
// (a sum of every file): a changed file changes this script, and the
// browser, once it installs it, fills a new cache and drops the old one.
'use strict';
const kVersion = '@VERSION@';
const kFiles = @FILES@;
const kCache = 'quibbo-' + kVersion;

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(kCache).then((cache) => cache.addAll(kFiles)).then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
    .then((names) => Promise.all(names.filter((n) => n.startsWith('quibbo-') && n !== kCache)
      .map((n) => caches.delete(n))))
    .then(() => self.clients.claim()));
});

// The page cross-origin isolated on any host, as tools/web/serve.py
// serves it: its clock is then as fine as the browser has (Firefox's is
// whole milliseconds otherwise, too coarse to pace the game).
function isolated(answer) {
  if (!answer || answer.type === 'error' || answer.headers.has('Cross-Origin-Embedder-Policy')) return answer;
  const headers = new Headers(answer.headers);
  headers.set('Cross-Origin-Opener-Policy', 'same-origin');
  headers.set('Cross-Origin-Embedder-Policy', 'require-corp');
  return new Response(answer.body, { status: answer.status, statusText: answer.statusText, headers });
}

// The network first, so a new build shows at once, each answer kept for
// the next visit without one; the cache when the network does not answer.
// The page's own address with any query (?level=...) is index.html.
self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  const key = request.mode === 'navigate' ? new URL('index.html', self.location.href).href : request.url;
  event.respondWith(fetch(request).then((answer) => {
    if (answer.ok) {
      const copy = answer.clone();
      event.waitUntil(caches.open(kCache).then((cache) => cache.put(key, copy)));
    }
    return isolated(answer);
  }).catch(() => caches.open(kCache).then((cache) => cache.match(key))
    .then((kept) => isolated(kept) || Response.error())));
});
