// What the browser tests of tests/web/ share: where the web build's site is, Debian's
// Chromium started as they start it, pages opened at a device's size, touches sent over
// the DevTools protocol (each finger with its own id), and waits on the page's own state,
// never on fixed sleeps.
import { accessSync, constants } from "node:fs";
import { delimiter, join } from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";

export const root = fileURLToPath(new URL("../..", import.meta.url));
export const buildDir = join(root, "build", "web");
export const siteDir = join(buildDir, "site");
export const shotDir = join(buildDir, "screenshots");
export const kClip = "Instrument/Key Seasoned/Keys-Seasoned RodAduza 0";
export const kWait = 60000;  // the longest wait for one event: generous, as SwiftShader is slow

// Keys of the game scene by their place on the 1600 x 1000 virtual screen, at rest zoom:
// C3 spans x 220 to 327; white keys are about 107 units wide; y 850 is their lower part.
export const kKeys = { C3: { x: 273, note: 48 }, E3: { x: 487, note: 52 }, G3: { x: 701, note: 55 } };
export const kKeyY = 850;

// The browser on the PATH: Playwright's own downloads are not used.
function findChromium() {
  for (const dir of (process.env.PATH || "").split(delimiter))
    for (const name of ["chromium", "chromium-browser"]) {
      const file = join(dir, name);
      try {
        accessSync(file, constants.X_OK);
        return file;
      } catch {}
    }
  throw new Error("no chromium on the PATH (Debian package chromium)");
}

// How the tests start Chromium. `unpaced`: animation frames as fast as the machine draws
// them, as on a 120 Hz display. `more`: further flags.
export const launchOptions = (unpaced = false, more = []) => ({
  executablePath: findChromium(),
  headless: true,
  args: [
    "--use-angle=swiftshader", "--enable-unsafe-swiftshader",
    "--disable-background-networking", "--disable-component-update", "--disable-sync", "--no-first-run",
    // Root (as CI runs) has no user namespaces for Chromium's sandbox.
    ...(process.getuid && process.getuid() === 0 ? ["--no-sandbox"] : []),
    ...(unpaced ? ["--disable-gpu-vsync", "--disable-frame-rate-limit"] : []),
    ...more,
  ],
});

// Playwright starts the browser on a fresh profile directory of its own every time.
export const launch = (unpaced = false, more = []) => chromium.launch(launchOptions(unpaced, more));

// The options of a browser context of a device's size, touch screen included.
export const device = ({ width, height, scale = 1, mobile = false }) =>
  ({ viewport: { width, height }, deviceScaleFactor: scale, isMobile: mobile, hasTouch: true });

// A page in `context`, with its console kept for a failure's message and a DevTools
// session for touches; at `url` unless that is left out.
export async function openIn(context, url) {
  const page = await context.newPage();
  const log = [];
  page.on("console", (m) => log.push(m.text()));
  page.on("pageerror", (e) => log.push("page error: " + e.message));
  const cdp = await context.newCDPSession(page);
  if (url) await page.goto(url);
  return { page, cdp, log, context };
}

// A page of the build in a context of its own size.
export async function open(browser, url, size) {
  return openIn(await browser.newContext(device(size)), url);
}

// Touches through the DevTools protocol: `points` are [x, y, id] in CSS pixels.
export async function touch(cdp, type, points) {
  await cdp.send("Input.dispatchTouchEvent", {
    type,
    touchPoints: points.map(([x, y, id]) => ({ x, y, id, radiusX: 4, radiusY: 4, force: 1 })),
  });
}
export async function tap(cdp, x, y) {
  await touch(cdp, "touchStart", [[x, y, 1]]);
  await touch(cdp, "touchEnd", []);
}

export const waitFor = (page, fn, arg) => page.waitForFunction(fn, arg, { timeout: kWait, polling: "raf" });
export const sceneLoaded = (page, name) =>
  waitFor(page, (n) => Tonvale.trace.some((e) => e.event === "scene" && e.name === n), name);
