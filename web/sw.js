// The service worker of the web build: after the first visit Tonvale starts from what it
// keeps here, with or without a network.
//
// Installing keeps every file of the build (the page, the program, the asset bundle, the
// icons) in a cache named by the build's hash. From then on every request of the page is
// answered from that cache; only what it does not hold goes to the network. A file whose
// name carries its content's hash and that an earlier build already kept is copied from
// that build's cache instead of downloaded again: a new build costs only what changed.
//
// A new build's worker waits until the page asks it to take over (the start overlay offers
// a reload, never in the middle of playing) or until every tab of the old build is closed.
// Taking over, it deletes the caches of the builds before it.
//
// The site maker (web/site.mjs) fills in the line below: the build's hash and its files.
const kSite = { build: "unbuilt", files: [] };

const kPrefix = "tonvale-";
const kCache = kPrefix + kSite.build;
const kHashedName = /\.[0-9a-f]{16}\.[A-Za-z0-9]+$/;
const kPage = new URL("./", self.location).href;

async function keep(cache, file) {
  const url = new URL(file, self.location).href;
  if (await cache.match(url, { ignoreVary: true })) return;
  let response = kHashedName.test(url) ? await caches.match(url, { ignoreVary: true }) : undefined;
  // The page and the manifest have steady names: asked again from the server, past any
  // copy the browser's own cache holds. Hashed files may come from the browser's cache:
  // the page has just downloaded them.
  if (!response) response = await fetch(url, { cache: kHashedName.test(url) ? "default" : "no-cache" });
  if (!response.ok) throw new Error(`${url}: ${response.status}`);
  await cache.put(url, response);
}

self.addEventListener("install", (event) => {
  event.waitUntil(caches.open(kCache).then((cache) => Promise.all(kSite.files.map((file) => keep(cache, file)))));
});

self.addEventListener("activate", (event) => {
  event.waitUntil((async () => {
    for (const name of await caches.keys()) if (name.startsWith(kPrefix) && name !== kCache) await caches.delete(name);
    // The tab that installed the first build is looked after from now on, so that it
    // hears of the next one.
    await self.clients.claim();
  })());
});

self.addEventListener("message", (event) => {
  if (event.data === "take-over") self.skipWaiting();
});

self.addEventListener("fetch", (event) => {
  const request = event.request;
  if (request.method !== "GET" || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith((async () => {
    const cache = await caches.open(kCache);
    // Every page of the site is the one page, whatever its query ("?audio-frames=256").
    // (The server's Vary: Accept-Encoding does not matter: what is kept is decoded.)
    const hit = await cache.match(request.mode === "navigate" ? kPage : request, { ignoreVary: true });
    return hit || fetch(request);
  })());
});
