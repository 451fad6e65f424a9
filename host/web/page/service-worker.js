// The page's service worker. It keeps the page's files, so that the page opens without its host
// once it has been visited, and it serves them with the headers that isolate the page (which gives
// it the shared memory that its workers compute in) where the host itself sends none. The
// build writes the version and the files (web/publish.py): each build that changes a file is a new
// version, which the browser finds on the next visit and which takes the place of the last.
const version = "@VERSION@";
const files = ["@FILES@"];
const scope = self.registration.scope;
const prefix = `veldrix ${scope} `;
const kept = prefix + version;

self.addEventListener("install", (event) => {
  event.waitUntil((async () => {
    const cache = await caches.open(kept);
    await cache.addAll(files.map((name) => new Request(name, { cache: "no-cache" })));
    await self.skipWaiting();
  })());
});

// The new version's files replace the last one's at once, for every open page of this scope.
self.addEventListener("activate", (event) => {
  event.waitUntil((async () => {
    for (const name of await caches.keys()) {
      if (name.startsWith(prefix) && name !== kept) await caches.delete(name);
    }
    await self.clients.claim();
  })());
});

// Only the page's own files are answered: anything else of the host is left to the host.
const addresses = new Set(files.map((name) => new URL(name, self.location).href));
self.addEventListener("fetch", (event) => {
  const request = event.request;
  const url = new URL(request.url);
  url.search = "";
  url.hash = "";
  if (request.method === "GET" && addresses.has(url.href)) event.respondWith(answer(request));
});

// From the host while it answers, so that a new build is never hidden behind the kept one (checked
// with the host rather than taken from the browser's cache); the kept file when it does not.
async function answer(request) {
  let response;
  try {
    response = await fetch(request, { cache: "no-cache" });
  } catch (error) {
    response = await caches.match(request, { cacheName: kept, ignoreSearch: true });
    if (!response) throw error;
  }
  return isolated(response);
}

function isolated(response) {
  if (response.type === "opaque" || response.status === 0) return response;
  const headers = new Headers(response.headers);
  headers.set("Cross-Origin-Opener-Policy", "same-origin");
  headers.set("Cross-Origin-Embedder-Policy", "require-corp");
  headers.set("Cross-Origin-Resource-Policy", "same-origin");
  const body = [204, 205, 304].includes(response.status) ? null : response.body;
  return new Response(body, { status: response.status, statusText: response.statusText, headers });
}
