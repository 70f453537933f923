// The measurement's own arithmetic, on made sounds whose answers are known: a note's
// first sample found under louder notes still sounding, after a dropout and next to a
// note of another pitch; quanta dropped out and their runs; drops of level; the figures
// of a list.
import { test } from "node:test";
import assert from "node:assert/strict";
import { deepestDrop, droppedQuanta, figures, levels, locate, longestRun, tone } from "./support/sound.mjs";

const kRate = 48000;

// A piano-like note from `start`: eight slightly inharmonic partials of `hz`, the higher
// decaying faster, and the hammer's short noise, with the clips' 1 ms raised-cosine fade-in.
function addNote(x, start, hz, gain) {
  let seed = Math.round(hz * 7) >>> 0;
  const noise = () => ((seed = (seed * 1664525 + 1013904223) >>> 0) / 2 ** 31 - 1);
  for (let i = 0; start + i < x.length; ++i) {
    if (start + i < 0) continue;
    const t = i / kRate, fade = i < 48 ? 0.5 - 0.5 * Math.cos((Math.PI * (i + 0.5)) / 48) : 1;
    let s = 0.5 * noise() * Math.exp(-t * 400);
    for (let h = 1; h <= 8; ++h) s += (Math.sin(2 * Math.PI * hz * h * Math.sqrt(1 + 4e-4 * h * h) * t + h) * Math.exp(-t * (6 + 3 * h))) / h;
    x[start + i] += gain * fade * 0.3 * s;
  }
}

// The clip's first 20 ms, as `locate` takes it.
function clipOf(hz) {
  const x = new Float32Array(960);
  addNote(x, 0, hz, 1);
  return x;
}

test("a note's first sample is found within two samples, under older notes and across a dropout", () => {
  // As in a tune: the notes before it a third and a fifth of a second older, fading.
  const older = [[0, 220, 0.4], [4400, 330, 0.6]];
  const cases = [["from silence", [], false], ["under two older notes", older, false], ["after a dropout", older, true]];
  for (const hz of [131, 392, 880])
    for (const [name, before, dropout] of cases) {
      const x = new Float32Array(kRate);
      for (const [at, f, g] of before) addNote(x, at, f, g);
      const start = 14000 + 37;
      addNote(x, start, hz, 1);
      if (dropout) x.fill(0, 13000, 13000 + 512);
      const found = locate(x, clipOf(hz), 12000, 24000);
      assert.ok(Math.abs(found.at - start) <= 2, `${hz} Hz, ${name}: found ${found.at}, began ${start}`);
      assert.ok(Math.abs(found.gain - 1) < 0.2, `${hz} Hz, ${name}: gain ${found.gain}`);
    }
  // Not fooled by the note a semitone above, as loud, a quarter of a second before.
  const x = new Float32Array(kRate);
  addNote(x, 4000, 415, 1);
  addNote(x, 16000, 392, 1);
  assert.ok(Math.abs(locate(x, clipOf(392), 12000, 24000).at - 16000) <= 2);
});

test("quanta that dropped out: silent, or played again; their runs; drops of level", () => {
  const n = 40 * 128;
  const left = new Float32Array(n).map((_, i) => Math.sin(i * 0.01) * (1 + i / n)), right = left.map((v) => -v);
  left.fill(0, 256, 640);
  right.fill(0, 256, 640);
  right[520] = 0.1;  // one channel sounds: not silent
  // A script processor's 512-frame block played again, from frame 2048 for two blocks.
  for (let i = 2048; i < 2048 + 1024; ++i) {
    left[i] = left[i - 512];
    right[i] = right[i - 512];
  }
  const repeated = Array.from({ length: 8 }, (_, k) => 2048 + 128 * k);
  assert.deepEqual(droppedQuanta(left, right, 0), [256, 384, ...repeated]);
  // x[0] is context frame 100: the quanta start at x[28], x[156], ...
  assert.deepEqual(droppedQuanta(left, right, 100).slice(0, 1), [384]);
  assert.equal(longestRun(droppedQuanta(left, right, 0)), 8);
  assert.equal(longestRun([]), 0);
  const w = levels(left, 128);
  assert.equal(w.length, 40);
  assert.equal(deepestDrop(w), 0);
  assert.ok(Math.abs(deepestDrop([1, 0.9, 0.81]) - 0.9) < 1e-12);
});

test("a tone's strength and the figures of a list", () => {
  const x = new Float32Array(4800).map((_, i) => Math.sin((2 * Math.PI * 440 * i) / kRate));
  assert.ok(Math.abs(tone(x, 440, kRate) - 0.5) < 0.01);
  assert.ok(tone(x, 523, kRate) < 0.05);
  assert.deepEqual(figures([5, 1, 4, 2, 3, 10, 6, 7, 8, 9, 0]), { count: 11, median: 5, p10: 1, p90: 9, worst: 10 });
});
