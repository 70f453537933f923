// The web build's flow in the three browser engines that phones and tablets run:
// Chromium's Blink (most Android browsers), Firefox's Gecko, and WebKit (every iPhone and
// iPad browser), each Debian's own build. Each runs the same flow, as a player would:
// the page loads to its start overlay, a tap starts the audio and the intro, the arrow
// leads to the game scene, one finger plays a key and three fingers a chord, and leaving
// the page lets every finger go and suspends the audio until it comes back. Each step
// checks the engine's trace, the pixels shown, and the sound at the very end of the
// page's audio graph (tests/web/support/recorder.mjs), after the mixer's audio worklet
// where the engine has AudioWorklet (the report says which path each took). At the end the game scene's frame
// of each engine is compared with Chromium's; the figures go to
// build/web/engines-report.json.
//
// Firefox and WebKitGTK need an X server and a sound server even headless: the test
// starts its own (support/desktop.mjs). An engine that cannot start fails its test.
import { test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, statSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { serve } from "../../web/serve.mjs";
import { openSession } from "./engines/drivers.mjs";
import { startDesktop } from "./support/desktop.mjs";
import { installRecorder } from "./support/recorder.mjs";
import { compare, luma, readPng } from "./support/png.mjs";

const root = fileURLToPath(new URL("../..", import.meta.url));
const buildDir = join(root, "build", "web");
const siteDir = join(buildDir, "site");
const shotDir = join(buildDir, "screenshots");
const kClip = "Instrument/Key Seasoned/Keys-Seasoned RodAduza 0";
const W = 1600, H = 1000;
// Keys on the 1600 x 1000 virtual screen at rest zoom (the page is that size here).
const kKeys = { C3: { x: 273, note: 48 }, E3: { x: 487, note: 52 }, G3: { x: 701, note: 55 } };
const kKeyY = 850;
const hz = (note) => 440 * 2 ** ((note - 69) / 12);
const strip = (x) => [x - 30, 880, x + 30, 960];

const report = { engines: {} };
const frames = {};

// The trace's voice starts after line `from`.
const voiceStarts = (s, from) => s.evaluate((n) => Tonvale.trace.slice(n).filter((e) => e.event === "voice_start"), from);
const traceLength = (s) => s.evaluate(() => Tonvale.trace.length);
const framesFrom = async (s, n) => {
  const f = await s.evaluate(() => Tonvale.frames || 0);
  await s.waitFor((g) => Tonvale.frames >= g, f + n, 60000, `${n} frames`);
};
const now = (s) => s.evaluate(() => performance.now());
// The recorder's loudest level since `t`, once it has passed `floor` (or the wait ends).
const soundSince = (s, t, floor = 0.01) =>
  s.waitFor(([t, f]) => window.__recorder.peakSince(t) > f && window.__recorder.peakSince(t), [t, floor], 20000,
            "sound at the end of the audio graph");

// WebKitGTK's web process on Mesa's software driver (Debian 12) now and then crashes when
// the page's WebGL and the browser's own compositor thread compile shaders at the same
// moment: a race inside the driver's shader compiler, which a cold shader cache (a fresh
// machine) makes far likelier. Its core dumps show the two threads inside the driver, one
// freeing and one faulting. When the browser reports that crash, the flow runs once more
// in a new session, and the report counts it; any other failure, or a second crash, fails.
async function flow(t, name, url, desktop) {
  let steps;
  for (let attempt = 1; ; ++attempt) {
    steps = [];
    const crashed = await runFlow(name, url, desktop, steps);
    if (!crashed || attempt === 2) break;
    console.log(`${name}: the browser's web process crashed (${steps.find((x) => x.error)?.title}); running the flow again`);
    report.crashes = { ...report.crashes, [name]: (report.crashes?.[name] || 0) + 1 };
  }
  for (const { title, error } of steps)
    await t.test(`${name}: ${title}`, () => { if (error) throw error; });
}

// Runs the flow's steps in one session, each after the one before, as a player goes on
// after a fault; `steps` gets each step's title and error. True when the browser's web
// process crashed.
async function runFlow(name, url, desktop, steps) {
  const started = Date.now();
  const s = await openSession(name, { width: W, height: H, env: desktop.env });
  const r = (report.engines[name] = { version: s.version, touch: s.touchKind });
  const step = async (title, fn) => {
    try {
      await fn();
      steps.push({ title });
    } catch (error) {
      steps.push({ title, error });
    }
  };
  try {
    await flowSteps(name, url, s, r, started, step);
  } finally {
    await s.close().catch(() => {});
  }
  return Boolean(s.crashed?.());
}

async function flowSteps(name, url, s, r, started, step) {
  const shot = async (file) => {
    const png = await s.screenshot();
    if (file) writeFileSync(join(shotDir, `${name}-${file}.png`), png);
    return readPng(png);
  };

  await step("the page loads to the start overlay", async () => {
    await s.goto(url);
    await s.waitFor(() => window.Tonvale && Tonvale.state !== "loading");
    const state = await s.evaluate(() => [Tonvale.state, Tonvale.error || "", [innerWidth, innerHeight]]);
    assert.equal(state[0], "ready", state[1]);
    assert.deepEqual(state[2], [W, H], "the page has the size asked for");
    assert.equal(await s.evaluate(() => document.querySelector("#start .label").textContent), "Tap to play");
    await s.evaluate(installRecorder);
  });

  await step("a tap starts the audio and the intro", async () => {
    const t0 = await now(s);
    // WebKitGTK's driver has no touch: its first press is the mouse's, a real gesture.
    if (name === "webkit") await s.click(W / 2, H / 2);
    else await s.tap(W / 2, H / 2);
    await s.waitFor(() => Tonvale.trace.some((e) => e.event === "scene" && e.name === "Intro Scene"));
    await s.waitFor(() => Tonvale.audio() && Tonvale.audio().state === "running", null, 20000, "the audio context to run");
    const trace = await s.evaluate(() => Tonvale.trace);
    assert.ok(trace.some((e) => e.event === "voice_start" && e.clip === "Intro/Audio/IntroMusic"));
    // Which way the sound goes: the mixer on the audio thread (the worklet) wherever the
    // engine offers AudioWorklet to the page, else the script processor on the main thread.
    const audio = await s.evaluate(() => ({
      path: Module.tonvaleAudioStats.path, why: TonvaleAudio.error,
      offered: typeof AudioWorkletNode === "function" && !!Tonvale.audio().audioWorklet,
    }));
    r.audioPath = audio.path === "worklet" ? "worklet" : "script processor";
    if (audio.why) r.noWorkletBecause = audio.why;
    if (audio.offered) assert.equal(audio.path, "worklet", `the engine offers AudioWorklet, yet: ${audio.why}`);
    // The music is heard at the end of the graph, after whichever node plays it.
    r.introPeak = +(await soundSince(s, t0)).toFixed(3);
    // The white page has faded in a second into the intro. A slow engine may show a frame
    // or two behind what it has drawn, so the picture is read again for a while.
    await framesFrom(s, 60);
    let disc = 0, corner = 0;
    for (let i = 0; i < 20 && !(corner > 240 && disc < 150); ++i) {
      if (i) await new Promise((ok) => setTimeout(ok, 150));
      const intro = await shot("intro");
      disc = luma(intro, [790, 440, 810, 460]);
      corner = luma(intro, [20, 20, 60, 60]);
    }
    assert.ok(corner > 240 && disc < 150, `intro: disc ${disc}, corner ${corner}`);
  });

  await step("the arrow leads to the game scene", async () => {
    await s.tap((1270 / 1400) * W, (880 / 1000) * H);
    await s.waitFor(() => Tonvale.trace.some((e) => e.event === "scene" && e.name === "Game Scene"));
    await s.waitFor(() => Tonvale.decodeTotal > 0 && Tonvale.decoded === Tonvale.decodeTotal, null, 120000,
                    "every picture and clip decoded");
    // The intro's music has faded out.
    await s.waitFor(() => { const t = performance.now(); return window.__recorder.levels.filter(([at]) => at > t - 300).every(([, p]) => p < 1e-3); },
                    null, 30000, "silence");
  });

  await step("one finger plays a key (trace, pixels, sound)", async () => {
    const rest = await shot();
    const n = await traceLength(s);
    const t0 = await now(s);
    await s.touchStart([[kKeys.C3.x, kKeyY, 1]]);
    const [start] = await s.waitFor((n) => { const v = Tonvale.trace.slice(n).filter((e) => e.event === "voice_start"); return v.length && v; }, n);
    assert.equal(start.clip, kClip + kKeys.C3.note);
    const pressed = await shot("pressed");
    await s.touchEnd([1]);
    const xs = [kKeys.C3.x, kKeys.C3.x - 107, kKeys.C3.x + 107];
    const [restKey, restLeft, restRight] = xs.map((x) => luma(rest, strip(x)));
    const [downKey, downLeft, downRight] = xs.map((x) => luma(pressed, strip(x)));
    assert.ok(restKey > 150 && restLeft > 150 && restRight > 150, `white keys at rest: ${restKey} ${restLeft} ${restRight}`);
    assert.ok(Math.abs(downKey - restKey) > 3, `pressed ${downKey}, at rest ${restKey}`);
    assert.ok(Math.abs(downLeft - restLeft) < 1 && Math.abs(downRight - restRight) < 1, "the neighbours stayed");
    r.keyPeak = +(await soundSince(s, t0)).toFixed(3);
    // Its pitch: while the note sounds, the spectrum of the last 0.68 s at its fundamental
    // at least 6 dB (twice the amplitude) above a semitone either side. The
    // spectrum is read over the note's first second, as each engine's analyser updates in
    // its own time; the best reading counts.
    const margin = (p) => Math.min(p.fundamental - p.below, p.fundamental - p.above);
    let p = null;
    for (let i = 0; i < 40 && !(p && margin(p) > 6); ++i) {
      const q = await s.evaluate((f) => window.__recorder.pitch(f), hz(kKeys.C3.note));
      if (!p || margin(q) > margin(p)) p = q;
      await new Promise((ok) => setTimeout(ok, 25));
    }
    r.keyPitchDb = { fundamental: +p.fundamental.toFixed(1), semitoneBelow: +p.below.toFixed(1), semitoneAbove: +p.above.toFixed(1) };
    assert.ok(margin(p) > 6, JSON.stringify(p));
  });

  await step("a three-finger chord sounds three notes", async () => {
    await framesFrom(s, 20);
    const n = await traceLength(s);
    const t0 = await now(s);
    const chord = [kKeys.C3, kKeys.E3, kKeys.G3];
    await s.touchStart(chord.map((k, i) => [k.x, kKeyY, i + 1]));
    await s.waitFor((n) => Tonvale.trace.slice(n).filter((e) => e.event === "voice_start").length >= 3, n);
    await framesFrom(s, 10);
    await s.touchEnd([1, 2, 3]);
    const starts = await voiceStarts(s, n);
    assert.deepEqual(starts.map((e) => e.clip).sort(), chord.map((k) => kClip + k.note).sort());
    r.chordPeak = +(await soundSince(s, t0)).toFixed(3);
  });

  await step("leaving the page lets every finger go and suspends the audio; coming back resumes it", async () => {
    await framesFrom(s, 30);
    const xs = [kKeys.C3.x, kKeys.E3.x];
    const rest = await shot();
    const n = await traceLength(s);
    await s.touchStart(xs.map((x, i) => [x, kKeyY, i + 1]));
    await s.waitFor((n) => Tonvale.trace.slice(n).filter((e) => e.event === "voice_start").length >= 2, n);
    const held = await shot();
    await s.evaluate(() => window.dispatchEvent(new FocusEvent("blur")));
    await s.waitFor(() => Tonvale.audio().state === "suspended", null, 20000, "the audio to be suspended");
    await framesFrom(s, 12);
    const away = await shot();
    xs.forEach((x, i) => {
      const [a, b, c] = [rest, held, away].map((f) => luma(f, strip(x)));
      assert.ok(Math.abs(b - a) > 3, `key ${i} was down`);
      assert.ok(Math.abs(c - a) < 1, `key ${i} came up: ${c}, at rest ${a}`);
    });
    await s.evaluate(() => window.dispatchEvent(new FocusEvent("focus")));
    await s.waitFor(() => Tonvale.audio().state === "running", null, 20000, "the audio to run again");
    await s.touchEnd([1, 2]);
    await framesFrom(s, 10);
    const m = await traceLength(s);
    const t0 = await now(s);
    await s.tap(kKeys.G3.x, kKeyY);
    const [start] = await s.waitFor((n) => { const v = Tonvale.trace.slice(n).filter((e) => e.event === "voice_start"); return v.length && v; }, m);
    assert.equal(start.clip, kClip + kKeys.G3.note);
    await soundSince(s, t0);
  });

  await step("the game scene at rest, for the comparison of engines", async () => {
    // Every key back at rest and the last note faded from the keys' labels.
    await framesFrom(s, 90);
    frames[name] = await shot("game");
    // What the engine made of the service worker (offline play) and the audio path, for the
    // report: where an engine lacks one, the page must have gone on without it, as it did.
    r.serviceWorker = await s.evaluate(async () => {
      if (!navigator.serviceWorker) return "none in this engine";
      const reg = await navigator.serviceWorker.getRegistration();
      return reg && reg.active ? reg.active.state : "not registered";
    });
    r.audioWorklet = await s.evaluate(() => typeof AudioWorkletNode === "function");
    r.seconds = +((Date.now() - started) / 1000).toFixed(1);
  });
}

test("the web build plays in Chromium, Firefox and WebKit", { timeout: 15 * 60 * 1000 }, async (t) => {
  assert.ok(statSync(join(siteDir, "index.html")).size > 0, "build/web/site is missing: build the web preset first");
  mkdirSync(shotDir, { recursive: true });
  const desktop = await startDesktop();
  const server = await serve(siteDir);
  const url = `http://127.0.0.1:${server.address().port}/`;
  t.after(() => {
    server.close();
    desktop.stop();
    for (const name of Object.keys(frames))
      if (name !== "chromium" && frames.chromium) report.engines[name].againstChromium = compare(frames[name], frames.chromium);
    writeFileSync(join(buildDir, "engines-report.json"), JSON.stringify(report, null, 2) + "\n");
    console.log("engines report:", JSON.stringify(report, null, 2));
  });
  // TONVALE_ENGINES=webkit,firefox runs only those (for a look at one engine); CI runs all.
  for (const name of (process.env.TONVALE_ENGINES || "chromium,firefox,webkit").split(","))
    await t.test(name, (tt) => flow(tt, name, url, desktop));
});
