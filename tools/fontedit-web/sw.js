// The page's service worker: keeps one build of the page so that it starts and works with no
// server. The build (pack.js) puts its mark and its files' URLs in.
//
// The page itself is asked of the network first, so a new build shows on the next visit; with
// no answer the kept page starts. Every other file the page asks for carries the mark of the
// page's build (?v=...): the kept build answers for its own, and the network for another, so a
// page never runs with two builds' files. Installing a build keeps all of its files or none,
// and removes the builds kept before.
'use strict';

const BUILD = '@FONTEDIT_BUILD@';
const FILES = @FONTEDIT_FILES@;
const PREFIX = 'fontedit-';
const CACHE = PREFIX + BUILD;
const NETWORK_WAIT_MS = 4000;  // for the page, before the kept one is shown instead

self.addEventListener('install', (event) => {
  event.waitUntil((async () => {
    const cache = await caches.open(CACHE);
    // Asked afresh (revalidated: mostly a 304 just after the page loaded them).
    await cache.addAll(FILES.map((url) => new Request(url, { cache: 'no-cache' })));
    await self.skipWaiting();
  })());
});

self.addEventListener('activate', (event) => {
  event.waitUntil((async () => {
    for (const name of await caches.keys()) {
      if (name.startsWith(PREFIX) && name !== CACHE) await caches.delete(name);
    }
    await self.clients.claim();
  })());
});

async function page(request) {
  const controller = new AbortController();
  const timer = setTimeout(() => controller.abort(), NETWORK_WAIT_MS);
  try {
    const response = await fetch(request, { signal: controller.signal });
    if (response.ok) return response;
  } catch (e) {
    // No server, or none in time: the kept page.
  } finally {
    clearTimeout(timer);
  }
  const kept = await (await caches.open(CACHE)).match('index.html');
  return kept || Response.error();
}

async function file(request) {
  const kept = await (await caches.open(CACHE)).match(request, { ignoreVary: true });
  return kept || fetch(request);
}

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith(request.mode === 'navigate' ? page(request) : file(request));
});
