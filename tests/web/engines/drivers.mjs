// One way to drive each browser engine that phones run, so that a test's flow is written
// once: Chromium (Blink) through playwright-core and the DevTools protocol, Firefox
// (Gecko) through puppeteer-core over WebDriver BiDi, and WebKitGTK through
// selenium-webdriver and WebKitWebDriver. All of them are Debian's own builds; no driver
// downloads a browser. A session offers the same few verbs in every engine:
//
//   evaluate(fn, arg)   run `fn(arg)` in the page (a promise is awaited)
//   waitFor(fn, arg)    poll until `fn(arg)` is truthy, and return it
//   touchStart(points)  put fingers down: [[x, y, id], ...] in CSS pixels
//   touchEnd(ids)       lift those fingers
//   tap(x, y)           a finger down and up
//   click(x, y)         the mouse, where a real press is wanted
//   screenshot()        the viewport as PNG bytes
//   crashed()           (WebKitGTK) whether the browser reported its web process crashed
//
// `touchKind` says how a touch is made in that engine: real touch input where the
// driver can dispatch it, else touch events made in the page (WebKitGTK's driver turns
// touch actions into the mouse).
import { spawn, execFileSync } from "node:child_process";
import { accessSync, constants, existsSync } from "node:fs";
import { createServer } from "node:net";
import { delimiter, join } from "node:path";

const kPoll = 30;

function onPath(names) {
  for (const dir of (process.env.PATH || "").split(delimiter))
    for (const name of names) {
      const file = join(dir, name);
      try {
        accessSync(file, constants.X_OK);
        return file;
      } catch {}
    }
  return null;
}

function need(file, what) {
  if (!file) throw new Error(`${what} is not installed (scripts/setup.sh web installs it)`);
  return file;
}

// Polls `evaluate` until it gives a truthy value.
async function poll(evaluate, fn, arg, ms, what) {
  const until = Date.now() + ms;
  for (;;) {
    const v = await evaluate(fn, arg);
    if (v) return v;
    if (Date.now() > until) throw new Error(`timed out after ${ms / 1000} s waiting for ${what || fn.toString().slice(0, 120)}`);
    await new Promise((r) => setTimeout(r, kPoll));
  }
}

const root = () => (process.getuid && process.getuid() === 0);

// --- Chromium -------------------------------------------------------------------------

async function chromium({ width, height, env }) {
  const { chromium: pw } = await import("playwright-core");
  const browser = await pw.launch({
    executablePath: need(onPath(["chromium", "chromium-browser"]), "Chromium (Debian package chromium)"),
    headless: true,
    env,
    args: ["--use-angle=swiftshader", "--enable-unsafe-swiftshader", "--disable-background-networking",
           "--disable-component-update", "--disable-sync", "--no-first-run", "--autoplay-policy=user-gesture-required",
           ...(root() ? ["--no-sandbox"] : [])],
  });
  const context = await browser.newContext({ viewport: { width, height }, deviceScaleFactor: 1, hasTouch: true });
  const page = await context.newPage();
  const cdp = await context.newCDPSession(page);
  const down = new Map();
  const points = () => [...down.entries()].map(([id, [x, y]]) => ({ x, y, id, radiusX: 4, radiusY: 4, force: 1 }));
  const evaluate = (fn, arg) => page.evaluate(fn, arg);
  return {
    engine: "chromium",
    version: browser.version(),
    touchKind: "touch: DevTools Input.dispatchTouchEvent",
    log: [],
    goto: (url) => page.goto(url),
    evaluate,
    waitFor: (fn, arg, ms = 60000, what) => poll(evaluate, fn, arg, ms, what),
    async touchStart(list) {
      for (const [x, y, id] of list) down.set(id, [x, y]);
      await cdp.send("Input.dispatchTouchEvent", { type: "touchStart", touchPoints: points() });
    },
    async touchEnd(ids) {
      for (const id of ids) down.delete(id);
      await cdp.send("Input.dispatchTouchEvent", { type: "touchEnd", touchPoints: points() });
    },
    click: (x, y) => page.mouse.click(x, y),
    screenshot: () => page.screenshot(),
    close: () => browser.close(),
  };
}

// --- Firefox --------------------------------------------------------------------------

async function firefox({ width, height, env }) {
  const puppeteer = (await import("puppeteer-core")).default;
  const browser = await puppeteer.launch({
    browser: "firefox",
    protocol: "webDriverBiDi",
    executablePath: need(onPath(["firefox-esr", "firefox"]), "Firefox (Debian package firefox-esr)"),
    headless: true,
    env,
    args: [`--width=${width}`, `--height=${height}`],
    extraPrefsFirefox: { "dom.w3c_touch_events.enabled": 1 },
  });
  const page = await browser.newPage();
  await page.setViewport({ width, height });
  const fingers = new Map();
  const evaluate = (fn, arg) => page.evaluate(fn, arg);
  return {
    engine: "firefox",
    version: await browser.version(),
    touchKind: "touch: WebDriver BiDi input.performActions, pointerType touch",
    goto: (url) => page.goto(url),
    evaluate,
    waitFor: (fn, arg, ms = 60000, what) => poll(evaluate, fn, arg, ms, what),
    async touchStart(list) {
      for (const [x, y, id] of list) fingers.set(id, await page.touchscreen.touchStart(x, y));
    },
    async touchEnd(ids) {
      for (const id of ids) {
        await fingers.get(id)?.end();
        fingers.delete(id);
      }
    },
    click: (x, y) => page.mouse.click(x, y),
    screenshot: async () => Buffer.from(await page.screenshot()),
    close: () => browser.close(),
  };
}

