// The web build as an app on phones and tablets, in headless Chromium: installable, kept
// for offline starts after one visit, a second visit that downloads next to nothing, a new
// build that takes over only when asked, full screen and the wake lock from the tap on, the
// virtual screen clear of a notch's safe-area inset, play held upright on a tablet and (after
// "Play anyway") on a phone, and audio that will not start said so on the page.
//
// What the server sends is counted on its sockets. Written to build/web/webapp-report.json:
// the first and second visits' bytes, the second visit's time on a 3G link, the cache's
// size; with screenshots of the phone with an inset and of the tablet upright.
//
//   node --test tests/web/   (after the `web` preset is built; scripts/test.sh web does both)
import { test } from "node:test";
import assert from "node:assert/strict";
import { cpSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, statSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { chromium } from "playwright-core";
import { serve } from "../../web/serve.mjs";
import { makeSite } from "../../web/site.mjs";
import {
  buildDir, device, kClip, kKeyY, kKeys, launch, launchOptions, openIn, root, sceneLoaded, shotDir, siteDir, tap,
  touch, waitFor,
} from "./browser.mjs";

const report = { bytes: {}, times: {}, cache: {}, screenshots: {} };
const site = JSON.parse(readFileSync(siteDir + ".json", "utf8"));
const siteBytes = readdirSync(siteDir).reduce((sum, f) => sum + statSync(join(siteDir, f)).size, 0);
// A 3G link as browsers' developer tools model it: 1.44 Mbit/s down, 675 kbit/s up, 562.5 ms
// of latency.
const k3G = { offline: false, latency: 562.5, downloadThroughput: 180000, uploadThroughput: 84375 };

// A server of `dir` that counts the bytes it sends, and can be stopped dead (offline).
async function countingServer(dir) {
  const server = await serve(dir);
  const sockets = new Set();
  let closedBytes = 0;
  server.on("connection", (socket) => {
    sockets.add(socket);
    socket.on("close", () => {
      closedBytes += socket.bytesWritten;
      sockets.delete(socket);
    });
  });
  return {
    url: `http://127.0.0.1:${server.address().port}/`,
    sent: () => closedBytes + [...sockets].reduce((sum, s) => sum + s.bytesWritten, 0),
    stop: () => new Promise((done) => {
      server.close(done);
      server.closeAllConnections();
    }),
  };
}

// A point of the virtual screen (`vw` x `vh` units) in page pixels, wherever the canvas lies.
async function onCanvas(page, x, y, vw = 1600, vh = 1000) {
  const r = await page.evaluate(() => document.getElementById("canvas").getBoundingClientRect().toJSON());
  return [r.x + (x / vw) * r.width, r.y + (y / vh) * r.height];
}

const ready = (page) => waitFor(page, () => Tonvale.state === "ready" || Tonvale.state === "failed");

// From the start overlay to the game scene: the tap, the intro, the arrow.
async function toGame(page, cdp) {
  await ready(page);
  assert.equal(await page.evaluate(() => Tonvale.state), "ready", await page.evaluate(() => Tonvale.error || ""));
  const [x, y] = await onCanvas(page, 800, 500);
  await tap(cdp, x, y);
  await sceneLoaded(page, "Intro Scene");
  await waitFor(page, () => Tonvale.frames >= 30);
  // The arrow's middle on the 1400 x 1000 intro screen.
  await tap(cdp, ...(await onCanvas(page, 1270, 880, 1400, 1000)));
  await sceneLoaded(page, "Game Scene");
  await waitFor(page, () => Tonvale.decodeTotal > 0 && Tonvale.decoded === Tonvale.decodeTotal);
}

// Three fingers on C3, E3 and G3: three voices of those keys start, and they are heard.
async function playChord(page, cdp) {
  const before = await page.evaluate(() => Tonvale.trace.length);
  const fingers = [];
  for (const [i, k] of [kKeys.C3, kKeys.E3, kKeys.G3].entries()) fingers.push([...(await onCanvas(page, k.x, kKeyY)), i + 1]);
  const frame = await page.evaluate(() => Tonvale.frames);
  await touch(cdp, "touchStart", fingers);
  await waitFor(page, (f) => Tonvale.frames >= f + 30, frame);
  await touch(cdp, "touchEnd", []);
  const starts = await page.evaluate((n) => Tonvale.trace.slice(n).filter((e) => e.event === "voice_start"), before);
  assert.deepEqual(starts.map((e) => e.clip).sort(), [kKeys.C3, kKeys.E3, kKeys.G3].map((k) => kClip + k.note).sort());
  assert.equal(await page.evaluate(() => Tonvale.audio().state), "running");
  await waitFor(page, () => Tonvale.meterPeak() > 0.01);
}

// The page hidden or shown again, as the browser tells it (headless Chromium's pages are
// never hidden themselves).
const setHidden = (page, hidden) => page.evaluate((h) => {
  Object.defineProperty(document, "visibilityState", { configurable: true, get: () => (h ? "hidden" : "visible") });
  Object.defineProperty(document, "hidden", { configurable: true, get: () => h });
  document.dispatchEvent(new Event("visibilitychange"));
}, hidden);

// Every pixel's brightest channel over a CSS-pixel rectangle of a screenshot, at `scale`
// device pixels to the CSS pixel: the largest.
async function brightest(page, png, [x0, y0, x1, y1], scale) {
  return page.evaluate(async ({ data, rect }) => {
    const bytes = Uint8Array.from(atob(data), (c) => c.charCodeAt(0));
    const bitmap = await createImageBitmap(new Blob([bytes], { type: "image/png" }));
    const g = new OffscreenCanvas(bitmap.width, bitmap.height).getContext("2d");
    g.drawImage(bitmap, 0, 0);
    const d = g.getImageData(rect[0], rect[1], rect[2] - rect[0], rect[3] - rect[1]).data;
    let most = 0;
    for (let i = 0; i < d.length; i += 4) most = Math.max(most, d[i], d[i + 1], d[i + 2]);
    return most;
  }, { data: png.toString("base64"), rect: [x0, y0, x1, y1].map((v) => Math.round(v * scale)) });
}

test("the web build as an app", { timeout: 15 * 60 * 1000 }, async (t) => {
  mkdirSync(shotDir, { recursive: true });
  const temp = mkdtempSync(join(tmpdir(), "tonvale-webapp-"));
  const browser = await launch();
  // The site as built, for the tests that need no server of their own.
  const shared = await countingServer(siteDir);
  t.after(async () => {
    await browser.close();
    await shared.stop();
    rmSync(temp, { recursive: true, force: true });
    writeFileSync(join(buildDir, "webapp-report.json"), JSON.stringify(report, null, 2) + "\n");
    console.log("web app report:", JSON.stringify(report, null, 2));
  });

  await t.test("a phone: installed, kept, full screen, awake, inside the safe area, offline", async (t) => {
    // A profile of its own on disk: installability is not offered to a private window.
    const server = await countingServer(siteDir);
    t.after(() => server.stop());
    const phone = { width: 844, height: 390, scale: 2, mobile: true };
    const context = await chromium.launchPersistentContext(join(temp, "profile"), { ...launchOptions(), ...device(phone) });
    t.after(() => context.close());
    const { page, cdp, log } = await openIn(context);
    const failure = () => "\npage console:\n" + log.slice(-30).join("\n");
    await page.goto(server.url);

    await t.test("the first visit downloads the site once, and the service worker keeps it", async () => {
      await ready(page);
      await waitFor(page, () => Tonvale.offline().kept || Tonvale.offline().error);
      assert.equal(await page.evaluate(() => Tonvale.offline().error), "", failure());
      report.bytes.siteFiles = siteBytes;
      report.bytes.firstVisit = server.sent();
      // The worker's copies came from the browser's cache, not from the server again.
      assert.ok(report.bytes.firstVisit < siteBytes * 1.05, `${report.bytes.firstVisit} bytes sent for a ${siteBytes}-byte site`);
      const cache = await page.evaluate(async () => {
        const names = await caches.keys();
        const cache = await caches.open(names[0]);
        let bytes = 0;
        const urls = [];
        for (const request of await cache.keys()) {
          urls.push(new URL(request.url).pathname.slice(1));
          bytes += (await (await cache.match(request)).arrayBuffer()).byteLength;
        }
        return { names, urls, bytes, usage: (await navigator.storage.estimate()).usage };
      });
      assert.deepEqual(cache.names, ["tonvale-" + site.build]);
      assert.deepEqual(cache.urls.sort(), site.offline.map((f) => (f === "./" ? "" : f)).sort());
      report.cache = { name: cache.names[0], files: cache.urls.length, bytes: cache.bytes, storageUsage: cache.usage };
    });

    await t.test("the browser finds it installable, with our icons", async () => {
      const { installabilityErrors } = await cdp.send("Page.getInstallabilityErrors");
      assert.deepEqual(installabilityErrors, []);
      const { data } = await cdp.send("Page.getAppManifest");
      const manifest = JSON.parse(data);
      assert.equal(manifest.display, "fullscreen");
      assert.equal(manifest.orientation, "landscape");
      assert.deepEqual(manifest.icons.map((i) => [i.sizes, i.purpose]),
                       [["192x192", "any"], ["512x512", "any"], ["512x512", "maskable"]]);
      // Each icon is a PNG of its size.
      for (const icon of manifest.icons) {
        const png = readFileSync(join(siteDir, icon.src));
        assert.equal(png.readUInt32BE(16) + "x" + png.readUInt32BE(20), icon.sizes, icon.src);
      }
    });

    // A visit's bytes include the browser's look for a newer service worker, which it
    // makes a moment after the page has loaded: made here at once.
    const checkForUpdate = () => page.evaluate(() => navigator.serviceWorker.getRegistration().then((r) => r.update()));
    await t.test("a second visit is served from the cache: next to nothing is downloaded", async () => {
      const before = server.sent();
      await page.reload();
      await ready(page);
      await checkForUpdate();
      report.bytes.secondVisit = server.sent() - before;
      assert.ok(report.bytes.secondVisit < 100 * 1000, `${report.bytes.secondVisit} bytes`);
      // Once more on a 3G link: the time from the navigation to "Tap to play".
      await cdp.send("Network.enable");
      await cdp.send("Network.emulateNetworkConditions", k3G);
      const before3G = server.sent();
      await page.reload();
      await ready(page);
      report.times.secondVisit3GToTapToPlayMs = Math.round(await page.evaluate(() => Tonvale.times.overlay));
      const checkStart = Date.now();
      await checkForUpdate();
      report.times.secondVisit3GUpdateCheckMs = Date.now() - checkStart;
      report.bytes.secondVisit3G = server.sent() - before3G;
      await cdp.send("Network.emulateNetworkConditions", { offline: false, latency: 0, downloadThroughput: -1, uploadThroughput: -1 });
    });

    // An inset as a notched phone has it held across: 47 CSS pixels each side, 21 below.
    const inset = { top: 0, left: 47, right: 47, bottom: 21 };
    await t.test("the tap asks for full screen; the game scene, inside the safe area, keeps the screen awake", async () => {
      await cdp.send("Emulation.setSafeAreaInsetsOverride", { insets: inset });
      const box = await page.evaluate(() => document.getElementById("canvas").getBoundingClientRect().toJSON());
      assert.deepEqual([box.x, box.y, box.width, box.height],
                       [inset.left, inset.top, phone.width - inset.left - inset.right, phone.height - inset.top - inset.bottom]);
      await ready(page);
      await tap(cdp, phone.width / 2, phone.height / 2);
      await waitFor(page, () => document.fullscreenElement === document.documentElement);
      assert.equal(await page.evaluate(() => Tonvale.wakeLockHeld()), false, "no wake lock in the intro");
      await sceneLoaded(page, "Intro Scene");
      await waitFor(page, () => Tonvale.frames >= 30);
      await tap(cdp, ...(await onCanvas(page, 1270, 880, 1400, 1000)));
      await sceneLoaded(page, "Game Scene");
      await waitFor(page, () => Tonvale.wakeLockHeld());

      // Nothing of the virtual screen lies in the inset; its keys reach the inset's edge.
      await waitFor(page, (f) => Tonvale.frames >= f + 10, await page.evaluate(() => Tonvale.frames));
      const shot = await page.screenshot();
      const name = "phone-inset-844x390@2-game.png";
      writeFileSync(join(shotDir, name), shot);
      report.screenshots.phoneWithInset = name;
      const { width: W, height: H } = phone;
      for (const [what, rect] of [["left", [0, 0, inset.left, H]], ["right", [W - inset.right, 0, W, H]],
                                  ["bottom", [0, H - inset.bottom, W, H]]])
        assert.equal(await brightest(page, shot, rect, phone.scale), 0, `a lit pixel in the ${what} inset`);
      // The panel's leather reaches the inset on either side.
      for (const x of [inset.left, W - inset.right - 2])
        assert.ok(await brightest(page, shot, [x, 100, x + 2, 150], phone.scale) > 30, `the leather at x ${x}`);

      // A finger finds the key under it on the moved canvas: C3 near its left edge (x 220).
      const before = await page.evaluate(() => Tonvale.trace.length);
      await tap(cdp, ...(await onCanvas(page, 236, kKeyY)));
      const start = await waitFor(page, (n) => Tonvale.trace.slice(n).find((e) => e.event === "voice_start"), before)
        .then((h) => h.jsonValue());
      assert.equal(start.clip, kClip + kKeys.C3.note);

      // Hidden, the wake lock goes; back in view, it is taken again.
      await setHidden(page, true);
      await waitFor(page, () => !Tonvale.wakeLockHeld());
      await setHidden(page, false);
      await waitFor(page, () => Tonvale.wakeLockHeld());
    });

    await t.test("offline, the reloaded page starts, reaches the game scene and plays a chord", async () => {
      await server.stop();
      await context.setOffline(true);
      await page.reload();
      await toGame(page, cdp);
      await playChord(page, cdp);
      // On the mixer's audio worklet: its script and its module came from the cache too.
      assert.equal(await page.evaluate(() => Module.tonvaleAudioStats.path), "worklet",
                   await page.evaluate(() => TonvaleAudio.error));
    });
  });

  await t.test("a new build replaces the old one's cache once the overlay's reload is taken", async () => {
    // The site in a folder of its own, which the second build then overwrites.
    const dir = join(temp, "site");
    cpSync(siteDir, dir, { recursive: true });
    const server = await countingServer(dir);
    t.after(() => server.stop());
    const context = await browser.newContext(device({ width: 844, height: 390, mobile: true }));
    t.after(() => context.close());
    const { page } = await openIn(context, server.url);
    await ready(page);
    await waitFor(page, () => Tonvale.offline().kept);
    assert.equal(await page.evaluate(() => Tonvale.build), site.build);
    assert.ok(await page.locator("#update").isHidden());

    const page0 = readFileSync(join(root, "web", "tonvale.html"), "utf8");
    const next = makeSite({ build: buildDir, icons: join(buildDir, "icons"), out: dir,
                            page: page0.replace("<title>Tonvale</title>", "<title>Tonvale</title>\n<!-- the next build -->") });
    assert.notEqual(next.build, site.build);
    const before = server.sent();
    await page.reload();
    await ready(page);
    // The old build still runs the page, and its overlay offers the new one.
    assert.equal(await page.evaluate(() => Tonvale.build), site.build);
    await waitFor(page, () => Tonvale.offline().waiting);
    assert.ok(await page.locator("#update").isVisible());
    assert.match(await page.locator("#update").textContent(), /new version/);
    // Only what changed came down: the page and the service worker, not the bundle again.
    report.bytes.update = server.sent() - before;
    assert.ok(report.bytes.update < 100 * 1000, `${report.bytes.update} bytes for an update of the page`);

    await Promise.all([page.waitForEvent("load"), page.locator("#update button").click()]);
    await ready(page);
    assert.equal(await page.evaluate(() => Tonvale.build), next.build);
    assert.deepEqual(await page.evaluate(() => caches.keys()), ["tonvale-" + next.build]);
    assert.ok(await page.locator("#update").isHidden());
  });

  for (const upright of [
    { name: "tablet-upright-820x1180@2", width: 820, height: 1180, scale: 2, banner: false },
    { name: "phone-upright-390x844@3", width: 390, height: 844, scale: 3, banner: true },
  ]) {
    await t.test(`upright, ${upright.name} plays a chord${upright.banner ? " after \"Play anyway\"" : ""}`, async () => {
      const context = await browser.newContext(device({ ...upright, mobile: true }));
      const { page, cdp } = await openIn(context, shared.url);
      await ready(page);
      const banner = page.locator("#turn");
      assert.equal(await banner.isVisible(), upright.banner);
      if (upright.banner) {
        // A banner, not a wall: the start overlay shows under it.
        assert.ok(await page.locator("#start").isVisible());
        await page.screenshot({ path: join(shotDir, `${upright.name}-banner.png`) });
        const button = await page.locator("#turn button").boundingBox();
        await tap(cdp, button.x + button.width / 2, button.y + button.height / 2);
        await waitFor(page, () => getComputedStyle(document.getElementById("turn")).display === "none");
      }
      await toGame(page, cdp);
      await playChord(page, cdp);
      const name = `${upright.name}-game.png`;
      await page.screenshot({ path: join(shotDir, name) });
      report.screenshots[upright.name] = name;
      await context.close();
    });
  }

  await t.test("audio that does not start is said so on the page, and so is audio the system took", async () => {
    const context = await browser.newContext(device({ width: 844, height: 390, mobile: true }));
    t.after(() => context.close());
    // A context that stays suspended whatever the page does, until the test lets it go;
    // and one that can be made to read as WebKit's "interrupted".
    await context.addInitScript(() => {
      const Real = window.AudioContext;
      window.tonvaleTest = { hold: true, state: "" };
      window.AudioContext = class extends Real {
        constructor(options) {
          super(options);
          super.suspend();
        }
        resume() { return window.tonvaleTest.hold ? Promise.resolve() : super.resume(); }
        get state() { return window.tonvaleTest.state || super.state; }
      };
    });
    const { page, cdp } = await openIn(context, shared.url);
    await ready(page);
    const label = page.locator("#start .label");
    await tap(cdp, 422, 195);
    await waitFor(page, () => !document.getElementById("start").hidden);
    assert.equal(await label.textContent(), "No sound yet: tap to try again");
    assert.notEqual(await page.evaluate(() => Tonvale.audio().state), "running");
    // The next tap, with the audio free to run, runs it.
    await page.evaluate(() => { tonvaleTest.hold = false; });
    await tap(cdp, 422, 195);
    await waitFor(page, () => Tonvale.audio().state === "running");
    assert.ok(await page.locator("#start").isHidden());

    // A call takes the audio: "Tap to continue"; the tap brings it back.
    await page.evaluate(() => {
      tonvaleTest.state = "interrupted";
      Tonvale.audio().dispatchEvent(new Event("statechange"));
    });
    await waitFor(page, () => !document.getElementById("start").hidden);
    assert.equal(await label.textContent(), "Tap to continue");
    await page.evaluate(() => { tonvaleTest.state = ""; });
    await tap(cdp, 422, 195);
    await waitFor(page, () => document.getElementById("start").hidden && Tonvale.audio().state === "running");
  });
});
