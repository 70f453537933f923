// The web build in headless Chromium (Debian's package, WebGL 2 on SwiftShader), driven as
// a phone is: the page loads to its start overlay, a tap starts the audio and the intro, a
// tap on the arrow leads to the game scene, and fingers play keys (touch events sent over
// the DevTools protocol, each finger with its own id). It checks the engine's trace, the
// canvas's pixels and the sound that leaves the page's audio graph (a recorder at its end,
// support/recorder.mjs), waiting on events, never on fixed sleeps. The playing runs twice: on
// the audio worklet's path (the mixer on the audio thread) and on the script processor's
// (the mixer on the main thread, the fallback, forced with "?audio=script").
//
// Along the way it measures what the web build costs and how it feels: download sizes,
// start times, the frame rate, press to sound over a tune of 36 notes (from each touch's
// own event time to its note's first sample leaving the graph, and to the output), the
// quanta that dropped out, and what a 100 ms busy main thread does to a held chord. It
// prints them and writes them to build/web/web-report.json, with screenshots at a phone's
// and a tablet's size. They are measurements, not timed checks.
//
//   node --test tests/web/   (after the `web` preset is built; scripts/test.sh web does both)
//   TONVALE_WEB_QUERY="audio-latency=balanced&audio-post=each" measures other settings;
//   TONVALE_WEB_PATHS=worklet (or script) plays on one path only.
import { test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, readFileSync, statSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { serve } from "../../web/serve.mjs";
import { buildDir, device, kClip, kKeyY, kKeys, launch, openIn, sceneLoaded, shotDir, siteDir, tap, touch, waitFor } from "./browser.mjs";
import { fetchSound, installRecorder } from "./support/recorder.mjs";
import { deepestDrop, droppedQuanta, figures, levels, locate, longestRun, tone } from "./support/sound.mjs";

const kRate = 48000;

// The two ways the sound leaves the page.
const extraQuery = process.env.TONVALE_WEB_QUERY || "";
const kPaths = [
  { name: "worklet", stats: "worklet", query: extraQuery ? "?" + extraQuery : "" },
  { name: "script processor", stats: "script", query: "?audio=script" + (extraQuery ? "&" + extraQuery : "") },
];

// Keys of the game scene by their place on the 1600 x 1000 virtual screen, at rest zoom
// (browser.mjs has three white ones): y 600 is the black keys' band.
const hz = (note) => 440 * 2 ** ((note - 69) / 12);
const kBlackY = 600;
// Every key on screen at rest zoom: the white keys from C3 to A4 and the black ones
// between them (octave slot 1 starts at x 220, slot 2 at 970; 750 units an octave).
const kWhiteKeys = [0, 2, 4, 5, 7, 9, 11].map((n, i) => ({ x: 220 + (750 * (i + 0.5)) / 7, y: kKeyY, note: 48 + n }))
  .concat([0, 2, 4, 5, 7, 9].map((n, i) => ({ x: 970 + (750 * (i + 0.5)) / 7, y: kKeyY, note: 60 + n })));
const kBlackKeys = [[0.1251, 1], [0.2981, 3], [0.5527, 6], [0.7118, 8], [0.8717, 10]]
  .flatMap(([s, n]) => [{ x: 220 + 750 * s, y: kBlackY, note: 48 + n }, { x: 970 + 750 * s, y: kBlackY, note: 60 + n }])
  .filter((k) => k.x < 1580);

const report = { sizes: {}, times: {}, frameRate: {}, paths: {}, memory: {}, screenshots: {} };

// The main module's wasm heap in megabytes: its memory only grows, so this is the most it
// has held.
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

// A page of the build in a context of its own size, with the test's recorder at the end
// of its audio graph, and each touch's own event time kept for the press-to-sound
// measurement; `before`: more scripts to run before the page's own.
async function open(browser, url, size, before = []) {
  const context = await browser.newContext(device(size));
  await context.addInitScript(installRecorder);
  await context.addInitScript(() => {
    window.TonvaleTouches = [];
    window.addEventListener("touchstart", (e) => TonvaleTouches.push({ stamp: e.timeStamp, now: performance.now() }),
                            { capture: true, passive: true });
  });
  for (const script of before) await context.addInitScript(script);
  return openIn(context, url);
}

const pause = (ms) => new Promise((ok) => setTimeout(ok, ms));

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

// Waits until the sound leaving the graph has been silent for a while (the last voices
// have faded), so that the next note's first samples stand out.
const waitForSilence = (page) => waitFor(page, () => window.__recorder.quiet(0.2));

// After page time `since`, the first quantum that sounds as it leaves the graph.
const firstSoundAfter = (page, since) =>
  waitFor(page, (t) => window.__recorder.firstLouder(t, 0.01), since).then((h) => h.jsonValue());

// The half second of sound from a touch at page time `since` on, from its first sound:
// each note's fundamental in it, on both channels, far stronger than a semitone either
// side. On the worklet's path, in what left the graph. On the script processor's, in what
// its callback mixed, as these checks have always read it there: what left the graph
// there holds its dropouts (blocks played again, silence), which ring at pitches of their
// own; they are counted apart.
async function assertPitches(page, since, notes, path, seconds = 0.5) {
  let sound;
  if (report.paths[path].source === "mixed") {
    sound = await waitFor(page, ([t, n]) => {
      const periods = Module.tonvaleAudioProbe.mixed.filter((m) => m.at >= t);
      const left = periods.flatMap((m) => Array.from(m.left)), right = periods.flatMap((m) => Array.from(m.right));
      const first = left.findIndex((v, i) => Math.abs(v) > 0.01 || Math.abs(right[i]) > 0.01);
      return first >= 0 && left.length >= first + n ? { left: left.slice(first, first + n), right: right.slice(first, first + n) } : false;
    }, [since, seconds * kRate]).then((h) => h.jsonValue());
    sound = { left: Float32Array.from(sound.left), right: Float32Array.from(sound.right) };
  } else {
    const first = await firstSoundAfter(page, since);
    await waitFor(page, (end) => window.__recorder.end() >= end, first.frame + seconds * kRate);
    sound = await fetchSound(page, first.frame, seconds * kRate);
  }
  const semitone = 2 ** (1 / 12);
  for (const note of notes)
    for (const [channel, x] of [["left", sound.left], ["right", sound.right]]) {
      const f = hz(note);
      const [at, below, above] = [f, f / semitone, f * semitone].map((h) => tone(x, h, kRate));
      if (channel === "left")
        ((report.paths[path].pitches ||= [])).push({ note, atFundamental: +at.toFixed(5), semitoneBelow: +below.toFixed(5),
                                                     semitoneAbove: +above.toFixed(5) });
      assert.ok(at > 4 * below && at > 4 * above, `note ${note}, ${channel}: ${at} against ${below} and ${above}`);
    }
}

// The first 20 ms of a key's clip, as the mixer plays it at volume 1 (left channel):
// decoded from the page's bundle by the browser, as the engine's web decoder does, and
// made 16-bit.
async function clipStart(page, note) {
  const b64 = await page.evaluate(async (path) => {
    const bytes = FS.readFile(path);
    const buffer = await new OfflineAudioContext(2, 1, 48000).decodeAudioData(bytes.slice().buffer);
    const left = buffer.getChannelData(0).slice(0, 960).map((v) => Math.max(-32768, Math.min(32767, Math.round(v * 32768))) / 32768);
    const u8 = new Uint8Array(left.buffer);
    let text = "";
    for (let i = 0; i < u8.length; ++i) text += String.fromCharCode(u8[i]);
    return btoa(text);
  }, `/assets/${kClip}${note}.ogg`);
  return new Float32Array(new Uint8Array(Buffer.from(b64, "base64")).buffer);
}

// A deterministic stream of numbers in [0, 1).
function numbers(seed) {
  let x = seed >>> 0;
  return () => ((x = (x * 1664525 + 1013904223) >>> 0) / 2 ** 32);
}

test("the web build plays in headless Chromium", { timeout: 15 * 60 * 1000 }, async (t) => {
  // The site's files by their plain names (web/site.mjs writes the table).
  const { files } = JSON.parse(readFileSync(siteDir + ".json", "utf8"));
  files["index.html"] = "index.html";
  const program = ["index.html", "audio_loader.js", "audio_start.js", "offline.js", "screen.js", "tonvale.js", "tonvale.wasm",
                   "tonvale-data.js", "tonvale-mixer-worklet.js", "tonvale-mixer.wasm"];
  for (const f of [...program, "tonvale.data"])
    assert.ok(statSync(join(siteDir, files[f])).size > 0, `build/web/site/${files[f]} is missing: build the web preset first`);
  const size = (f) => statSync(join(siteDir, files[f])).size;
  report.sizes.programBytes = program.reduce((sum, f) => sum + size(f), 0);
  report.sizes.mixerModuleBytes = size("tonvale-mixer.wasm");
  report.sizes.bundleBytes = size("tonvale.data");
  assert.ok(report.sizes.bundleBytes <= kMaxBundleBytes, `the bundle is ${report.sizes.bundleBytes} bytes`);
  mkdirSync(shotDir, { recursive: true });

  // A plain static host: no cross-origin isolation, so no SharedArrayBuffer; the worklet
  // needs none.
  const server = await serve(siteDir);
  const url = `http://127.0.0.1:${server.address().port}/`;
  const browser = await launch();
  t.after(async () => {
    await browser.close();
    server.close();
    writeFileSync(join(buildDir, "web-report.json"), JSON.stringify(report, null, 2) + "\n");
    console.log("web report:", JSON.stringify(report, null, 2));
  });

  const W = 1600, H = 1000;
  const at = (x, y) => [(x / 1600) * W, (y / 1000) * H];
  const keyStrips = (xs) => xs.map((x) => { const [px] = at(x, 0); return [px - 30, at(0, 880)[1], px + 30, at(0, 960)[1]]; });

  for (const path of kPaths.filter((p) => !process.env.TONVALE_WEB_PATHS || process.env.TONVALE_WEB_PATHS.includes(p.stats))) {
    await t.test(`on the ${path.name}'s path`, async (t) => {
      const r = (report.paths[path.name] = { latency: {}, source: path.stats === "script" ? "mixed" : "graph" });
      const { page, cdp, log, context } = await open(browser, url + path.query, { width: W, height: H }, [countBrowserDecoders]);
      t.after(() => context.close());
      const failure = () => "\npage console:\n" + log.slice(-30).join("\n");

      await t.test("the page loads to the start overlay", async () => {
        await waitFor(page, () => Tonvale.state !== "loading");
        const state = await page.evaluate(() => ({ state: Tonvale.state, error: Tonvale.error, times: Tonvale.times }));
        assert.equal(state.state, "ready", (state.error || "") + failure());
        assert.equal(await page.locator("#start .label").textContent(), "Tap to play");
        // The loading bar followed the bundle's download to its end.
        const download = await page.evaluate(() => Tonvale.download);
        assert.deepEqual(download, { loaded: report.sizes.bundleBytes, total: report.sizes.bundleBytes });
        r.navigationToOverlayMs = Math.round(state.times.overlay);
        // The positions the players read and the worklet's own figures, kept from the start.
        await page.evaluate(() => { Module.tonvaleAudioProbe = []; });
      });

      await t.test("a tap starts the audio and the intro", async () => {
        await tap(cdp, W / 2, H / 2);
        await sceneLoaded(page, "Intro Scene");
        await waitFor(page, () => Tonvale.frames >= 1 && Module.tonvaleMeter);
        // Exact samples from here on, at the graph's end.
        await page.evaluate(() => window.__recorder.capture());
        // Then a second and a half into the intro, when its white page has faded in.
        const introShot = waitFor(page, () => Tonvale.frames >= 90);
        const s = await page.evaluate(() => ({
          times: Tonvale.times, audio: Tonvale.audio().state, trace: Tonvale.trace, stats: Module.tonvaleAudioStats,
          worklet: TonvaleAudio.moduleBytes, hint: String(TonvaleAudio.latencyHint), posting: TonvaleAudio.posting,
          isolated: self.crossOriginIsolated === true, why: TonvaleAudio.error,
        }));
        assert.ok(await page.locator("#start").isHidden());
        assert.equal(s.audio, "running");
        assert.equal(s.stats.path, path.stats, `the sound's path (${s.why})` + failure());
        // Served as any static host serves it: not isolated, and the worklet plays anyway.
        assert.equal(s.isolated, false);
        r.crossOriginIsolated = s.isolated;
        if (path.stats === "script") r.whyNoWorklet = s.why;
        assert.ok(s.trace.some((e) => e.event === "voice_start" && e.clip === "Intro/Audio/IntroMusic"), failure());
        r.tapToFirstIntroFrameMs = Math.round(s.times.firstFrame - s.times.tap);
        Object.assign(r.latency, { latencyHint: s.hint, baseLatencyMs: +(s.stats.baseLatency * 1000).toFixed(1),
                                   outputLatencyMs: +(s.stats.outputLatency * 1000).toFixed(1) });
        if (s.stats.frames) r.latency.scriptProcessorPeriodFrames = s.stats.frames;
        if (path.stats === "worklet") r.posting = s.posting;
        // The music is heard: it leaves the graph, and passes the meter.
        await waitFor(page, () => window.__recorder.firstLouder(0, 1e-3));
        await waitFor(page, () => Tonvale.meterPeak() > 0.01);
        // The intro's red disc in the middle of a white page.
        // A busy machine may show a frame or two behind what the engine has drawn (a frame
        // that is due runs at the next press or refresh), so the picture is read again for
        // a while.
        await introShot;
        let disc = 0, corner = 0;
        for (let i = 0; i < 20 && !(corner > 240 && disc < 150); ++i) {
          if (i) await pause(100);
          [disc, corner] = await lumaOf(page, await page.screenshot(), [[790, 440, 810, 460], [20, 20, 60, 60]]);
        }
        assert.ok(corner > 240 && disc < 150, `disc ${disc}, corner ${corner}`);
        // And it pulses with the music, the spectrum reaching the intro on this path too:
        // the disc's width across its middle row changes from shot to shot.
        const widths = [];
        for (let i = 0; i < 8; ++i) {
          const row = await lumaOf(page, await page.screenshot(), Array.from({ length: 100 }, (_, k) => [600 + 4 * k, 499, 604 + 4 * k, 501]));
          widths.push(4 * row.filter((l) => l < 150).length);
        }
        r.introDiscWidthsPx = widths;
        assert.ok(Math.max(...widths) - Math.min(...widths) >= 8, `the disc's width: ${widths.join(" ")}`);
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
        r.decoding = handed;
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
        r.frameRateGameScene1600x1000 = +((rate.frames * 1000) / rate.ms).toFixed(1);
        // Each clip went to the worklet once, moved, not copied: the 60 keys and the music.
        if (path.stats === "worklet") {
          await waitFor(page, () => Module.tonvaleAudioStats.clipsSent >= 61);
          await pause(100);
          const stats = await page.evaluate(() => Module.tonvaleAudioStats);
          assert.equal(stats.clipsSent, 61);
          assert.equal(stats.clipsCopied, 0);
          r.clipsToWorklet = { clips: stats.clipsSent, bytes: stats.clipBytesSent };
        }
        // Everything decoded and the game's pictures up, on a surface at one pixel a point:
        // the main module's heap (on the worklet's path the clips have left it).
        report.memory[`heapMbRatio1-${path.stats}`] = await heapMb(page);
        await waitForSilence(page);
      });

      await t.test("one finger plays a key: trace, pixels and sound", async () => {
        const rest = await page.screenshot();
        const xs = [kKeys.C3.x, kKeys.C3.x - 107, kKeys.C3.x + 107];
        const before = await page.evaluate(() => ({ time: performance.now(), voices: Tonvale.trace.length, frame: Tonvale.frames }));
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

        // Its sound leaves the graph at the key's pitch.
        const sound = await firstSoundAfter(page, before.time);
        assert.ok(sound, "the note sounded");
        await assertPitches(page, before.time, [kKeys.C3.note], path.name);

        // What the voice pool read of this voice's play position, frame by frame from the
        // frame that started it: the front's answers on the worklet's path.
        if (path.stats === "worklet") {
          await waitFor(page, (f) => Tonvale.frames >= f + 14, start.frame);
          const seen = await page.evaluate((f0) => {
            const probe = Module.tonvaleAudioProbe.filter((e) => e[0] >= f0);
            if (!probe.length) return null;
            const [, slot, gen] = probe[0];
            const byFrame = new Map();
            for (const [f, s, g, p] of probe) if (s === slot && g === gen && !byFrame.has(f)) byFrame.set(f, p);
            return [...byFrame.entries()].slice(0, 12);
          }, before.frame);
          assert.ok(seen && seen.length >= 10, "the pool read the voice's position every frame");
          assert.ok(seen.every(([, p], i) => i === 0 || p >= seen[i - 1][1]), `positions only move on: ${JSON.stringify(seen)}`);
          assert.ok(seen[seen.length - 1][1] > 0, "and the voice plays");
          r.positionsSeenByFrame = seen.map(([f, p]) => [f - seen[0][0], p]);
        }
        writeFileSync(join(shotDir, `game-1600x1000-pressed-${path.stats}.png`), pressed);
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
        assert.ok(sound, "the chord sounded");
        await assertPitches(page, before.time, [kKeys.C3.note, kKeys.E3.note, kKeys.G3.note], path.name);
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
        const after = await page.evaluate(() => ({ lines: Tonvale.trace.length, time: performance.now() }));
        await tap(cdp, ...at(kKeys.G3.x, kKeyY));
        const start = await waitFor(page, (n) => Tonvale.trace.slice(n).find((e) => e.event === "voice_start"), after.lines)
          .then((h) => h.jsonValue());
        assert.equal(start.clip, kClip + kKeys.G3.note);
        assert.ok(await firstSoundAfter(page, after.time), "and it sounds");
      });

      await t.test("press to sound over a tune of 36 notes", async () => {
        await waitForSilence(page);
        // White and black keys in turn, touched 230 to 390 ms apart at moments that fall
        // anywhere in a frame, each held 60 to 130 ms.
        const next = numbers(19);
        const tune = Array.from({ length: 36 }, (_, i) => {
          const keys = i % 3 === 2 ? kBlackKeys : kWhiteKeys;
          return keys[Math.floor(next() * keys.length)];
        });
        // When each frame began and ended, and each display refresh.
        const since = await page.evaluate(() => {
          const frames = (Tonvale.frameLog = []), refreshes = (Tonvale.refreshLog = []);
          const told = Module.tonvaleFrame;
          Module.tonvaleFrame = (n, ms) => {
            frames.push([n, performance.now() - ms]);
            told(n, ms);
          };
          // By the refresh's own time, which every animation frame callback of it shares.
          const refresh = (time) => {
            refreshes.push(time);
            if (Tonvale.refreshLog === refreshes) requestAnimationFrame(refresh);
          };
          requestAnimationFrame(refresh);
          return performance.now();
        });
        for (const key of tune) {
          await pause(230 + next() * 160);
          await touch(cdp, "touchStart", [[...at(key.x, key.y), 1]]);
          await pause(60 + next() * 70);
          await touch(cdp, "touchEnd", []);
        }
        const touches = await page.evaluate((t0) => TonvaleTouches.filter((e) => e.now >= t0), since);
        assert.equal(touches.length, tune.length);
        // The browser hands a touch to the page just after a refresh: the frame that strikes
        // its key runs then, not at the next refresh.
        const struck = await page.evaluate(([t0, ts]) => {
          const starts = Tonvale.trace.filter((e) => e.event === "voice_start" && e.time >= t0);
          const out = ts.map((touched, i) => {
            const frame = Tonvale.frameLog.find((f) => f[0] === starts[i].frame + 1);
            const refresh = Tonvale.refreshLog.find((r) => r > touched.now);
            return frame && refresh ? [frame[1] - touched.now, refresh - touched.now] : null;
          });
          Tonvale.refreshLog = null;
          return { out, voices: starts.length };
        }, [since, touches]);
        assert.equal(struck.voices, tune.length, "one voice a touch");
        assert.ok(struck.out.every((e) => e && e[0] >= 0 && e[0] < e[1]),
                  `touch to the frame that struck and to the next refresh, ms: ${JSON.stringify(struck.out)}`);
        r.latency.listenerToStrikingFrameMs = figures(struck.out.map((e) => e[0]));
        await waitFor(page, (end) => window.__recorder.frameAt(end) >= 0, touches[touches.length - 1].now + 400);

        const clips = new Map();
        for (const key of tune) if (!clips.has(key.note)) clips.set(key.note, await clipStart(page, key.note));
        const stamps = await page.evaluate(() => window.__recorder.stamps);
        // Where context frame `frame` leaves the output on the page's clock: by the output
        // timestamp taken nearest to it.
        const outputMs = (frame) => {
          let best = stamps[0];
          for (const s of stamps) if (Math.abs(s[0] * kRate - frame) < Math.abs(best[0] * kRate - frame)) best = s;
          return best[1] + (frame / kRate - best[0]) * 1000;
        };
        const rendered = [], output = [], likeness = [], onsets = [];
        for (let i = 0; i < tune.length; ++i) {
          // From the quantum that left the graph as the touch came to the one that left
          // as the next touch came (or a quarter of a second).
          const [from, to] = await page.evaluate(([a, b]) => [window.__recorder.frameAt(a), window.__recorder.frameAt(b)],
                                                 [touches[i].stamp, i + 1 < tune.length ? touches[i + 1].stamp : touches[i].stamp + 250]);
          assert.ok(from >= 0 && to > from, `touch ${i}: recorded`);
          const sound = await fetchSound(page, from, Math.min(to - from, 0.25 * kRate) + 960);
          const found = locate(sound.left, clips.get(tune[i].note), 0);
          assert.ok(found && found.likeness > 0.3, `touch ${i} (note ${tune[i].note}): its clip in the sound ${JSON.stringify(found)}`);
          const frame = sound.from + found.at;
          const quantum = sound.quanta.find(([f]) => f <= frame && frame < f + 128);
          // The audio thread's clock is whole milliseconds: the middle of its millisecond.
          rendered.push(quantum[1] + 0.5 - touches[i].stamp);
          output.push(outputMs(frame) - touches[i].stamp);
          likeness.push(found.likeness);
          onsets.push(frame);
        }
        // No note leaves before its touch (the audio thread's clock is whole milliseconds and
        // may lag the page's by one: a millisecond and a half either way).
        assert.ok(rendered.every((ms) => ms > -1.5), `every note left after its touch: ${rendered.map((v) => v.toFixed(1))}`);
        // Dropouts, from the first note to just after the last, while the tune's notes (each
        // fading for about three seconds) always sound: quanta of exact silence, or played
        // again.
        const whole = await fetchSound(page, onsets[0], onsets[onsets.length - 1] - onsets[0] + 0.3 * kRate);
        const dropped = droppedQuanta(whole.left, whole.right, whole.from);
        // Either mixer starts a voice at the first frame of a block it mixes, and blocks
        // leave the graph in whole quanta: each note found begins on a quantum's first
        // frame, give or take a few samples (its first ones are faded in), never a period
        // of the note away. That holds for the notes found clearly (a likeness of 0.8 or
        // more), which are most of them; under the older notes still sounding (the script
        // processor's stale blocks among them) the best fit of a few can slip by part of
        // a period. A note whose first 20 ms hold a dropout is not where the graph played it.
        const unblurred = onsets.map((f, i) => ({ i, note: tune[i].note, off: ((f + 64) % 128) - 64, likeness: +likeness[i].toFixed(3) }))
          .filter((e) => !dropped.some((q) => q + 128 > onsets[e.i] - 128 && q < onsets[e.i] + 960));
        const clear = unblurred.filter((e) => e.likeness >= 0.8);
        assert.ok(clear.length >= 0.75 * unblurred.length, `notes found clearly: ${JSON.stringify(unblurred)}`);
        assert.ok(clear.every((e) => Math.abs(e.off) <= 16), `onsets against the quanta: ${JSON.stringify(clear.filter((e) => Math.abs(e.off) > 16))}`);
        r.latency.notesBlurredByDropouts = onsets.length - unblurred.length;
        r.latency.notesFoundLoosely = unblurred.length - clear.length;
        Object.assign(r.latency, {
          notes: tune.length, whiteNotes: tune.filter((k) => k.y === kKeyY).length,
          touchToListenerMs: figures(touches.map((e) => e.now - e.stamp)),
          touchToRenderedMs: figures(rendered), touchToOutputMs: figures(output),
          // The page's own share: from its listener to the note's first sample rendered
          // (the touch's wait before the listener is the browser's and its driver's).
          listenerToRenderedMs: figures(rendered.map((ms, i) => ms - (touches[i].now - touches[i].stamp))),
          renderedToOutputMs: figures(output.map((o, i) => o - rendered[i])),
          clipLikenessPercent: figures(likeness.map((v) => v * 100)), droppedQuanta: dropped.length,
        });
        if (path.stats === "worklet") {
          assert.equal(dropped.length, 0, `quanta dropped out at frames ${dropped.slice(0, 20)}`);
          // Each key's start went to the worklet from the frame that struck it, as that
          // frame's update ended and before it drew: the page had not counted the frame yet
          // (a batch posted once the frame is done counts it).
          const early = await page.evaluate((t0) => {
            const posts = Module.tonvaleAudioProbe.posts || [];
            return Tonvale.trace.filter((e) => e.event === "voice_start" && e.time >= t0)
              .map((e) => posts.some(([frames, starts]) => frames === e.frame && starts > 0));
          }, since);
          assert.ok(early.length === tune.length && early.every(Boolean), `starts posted within their frame: ${early}`);
          // The mixer's own account of where each voice began (the first frame of the
          // quantum it started in), against where the recording has the note.
          const starts = await page.evaluate(() => Module.tonvaleAudioProbe.startFrames || []);
          const offsets = onsets.map((f) => f - Math.max(...starts.filter((s) => s <= f + 2)));
          r.latency.recordedAfterMixerStartFrames = figures(offsets);
          assert.ok(offsets.every((d) => Math.abs(d) <= 2), `onsets against the mixer's starts: ${offsets}`);
        }
      });

      await t.test("a 100 ms busy main thread while a chord is held", async () => {
        await waitForSilence(page);
        const before = await page.evaluate(() => performance.now());
        await touch(cdp, "touchStart", [kKeys.C3, kKeys.E3, kKeys.G3].map((k, i) => [...at(k.x, kKeyY), i + 1]));
        const sounded = await firstSoundAfter(page, before);
        await pause(250);
        const busy = await page.evaluate(() => {
          const t0 = performance.now();
          while (performance.now() - t0 < 100) {}
          return [t0, performance.now()];
        });
        await pause(400);
        await touch(cdp, "touchEnd", []);
        await waitFor(page, (end) => window.__recorder.frameAt(end) >= 0, busy[1] + 300);
        const from = await page.evaluate((ms) => window.__recorder.frameAt(ms), busy[0] - 100);
        const to = await page.evaluate((ms) => window.__recorder.frameAt(ms), busy[1] + 250);
        assert.ok(from > sounded.frame, "the chord sounded before the main thread went busy");
        const sound = await fetchSound(page, from, to - from);
        const dropped = droppedQuanta(sound.left, sound.right, sound.from);
        // The chord's level every 20 ms, and its deepest fall from one to the next: over the
        // 100 ms before the stall (the notes' own fade and beating) and from it on.
        const windows = levels(sound.left, 960);
        const stall = {
          busyMs: +(busy[1] - busy[0]).toFixed(1),
          droppedQuanta: dropped.length,
          longestDropoutMs: +((longestRun(dropped) * 128 * 1000) / kRate).toFixed(1),
          deepestDropBefore: +deepestDrop(windows.slice(0, 5)).toFixed(3),
          deepestDropFromStall: +deepestDrop(windows.slice(4)).toFixed(3),
        };
        r.stall = stall;
        if (path.stats === "worklet") {
          assert.equal(stall.droppedQuanta, 0, JSON.stringify(stall));
          // A gap would take all of it; the notes' own fade a few per cent in 20 ms.
          assert.ok(stall.deepestDropFromStall > 0.5, JSON.stringify(stall));
        }
      });

      if (path.stats === "worklet")
        await t.test("seventeen voices: the audio thread's time per quantum, by its own clock", async () => {
          await waitForSilence(page);
          // The worklet's running sums, by the number of voices it mixed: [quanta, ms].
          const sums = () => page.evaluate(() => structuredClone(Module.tonvaleAudioProbe.worklet.byVoices));
          const before = await sums();
          // A key every 60 ms for four seconds: the pool fills to 17 and the limit keeps it there.
          const keys = kWhiteKeys.concat(kBlackKeys);
          for (let i = 0; i < 66; ++i) {
            const key = keys[(i * 7) % keys.length];
            await touch(cdp, "touchStart", [[...at(key.x, key.y), 1]]);
            await pause(30);
            await touch(cdp, "touchEnd", []);
            await pause(30);
          }
          await pause(300);  // the worklet's next sums
          const after = await sums();
          let quanta = 0, ms = 0, all = 0, allMs = 0;
          for (const [voices, [q, t]] of Object.entries(after)) {
            const [q0, t0] = before[voices] || [0, 0];
            all += q - q0;
            allMs += t - t0;
            if (Number(voices) >= 17) {
              quanta += q - q0;
              ms += t - t0;
            }
          }
          assert.ok(quanta > 500, `quanta with 17 voices: ${quanta}`);
          // The clock ticks in whole milliseconds, so a quantum reads 0 or 1 ms: over many
          // quanta their mean is the time, to about the square root of the ticks counted.
          r.audioThread = { quantaWith17Voices: quanta, microsecondsPerQuantumWith17Voices: +((ms / quanta) * 1000).toFixed(1),
                            plusOrMinus: +((Math.sqrt(Math.max(ms, 1)) / quanta) * 1000).toFixed(1),
                            microsecondsPerQuantumAll: +((allMs / all) * 1000).toFixed(1),
                            budgetMicrosecondsPerQuantum: +((128 / kRate) * 1e6).toFixed(0) };
        });
    });
  }

  await t.test("the page takes the keys it plays, and leaves F11, the browser's full screen, to the browser", async () => {
    const { page, cdp, context } = await open(browser, url, { width: 800, height: 500 });
    try {
      await waitFor(page, () => Tonvale.state === "ready");
      // The keys are the program's once it runs.
      await tap(cdp, 400, 250);
      await sceneLoaded(page, "Intro Scene");
      const taken = await page.evaluate(() => ["KeyZ", "Escape", "F11"].map((code) => {
        // A release: nothing is held, so nothing sounds.
        const e = new KeyboardEvent("keyup", { code, cancelable: true });
        window.dispatchEvent(e);
        return e.defaultPrevented;
      }));
      assert.deepEqual(taken, [true, true, false]);
    } finally {
      await context.close();
    }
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
      // Not asked for them, the page keeps no audio probes, and the intro's music still
      // leaves the graph.
      await waitFor(p, () => Tonvale.meterPeak() > 0.01);
      assert.equal(await p.evaluate(() => typeof Module.tonvaleAudioProbe), "undefined");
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
      // Every clip gone to the worklet: the main module's heap at this pixel ratio.
      await waitFor(p, () => Module.tonvaleAudioStats.path !== "worklet" || Module.tonvaleAudioStats.clipsSent >= 61);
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
