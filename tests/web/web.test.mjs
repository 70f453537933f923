// The web build in headless Chromium (Debian's package, WebGL 2 on SwiftShader), driven as
// a phone is: the page loads to its start overlay, a tap starts the audio and the intro, a
// tap on the arrow leads to the game scene, and fingers play keys (touch events sent over
// the DevTools protocol, each finger with its own id). It checks the engine's trace, the
// canvas's pixels and the samples that Web Audio played, waiting on events, never on
// fixed sleeps. Along the way it measures what the web build costs and how it feels:
// download sizes, start times, the frame rate and press-to-sound latency, written to
// build/web/web-report.json with screenshots at a phone's and a tablet's size.
//
//   node --test tests/web/   (after the `web` preset is built; scripts/test.sh web does both)
import { test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, readFileSync, statSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { serve } from "../../web/serve.mjs";
import { buildDir, device, kClip, kKeyY, kKeys, launch, open, openIn, sceneLoaded, shotDir, siteDir, tap, touch, waitFor } from "./browser.mjs";

const hz = (note) => 440 * 2 ** ((note - 69) / 12);

const report = { sizes: {}, times: {}, frameRate: {}, latency: {}, memory: {}, screenshots: {} };

// The wasm heap in megabytes: its memory only grows, so this is the most it has held.
const heapMb = (page) => page.evaluate(() => +((globalThis.HEAP8 || Module.HEAP8).length / 1048576).toFixed(1));
// A phone downloads the whole bundle before it plays.
const kMaxBundleBytes = 8e6;

// Counts what the program hands to the browser's decoders (window.handedToBrowser): the
// pictures it gives createImageBitmap, with its options (the test's own go without), and
// the clips it gives an offline context.
function countBrowserDecoders() {
  const handed = window.handedToBrowser = { pictures: 0, clips: 0 };
  const picture = window.createImageBitmap;
  window.createImageBitmap = function (source, options) {
    if (options && options.premultiplyAlpha === "none") handed.pictures++;
    return picture.apply(this, arguments);
  };
  const clip = OfflineAudioContext.prototype.decodeAudioData;
  OfflineAudioContext.prototype.decodeAudioData = function () {
    handed.clips++;
    return clip.apply(this, arguments);
  };
}

// Pixels of the page as shown, decoded by the browser: mean luma of a CSS-pixel rectangle.
async function lumaOf(page, png, rects) {
  return page.evaluate(async ({ data, rects }) => {
    const bytes = Uint8Array.from(atob(data), (c) => c.charCodeAt(0));
    const bitmap = await createImageBitmap(new Blob([bytes], { type: "image/png" }));
    const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
    const g = canvas.getContext("2d");
    g.drawImage(bitmap, 0, 0);
    return rects.map(([x0, y0, x1, y1]) => {
      const d = g.getImageData(x0, y0, x1 - x0, y1 - y0).data;
      let sum = 0;
      for (let i = 0; i < d.length; i += 4) sum += 0.299 * d[i] + 0.587 * d[i + 1] + 0.114 * d[i + 2];
      return sum / (d.length / 4);
    });
  }, { data: png.toString("base64"), rects });
}

// Waits until the audio has been silent for a while (the last voices have faded), so the
// next note's first samples stand out.
const waitForSilence = (page) =>
  waitFor(page, () => {
    const log = Module.tonvaleAudioStats.log;
    if (log.length < 40) return false;
    return log.slice(-40).every((e) => e[3] < 1e-4);
  });

// The `seconds` of output from the period mixed at `mixedAt` on: each note's fundamental
// in it far stronger than a semitone either side.
async function assertPitches(page, mixedAt, notes, seconds = 0.5) {
  const from = await waitFor(page, ([t, s]) => {
    const stats = Module.tonvaleAudioStats, log = stats.log;
    const i = log.findIndex((e) => e[0] >= t);
    return i >= 0 && log.length - i > (s * stats.rate) / stats.frames + 1 ? log[i][4] : false;
  }, [mixedAt, seconds]).then((h) => h.jsonValue());
  const semitone = 2 ** (1 / 12);
  const strengths = await page.evaluate(([fs, k, at, s]) => fs.map((f) => [Tonvale.tone(f, at, s), Tonvale.tone(f / k, at, s),
                                                                              Tonvale.tone(f * k, at, s)]),
                                        [notes.map(hz), semitone, from, seconds]);
  strengths.forEach(([at, below, above], i) => {
    (report.pitches = report.pitches || []).push({ note: notes[i], atFundamental: +at.toFixed(5),
                                                  semitoneBelow: +below.toFixed(5), semitoneAbove: +above.toFixed(5) });
    assert.ok(at > 4 * below && at > 4 * above, `note ${notes[i]}: ${at} against ${below} and ${above}`);
  });
}

// After a touch at `since` (performance.now()), the first audio period that sounds: when
// it was mixed and when it leaves the graph.
const firstSoundAfter = (page, since) =>
  waitFor(page, (t) => {
    const e = Module.tonvaleAudioStats.log.find((e) => e[0] >= t && e[3] > 0.01);
    return e ? { mixedAt: e[0], contextTime: e[1], playbackTime: e[2], peak: e[3] } : false;
  }, since).then((h) => h.jsonValue());

test("the web build plays in headless Chromium", { timeout: 10 * 60 * 1000 }, async (t) => {
  // The site's files by their plain names (web/site.mjs writes the table).
  const { files } = JSON.parse(readFileSync(siteDir + ".json", "utf8"));
  files["index.html"] = "index.html";
  for (const f of ["index.html", "tonvale.js", "tonvale.wasm", "tonvale.data", "tonvale-data.js"])
    assert.ok(statSync(join(siteDir, files[f])).size > 0, `build/web/site/${files[f]} is missing: build the web preset first`);
  const size = (f) => statSync(join(siteDir, files[f])).size;
  report.sizes.programBytes = ["index.html", "audio_start.js", "offline.js", "screen.js", "tonvale.js", "tonvale.wasm",
                               "tonvale-data.js"].reduce((sum, f) => sum + size(f), 0);
  report.sizes.bundleBytes = size("tonvale.data");
  assert.ok(report.sizes.bundleBytes <= kMaxBundleBytes, `the bundle is ${report.sizes.bundleBytes} bytes`);
  mkdirSync(shotDir, { recursive: true });

  const server = await serve(siteDir);
  const url = `http://127.0.0.1:${server.address().port}/`;
  // The page keeps what the audio played (the samples, a log of every period) only when
  // asked: the checks of pitches and press to sound read it.
  const withStats = url + "?audio-stats";
  const browser = await launch();
  t.after(async () => {
    await browser.close();
    server.close();
    writeFileSync(join(buildDir, "web-report.json"), JSON.stringify(report, null, 2) + "\n");
    console.log("web report:", JSON.stringify(report, null, 2));
  });

  const own = await browser.newContext(device({ width: 1600, height: 1000 }));
  await own.addInitScript(countBrowserDecoders);
  const { page, cdp, log } = await openIn(own, withStats);
  const W = 1600, H = 1000;
  const at = (x, y) => [(x / 1600) * W, (y / 1000) * H];
  const failure = () => "\npage console:\n" + log.slice(-30).join("\n");

  await t.test("the page loads to the start overlay", async () => {
    await waitFor(page, () => Tonvale.state !== "loading");
    const state = await page.evaluate(() => ({ state: Tonvale.state, error: Tonvale.error, times: Tonvale.times }));
    assert.equal(state.state, "ready", (state.error || "") + failure());
    assert.equal(await page.locator("#start .label").textContent(), "Tap to play");
    // The loading bar followed the bundle's download to its end.
    const download = await page.evaluate(() => Tonvale.download);
    assert.deepEqual(download, { loaded: report.sizes.bundleBytes, total: report.sizes.bundleBytes });
    report.times.navigationToOverlayMs = Math.round(state.times.overlay);
  });

  await t.test("a tap starts the audio and the intro", async () => {
    await tap(cdp, W / 2, H / 2);
    await sceneLoaded(page, "Intro Scene");
    await waitFor(page, () => Tonvale.frames >= 1);
    // Then a second and a half into the intro, when its white page has faded in.
    const introShot = waitFor(page, () => Tonvale.frames >= 90);
    const s = await page.evaluate(() => ({
      times: Tonvale.times, audio: Tonvale.audio().state, trace: Tonvale.trace,
      stats: { frames: Module.tonvaleAudioStats.frames, baseLatency: Module.tonvaleAudioStats.baseLatency },
    }));
    assert.ok(await page.locator("#start").isHidden());
    assert.equal(s.audio, "running");
    assert.ok(s.trace.some((e) => e.event === "voice_start" && e.clip === "Intro/Audio/IntroMusic"), failure());
    report.times.tapToFirstIntroFrameMs = Math.round(s.times.firstFrame - s.times.tap);
    report.latency.periodFrames = s.stats.frames;
    report.latency.baseLatencyMs = +(s.stats.baseLatency * 1000).toFixed(1);
    // The music is heard: Web Audio plays sounding periods, and they pass the meter.
    await waitFor(page, () => Module.tonvaleAudioStats.sounding >= 10);
    await waitFor(page, () => Tonvale.meterPeak() > 0.01);
    // The intro's red disc in the middle of a white page.
    await introShot;
    const [disc, corner] = await lumaOf(page, await page.screenshot(), [[790, 440, 810, 460], [20, 20, 60, 60]]);
    assert.ok(corner > 240 && disc < 150, `disc ${disc}, corner ${corner}`);
  });

  await t.test("the arrow leads to the game scene", async () => {
    // The arrow's middle on the 1400 x 1000 intro screen: (1270, 880).
    await tap(cdp, (1270 / 1400) * W, (880 / 1000) * H);
    await sceneLoaded(page, "Game Scene");
    // Every clip decoded, between frames, by the time the keys are played.
    await waitFor(page, () => Tonvale.decodeTotal > 0 && Tonvale.decoded === Tonvale.decodeTotal);
    // The opaque pictures and the clips went to the browser's decoders, off the page's
    // thread.
    const handed = await page.evaluate(() => window.handedToBrowser);
    assert.ok(handed.pictures > 0 && handed.clips > 0, JSON.stringify(handed));
    report.decoding = handed;
    const frames0 = await page.evaluate(() => Tonvale.frames);
    await waitFor(page, (f) => Tonvale.frames >= f + 5, frames0);
    // Frames per second of the game scene, over two seconds' worth of frames.
    const rate = await page.evaluate(
      () => new Promise((ok) => {
        const f0 = Tonvale.frames, t0 = performance.now();
        const check = () => (Tonvale.frames >= f0 + 120 ? ok({ frames: Tonvale.frames - f0, ms: performance.now() - t0 })
                                                           : requestAnimationFrame(check));
        requestAnimationFrame(check);
      }));
    report.frameRate.gameScene1600x1000 = +((rate.frames * 1000) / rate.ms).toFixed(1);
    // Everything decoded and the game's pictures up, on a surface at one pixel a point.
    report.memory.heapMbRatio1 = await heapMb(page);
    await waitForSilence(page);
  });

  const keyStrips = (xs) => xs.map((x) => { const [px] = at(x, 0); return [px - 30, at(0, 880)[1], px + 30, at(0, 960)[1]]; });

  await t.test("one finger plays a key: trace, pixels and sound", async () => {
    const rest = await page.screenshot();
    const xs = [kKeys.C3.x, kKeys.C3.x - 107, kKeys.C3.x + 107];
    const before = await page.evaluate(() => ({ time: performance.now(), voices: Tonvale.trace.length }));
    const [x, y] = at(kKeys.C3.x, kKeyY);
    await touch(cdp, "touchStart", [[x, y, 1]]);
    const start = await waitFor(page, (n) => Tonvale.trace.slice(n).find((e) => e.event === "voice_start"), before.voices)
      .then((h) => h.jsonValue());
    assert.equal(start.clip, kClip + kKeys.C3.note, failure());
    assert.equal(start.object, "Audio");
    const pressed = await page.screenshot();
    await touch(cdp, "touchEnd", []);

    // The keyboard: white keys bright in their lower part; the held C3 drawn from its
    // deepest picture, unlike its neighbours, which are as at rest.
    const [restKey, restLeft, restRight] = await lumaOf(page, rest, keyStrips(xs));
    const [downKey, downLeft, downRight] = await lumaOf(page, pressed, keyStrips(xs));
    assert.ok(restKey > 150 && restLeft > 150 && restRight > 150, `white keys at rest: ${restKey} ${restLeft} ${restRight}`);
    // The staff's 15 lines, one pixel high at this size, light on the dark leather: down a
    // column through the staff (from its top line at 152 to its bottom one at 360, with a
    // margin that stays below the leather's stitched seam at 136), the rows much lighter
    // than the ones around them.
    const rows = await lumaOf(page, rest, Array.from({ length: 230 }, (_, i) => [700, 145 + i, 720, 146 + i]));
    const lines = rows.filter((l, i) => i > 0 && i < rows.length - 1 && l > rows[i - 1] + 20 && l > rows[i + 1] + 20);
    assert.equal(lines.length, 15, `staff rows: ${rows.map((l) => Math.round(l)).join(" ")}`);
    assert.ok(Math.abs(downKey - restKey) > 3, `pressed ${downKey}, at rest ${restKey}`);
    assert.ok(Math.abs(downLeft - restLeft) < 1 && Math.abs(downRight - restRight) < 1, "the neighbours stayed");

    // Its sound: Web Audio plays sounding samples once the note has started.
    const sound = await firstSoundAfter(page, before.time);
    const touched = await page.evaluate((t) => Tonvale.touches.find((e) => e.time >= t), before.time);
    assert.ok(touched, "the page saw the touch");
    assert.ok(sound.peak > 0.01);
    await assertPitches(page, sound.mixedAt, [kKeys.C3.note]);
    // Press to sound: the touch until the period holding the note's first samples was
    // mixed (the frame that strikes and the wait for the audio callback), then how far
    // ahead that period plays (the script processor's buffering), then the context's
    // own latency to the output.
    const toMix = sound.mixedAt - touched.time;
    const buffered = (sound.playbackTime - sound.contextTime) * 1000;
    report.latency.touchToMixMs = +toMix.toFixed(1);
    report.latency.framesTouchToStrike = start.frame - (await page.evaluate((t) => {
      // The frame the engine was at when the touch came: the trace's frame numbers count
      // from the start of the run, the page's from its first frame, one behind.
      return Tonvale.touches.find((e) => e.time >= t).frames - 1;
    }, before.time));
    report.latency.bufferedMs = +buffered.toFixed(1);
    report.latency.pressToSoundMs = +(toMix + buffered + report.latency.baseLatencyMs).toFixed(1);
    writeFileSync(join(shotDir, "game-1600x1000-pressed.png"), pressed);
    await page.screenshot({ path: join(shotDir, "game-1600x1000-played.png") });
  });

  await t.test("a three-finger chord sounds three notes", async () => {
    await waitForSilence(page);
    const before = await page.evaluate(() => ({ time: performance.now(), lines: Tonvale.trace.length }));
    const fingers = [kKeys.C3, kKeys.E3, kKeys.G3].map((k, i) => [...at(k.x, kKeyY), i + 1]);
    const frame = await page.evaluate(() => Tonvale.frames);
    await touch(cdp, "touchStart", fingers);
    // Keys strike within two frames of going down; half a second's frames is ample.
    await waitFor(page, (f) => Tonvale.frames >= f + 30, frame);
    await touch(cdp, "touchEnd", []);
    const starts = await page.evaluate((n) => Tonvale.trace.slice(n).filter((e) => e.event === "voice_start"), before.lines);
    assert.deepEqual(starts.map((e) => e.clip).sort(), [kKeys.C3, kKeys.E3, kKeys.G3].map((k) => kClip + k.note).sort());
    const sound = await firstSoundAfter(page, before.time);
    assert.ok(sound.peak > 0.01);
    await assertPitches(page, sound.mixedAt, [kKeys.C3.note, kKeys.E3.note, kKeys.G3.note]);
  });

  await t.test("leaving the page lets every finger go and suspends the audio; coming back resumes it", async () => {
    const xs = [kKeys.C3.x, kKeys.E3.x];
    // The chord's keys have risen back (one unit of travel a pass).
    await waitFor(page, (f) => Tonvale.frames >= f + 10, await page.evaluate(() => Tonvale.frames));
    const rest = await lumaOf(page, await page.screenshot(), keyStrips(xs));
    const before = await page.evaluate(() => Tonvale.trace.length);
    await touch(cdp, "touchStart", xs.map((x, i) => [...at(x, kKeyY), i + 1]));
    await waitFor(page, (n) => Tonvale.trace.slice(n).filter((e) => e.event === "voice_start").length >= 2, before);
    const held = await lumaOf(page, await page.screenshot(), keyStrips(xs));
    // The window loses the focus with both fingers still down.
    await page.evaluate(() => window.dispatchEvent(new FocusEvent("blur")));
    await waitFor(page, () => Tonvale.audio().state === "suspended");
    let frame = await page.evaluate(() => Tonvale.frames);
    await waitFor(page, (f) => Tonvale.frames >= f + 10, frame);
    const away = await lumaOf(page, await page.screenshot(), keyStrips(xs));
    for (let i = 0; i < xs.length; ++i) {
      assert.ok(Math.abs(held[i] - rest[i]) > 3, `key ${i} was down`);
      assert.ok(Math.abs(away[i] - rest[i]) < 1, `key ${i} came up: ${away[i]}, at rest ${rest[i]}`);
    }
    await page.evaluate(() => window.dispatchEvent(new FocusEvent("focus")));
    await waitFor(page, () => Tonvale.audio().state === "running");
    // The fingers that were let go lift without a sound; the next touch plays again.
    await touch(cdp, "touchEnd", []);
    frame = await page.evaluate(() => Tonvale.frames);
    await waitFor(page, (f) => Tonvale.frames >= f + 10, frame);
    const after = await page.evaluate(() => Tonvale.trace.length);
    await tap(cdp, ...at(kKeys.G3.x, kKeyY));
    const start = await waitFor(page, (n) => Tonvale.trace.slice(n).find((e) => e.event === "voice_start"), after)
      .then((h) => h.jsonValue());
    assert.equal(start.clip, kClip + kKeys.G3.note);
  });

  await t.test("the page takes the keys it plays, and leaves F11, the browser's full screen, to the browser", async () => {
    const taken = await page.evaluate(() => ["KeyZ", "Escape", "F11"].map((code) => {
      // A release: nothing is held, so nothing sounds.
      const e = new KeyboardEvent("keyup", { code, cancelable: true });
      window.dispatchEvent(e);
      return e.defaultPrevented;
    }));
    assert.deepEqual(taken, [true, true, false]);
  });

  await t.test("on a display faster than 60 Hz the engine still runs 60 frames a second", async () => {
    const fast = await launch(true);
    try {
      const { page: p, cdp: c } = await open(fast, url, { width: 800, height: 500 });
      await waitFor(p, () => Tonvale.state === "ready");
      await tap(c, 400, 250);
      await waitFor(p, () => Tonvale.frames >= 10);
      const r = await p.evaluate(() => new Promise((ok) => {
        let refreshes = 0;
        const f0 = Tonvale.frames, t0 = performance.now();
        const tick = () => {
          ++refreshes;
          const ms = performance.now() - t0;
          if (ms < 2000) requestAnimationFrame(tick);
          else ok({ refreshes, frames: Tonvale.frames - f0, ms });
        };
        requestAnimationFrame(tick);
      }));
      report.frameRate.unpacedRefreshesPerSecond = +((r.refreshes * 1000) / r.ms).toFixed(1);
      report.frameRate.unpacedFramesPerSecond = +((r.frames * 1000) / r.ms).toFixed(1);
      // Frames keep to a beat of 60 a second: none comes more than a quarter of a 60th
      // early, and a late one may catch up once before the beat restarts; so at most one
      // frame a 60th, plus the first and one caught up (and one more for the window's
      // edges).
      assert.ok(r.frames <= Math.ceil((r.ms * 60) / 1000) + 3, `${r.frames} frames in ${r.ms} ms`);
      if (r.refreshes * 1000 / r.ms > 80) assert.ok(r.frames < r.refreshes * 0.8, "refreshes were skipped");
      // Not asked for them, the page keeps no audio statistics, and the intro's music
      // still leaves the graph.
      await waitFor(p, () => Tonvale.meterPeak() > 0.01);
      assert.equal(await p.evaluate(() => typeof Module.tonvaleAudioStats), "undefined");
    } finally {
      await fast.close();
    }
  });

  await t.test("a browser without WebGL 2 or Web Audio says so on the page", async () => {
    const plain = await launch(false, ["--disable-webgl2"]);
    try {
      const { page: p, context: c } = await open(plain, url, { width: 800, height: 500 });
      await waitFor(p, () => Tonvale.state === "failed");
      assert.match(await p.locator("#message").textContent(), /needs WebGL 2/);
      assert.ok(await p.locator("#message").isVisible());
      assert.ok(await p.locator("#start").isHidden());
      await c.close();
    } finally {
      await plain.close();
    }
    const context = await browser.newContext({ viewport: { width: 800, height: 500 } });
    await context.addInitScript(() => {
      delete window.AudioContext;
      delete window.webkitAudioContext;
    });
    const p = await context.newPage();
    await p.goto(url);
    await waitFor(p, () => Tonvale.state === "failed");
    assert.match(await p.locator("#message").textContent(), /needs Web Audio/);
    await context.close();
  });

  // How the page looks on a phone and a tablet (and a phone held upright).
  for (const device of [
    { name: "phone-844x390@3", width: 844, height: 390, scale: 3 },
    { name: "tablet-1180x820@2", width: 1180, height: 820, scale: 2 },
    { name: "phone-portrait-390x844@3", width: 390, height: 844, scale: 3, portrait: true },
  ]) {
    await t.test(`screenshots at ${device.name}`, async () => {
      const { page: p, cdp: c, context: own } = await open(browser, url, {
        width: device.width, height: device.height, scale: device.scale, mobile: true,
      });
      await waitFor(p, () => Tonvale.state === "ready");
      const canvasSize = await p.evaluate(() => [innerWidth, innerHeight, devicePixelRatio]);
      if (device.portrait) {
        assert.ok(await p.locator("#turn").isVisible(), "the hint to turn the device shows");
        await p.screenshot({ path: join(shotDir, `${device.name}.png`) });
        report.screenshots[device.name] = `${device.name}.png`;
        await own.close();
        return;
      }
      await tap(c, device.width / 2, device.height / 2);
      // Two seconds in: the intro has faded in.
      await waitFor(p, () => Tonvale.frames >= 120);
      await p.screenshot({ path: join(shotDir, `${device.name}-intro.png`) });
      await tap(c, (1270 / 1400) * device.width, (880 / 1000) * device.height);
      await sceneLoaded(p, "Game Scene");
      await waitFor(p, (f) => Tonvale.frames >= f, (await p.evaluate(() => Tonvale.frames)) + 10);
      await waitFor(p, () => Tonvale.decodeTotal > 0 && Tonvale.decoded === Tonvale.decodeTotal);
      report.memory[`heapMb-${device.name}`] = await heapMb(p);
      // The drawing buffer is the CSS size times the pixel ratio.
      const buffer = await p.evaluate(() => [document.getElementById("canvas").width, document.getElementById("canvas").height]);
      assert.deepEqual(buffer, [Math.round(canvasSize[0] * canvasSize[2]), Math.round(canvasSize[1] * canvasSize[2])]);
      await p.screenshot({ path: join(shotDir, `${device.name}-game.png`) });
      report.screenshots[device.name] = [`${device.name}-intro.png`, `${device.name}-game.png`];
      await own.close();
    });
  }
});
