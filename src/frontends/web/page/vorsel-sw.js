// SPDX-License-Identifier: LGPL-2.1-or-later
// The page's service worker. It keeps the page's files and the bundled
// songs in a cache, so that the page reloads offline and can be installed,
// and it gives every answer of the page's own origin the two headers that
// make the page cross-origin isolated (its shared memory needs them), so
// that a static host which cannot send them serves the page too. The
// network comes first (a new build is seen at once); the cache answers when
// the network does not. Each build has a cache of its own, named after its
// files' digest (scripts/stamp-web-cache.sh writes BUILD): a new build
// changes this file, so the browser installs it at the next visit, and it
// deletes the old builds' caches when it takes over. It takes no page over
// while it loads (no clients.claim()): a page is its from the page's next
// load. Firefox's claim waits for every client of the page, the program's
// worker too, which blocks in its own loops and never answers; the worker
// would stay activating, and the page's next fetch would fail.
'use strict';

const BUILD = 'unstamped';
const CACHE = `vorsel-page-${BUILD}`;
const PAGE_FILES = ['./', 'index.html', 'vorsel-boot.js', 'vorsel-link.js', 'vorsel-page.js', 'vorsel-store.js', 'vorsel-worker.js',
                    'vorsel-audio.js', 'vorsel-machine.js', 'vorsel-machine.wasm', 'vorsel-synth.wasm',
                    'vorsel-compose.js', 'vorsel-compose.wasm',
                    'manifest.webmanifest', 'vorsel.svg', 'songs/index.json'];

self.addEventListener('install', (event) => {
  event.waitUntil((async () => {
    const cache = await caches.open(CACHE);
    const songs = await (await fetch('songs/index.json', {cache: 'no-cache'})).json();
    await cache.addAll([...PAGE_FILES, ...songs.map((name) => 'songs/' + name)]
      .map((url) => new Request(url, {cache: 'no-cache'})));
    await self.skipWaiting();
  })());
});

self.addEventListener('activate', (event) => event.waitUntil((async () => {
  for (const name of await caches.keys()) {
    if (name.startsWith('vorsel-page') && name !== CACHE) await caches.delete(name);
  }
})()));

// The answer with the isolation headers added. Its body is the decoded
// one: the server's Content-Encoding and Content-Length, which describe the
// bytes it sent, are not this answer's.
function isolated(response) {
  if (response.status === 0) return response;  // opaque: not ours to change
  const headers = new Headers(response.headers);
  headers.delete('Content-Encoding');
  headers.delete('Content-Length');
  headers.set('Cross-Origin-Opener-Policy', 'same-origin');
  headers.set('Cross-Origin-Embedder-Policy', 'require-corp');
  headers.set('Cross-Origin-Resource-Policy', 'same-origin');
  return new Response(response.body, {status: response.status, statusText: response.statusText, headers});
}

// A query (the page's ?song=, the worker's ?compose) does not change the
// file.
function key(request) {
  const url = new URL(request.url);
  return url.origin + url.pathname;
}

async function answer(request) {
  const cache = await caches.open(CACHE);
  try {
    const response = await fetch(request, {cache: 'no-cache'});
    if (response.ok) await cache.put(key(request), response.clone());
    return isolated(response);
  } catch (offline) {
    const cached = await cache.match(key(request));
    if (cached) return isolated(cached);
    throw offline;
  }
}

self.addEventListener('fetch', (event) => {
  const url = new URL(event.request.url);
  if (event.request.method !== 'GET' || url.origin !== self.location.origin) return;
  event.respondWith(answer(event.request));
});