// --- WebKitGTK ------------------------------------------------------------------------

function miniBrowser() {
  for (const pkg of ["libwebkit2gtk-4.1-0", "libwebkitgtk-6.0-4"]) {
    try {
      const files = execFileSync("dpkg", ["-L", pkg], { encoding: "utf8" }).split("\n");
      const found = files.find((f) => f.endsWith("/MiniBrowser") && existsSync(f));
      if (found) return found;
    } catch {}
  }
  return null;
}

const freePort = () => new Promise((resolve, reject) => {
  const s = createServer();
  s.once("error", reject);
  s.listen(0, "127.0.0.1", () => {
    const { port } = s.address();
    s.close(() => resolve(port));
  });
});

// Touches made in the page: WebKitGTK's driver delivers touch actions as the mouse.
// Each finger is a Touch on the canvas; every event lists all fingers down and the
// ones that changed, as a touch screen's would.
function pageTouch({ type, list, ids }) {
  const canvas = document.getElementById("canvas");
  const down = (window.__fingers = window.__fingers || new Map());
  // WebKit has document.createTouch and refuses `new Touch`; others the other way round.
  const make = (id, x, y) => document.createTouch
    ? document.createTouch(window, canvas, id, x, y, x, y)
    : new Touch({ identifier: id, target: canvas, clientX: x, clientY: y, pageX: x, pageY: y, screenX: x, screenY: y });
  const listOf = (touches) => document.createTouchList ? document.createTouchList(...touches) : touches;
  let changed = [];
  if (type === "touchstart") {
    changed = list.map(([x, y, id]) => make(id, x, y));
    list.forEach(([x, y, id], i) => down.set(id, changed[i]));
  } else {
    changed = ids.map((id) => down.get(id)).filter(Boolean);
    ids.forEach((id) => down.delete(id));
  }
  const all = [...down.values()];
  canvas.dispatchEvent(new TouchEvent(type, {
    bubbles: true, cancelable: true, composed: true,
    touches: listOf(all), targetTouches: listOf(all), changedTouches: listOf(changed),
  }));
  return true;
}

async function webkit({ width, height, env }) {
  const { Builder, Capabilities } = await import("selenium-webdriver");
  const driverBinary = need(onPath(["WebKitWebDriver"]), "WebKitWebDriver (Debian package webkit2gtk-driver)");
  const binary = need(miniBrowser(), "WebKitGTK's MiniBrowser (Debian package libwebkit2gtk-4.1-0)");
  const port = await freePort();
  // The driver's output holds the browser's and its web process's too: its last lines go
  // with any error of the session, so that a page that crashed or hung says why.
  const server = spawn(driverBinary, [`--port=${port}`], { env, stdio: ["ignore", "pipe", "pipe"] });
  const output = [];
  let crashed = false;
  const keep = (chunk) => {
    crashed ||= chunk.toString().includes("WebProcess CRASHED");
    output.push(...chunk.toString().split("\n").filter(Boolean));
    output.splice(0, Math.max(0, output.length - 40));
  };
  server.stdout.on("data", keep);
  server.stderr.on("data", keep);
  const told = (e) => {
    if (output.length) e.message += `\nWebKitWebDriver's last output:\n  ${output.join("\n  ")}`;
    throw e;
  };
  await new Promise((resolve, reject) => {
    server.once("error", reject);
    setTimeout(resolve, 500);
  });
  const caps = new Capabilities({ browserName: "MiniBrowser",
                                  "webkitgtk:browserOptions": { binary, args: ["--automation"] } });
  let driver;
  for (let attempt = 0; !driver; ++attempt) {
    try {
      driver = await new Builder().usingServer(`http://127.0.0.1:${port}`).withCapabilities(caps).build();
    } catch (e) {
      if (attempt >= 20) throw e;
      await new Promise((r) => setTimeout(r, 250));
    }
  }
  // The window is taller than the page by MiniBrowser's toolbar: grow it until the
  // page has the size asked for.
  await driver.manage().window().setRect({ width, height: height + 38 });
  const evaluate = (fn, arg) => driver.executeScript(`return (${fn}).apply(null, arguments)`, arg).catch(told);
  const fitViewport = async () => {
    const [w, h] = await evaluate(() => [innerWidth, innerHeight]);
    if (w !== width || h !== height) {
      const rect = await driver.manage().window().getRect();
      await driver.manage().window().setRect({ width: rect.width + width - w, height: rect.height + height - h });
    }
  };
  return {
    engine: "webkit",
    version: (await driver.getCapabilities()).get("browserVersion"),
    touchKind: "touch events made in the page (the driver turns touch actions into the mouse)",
    async goto(url) {
      await driver.get(url);
      await fitViewport();
    },
    evaluate,
    waitFor: (fn, arg, ms = 60000, what) => poll(evaluate, fn, arg, ms, what),
    touchStart: (list) => evaluate(pageTouch, { type: "touchstart", list }),
    touchEnd: (ids) => evaluate(pageTouch, { type: "touchend", ids }),
    click: (x, y) => driver.actions().move({ x: Math.round(x), y: Math.round(y) }).press().release().perform().catch(told),
    screenshot: async () => Buffer.from(await driver.takeScreenshot().catch(told), "base64"),
    crashed: () => crashed,
    async close() {
      try {
        await driver.quit();
      } finally {
        server.kill("SIGTERM");
      }
    },
  };
}

export const engines = { chromium, firefox, webkit };

// Every session gets `tap`.
export async function openSession(name, options) {
  const s = await engines[name](options);
  s.tap = async (x, y, id = 1) => {
    await s.touchStart([[x, y, id]]);
    await s.touchEnd([id]);
  };
  return s;
}
