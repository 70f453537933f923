// What the browser tests measure in a recording (recorder.mjs): a tone's strength, where a
// note begins, quanta that dropped out (silent, or played again), drops of level, and the
// figures of a list of times. Plain functions over Float32Arrays, so they run in node.

export const kQuantum = 128;

// The strength of `hz` in `x` (a Goertzel filter), per sample.
export function tone(x, hz, rate) {
  const w = (2 * Math.PI * hz) / rate, c = 2 * Math.cos(w);
  let s1 = 0, s2 = 0;
  for (let i = 0; i < x.length; ++i) {
    const s0 = x[i] + c * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  return Math.sqrt(Math.max(0, s1 * s1 + s2 * s2 - c * s1 * s2)) / x.length;
}

// The first index from `at` whose sample is louder than `level`, or -1.
export function firstLouder(x, at, level) {
  for (let i = Math.max(0, at); i < x.length; ++i) if (Math.abs(x[i]) > level) return i;
  return -1;
}

// Where the note whose clip begins with `clip` (its first 20 ms, as the mixer plays them
// at volume 1) begins in `x`, searching from `at` to `until`: the offset where the
// recording less the clip leaves the least (least squares, the clip at its own level).
// There only the notes sounding around it are left, fainter ones in a tune, as the older
// notes fade; the note's own later periods have left their attack behind. (Notes a
// twentieth of a second apart, as loud as it, could beat the answer later: the tunes
// here leave a fifth of a second or more.) Returns { at, likeness (normalized
// correlation there, 0 to 1), gain (the clip's level there) } or null.
export function locate(x, clip, at, until = x.length) {
  const n = clip.length;
  let clipEnergy = 0;
  for (const v of clip) clipEnergy += v * v;
  const start = Math.max(0, at), end = Math.min(until, x.length - n);
  if (clipEnergy <= 0 || end < start) return null;
  let best = null;
  let energy = 0;  // the recording's under the clip, slid along
  for (let i = start; i < start + n; ++i) energy += x[i] * x[i];
  for (let k = start; k <= end; ++k) {
    let dot = 0;
    for (let i = 0; i < n; ++i) dot += x[k + i] * clip[i];
    if (!best || energy - 2 * dot < best.left) best = { at: k, left: energy - 2 * dot, energy, dot };
    if (k + n < x.length) energy += x[k + n] * x[k + n] - x[k] * x[k];
  }
  return { at: best.at, likeness: best.energy > 0 ? best.dot / Math.sqrt(best.energy * clipEnergy) : 0,
           gain: best.dot / clipEnergy };
}

// Quanta (aligned on multiples of 128 context frames; `from` is the frame of x[0]) that
// dropped out: both channels exactly zero, or exactly the samples of a block a period of
// the script processor before (256 to 4096 frames), which is what the browser plays
// again when the main thread misses the deadline for the next one. A live sound never
// repeats to the sample.
export function droppedQuanta(left, right, from) {
  const out = [];
  const same = (a, b) => {
    for (let i = 0; i < kQuantum; ++i) if (left[a + i] !== left[b + i] || right[a + i] !== right[b + i]) return false;
    return true;
  };
  for (let q = Math.ceil(from / kQuantum) * kQuantum - from; q + kQuantum <= left.length; q += kQuantum) {
    let zero = true;
    for (let i = q; i < q + kQuantum && zero; ++i) zero = left[i] === 0 && right[i] === 0;
    let repeat = false;
    for (let period = 256; period <= 4096 && !repeat && !zero; period *= 2) repeat = q >= period && same(q, q - period);
    if (zero || repeat) out.push(from + q);
  }
  return out;
}

// The longest run of dropped quanta (droppedQuanta's frames), in quanta.
export function longestRun(frames) {
  let run = 0, best = 0;
  for (let i = 0; i < frames.length; ++i) {
    run = i > 0 && frames[i] === frames[i - 1] + kQuantum ? run + 1 : 1;
    best = Math.max(best, run);
  }
  return best;
}

// The level (RMS of the left channel) of each window of `size` samples.
export function levels(x, size) {
  const out = [];
  for (let i = 0; i + size <= x.length; i += size) {
    let s = 0;
    for (let j = i; j < i + size; ++j) s += x[j] * x[j];
    out.push(Math.sqrt(s / size));
  }
  return out;
}

// The deepest drop of level from one window to the next: the smallest ratio of a
// window's level to the one before it.
export function deepestDrop(windows) {
  let worst = Infinity;
  for (let i = 1; i < windows.length; ++i) worst = Math.min(worst, windows[i] / Math.max(windows[i - 1], 1e-12));
  return worst;
}

// Median, 10th and 90th percentiles and the worst of `values`, rounded to 0.1.
export function figures(values) {
  const v = [...values].sort((a, b) => a - b);
  const at = (p) => v[Math.min(v.length - 1, Math.max(0, Math.round(p * (v.length - 1))))];
  const r = (x) => Math.round(x * 10) / 10;
  return { count: v.length, median: r(at(0.5)), p10: r(at(0.1)), p90: r(at(0.9)), worst: r(v[v.length - 1]) };
}
