// The browser tests' ear: a recorder at the very end of the page's audio graph, the same
// in every engine and whichever node plays the mixer (the worklet or the script
// processor). Whatever the page connects to its context's output goes through two
// analysers of the test's own first. The small one gives the level every 10 ms (the
// loudest sample of its last 21 ms), the large one a spectrum of the last 0.68 s for the
// pitch of a note. Installed in the page before the start tap, when the audio graph is
// built.
//
// Where exact samples are wanted (where a note begins, quanta that dropped out),
// `__recorder.capture()` puts a recording node of the test's own after the analysers, as
// the last node before the output: each render quantum it passes its input on unchanged
// and keeps it, with the context frame it starts at and the audio thread's own clock at
// that moment (Date.now(), whole milliseconds). The page keeps the last 40 seconds. In
// node, `fetchSound` reads a span of it; support/sound.mjs works on it.
export function installRecorder() {
  if (window.__recorder) return true;
  const connect = AudioNode.prototype.connect;
  const rec = (window.__recorder = { levels: [], taps: new Map() });
  AudioNode.prototype.connect = function (target, ...rest) {
    if (!(target instanceof AudioDestinationNode) || this.__recorderNode) return connect.call(this, target, ...rest);
    let tap = rec.taps.get(target.context);
    if (!tap) {
      const level = target.context.createAnalyser();
      level.fftSize = 1024;
      const spectrum = target.context.createAnalyser();
      spectrum.fftSize = 32768;
      spectrum.smoothingTimeConstant = 0;
      level.__recorderNode = spectrum.__recorderNode = true;
      connect.call(level, spectrum);
      connect.call(spectrum, target);
      tap = { level, spectrum, context: target.context };
      rec.taps.set(target.context, tap);
      rec.tap = tap;
      const samples = new Float32Array(level.fftSize);
      setInterval(() => {
        level.getFloatTimeDomainData(samples);
        let peak = 0;
        for (const s of samples) peak = Math.max(peak, Math.abs(s));
        rec.levels.push([performance.now(), peak]);
        if (rec.levels.length > 6000) rec.levels.splice(0, 3000);
      }, 10);
    }
    return connect.call(this, tap.level, ...rest);
  };
  // The loudest level seen since `t` (performance.now()).
  rec.peakSince = (t) => rec.levels.reduce((m, [at, p]) => (at >= t ? Math.max(m, p) : m), 0);
  // The strength of `hz` against a semitone either side, in the spectrum now.
  rec.pitch = (hz) => {
    const a = rec.tap.spectrum, bins = new Float32Array(a.frequencyBinCount);
    a.getFloatFrequencyData(bins);
    const perBin = a.context.sampleRate / a.fftSize;
    const at = (f) => {
      const k = Math.round(f / perBin);
      return Math.max(bins[k - 1], bins[k], bins[k + 1]);
    };
    const k = 2 ** (1 / 12);
    return { fundamental: at(hz), below: at(hz / k), above: at(hz * k) };
  };

  // The recording node's processor, loaded into the context from a blob.
  const kProcessor = `
    class TonvaleRecorder extends AudioWorkletProcessor {
      constructor() {
        super();
        this.fresh();
      }
      fresh() {
        this.left = new Float32Array(8 * 128);
        this.right = new Float32Array(8 * 128);
        this.dates = new Float64Array(8);
        this.n = 0;
      }
      process(inputs, outputs) {
        const input = inputs[0], out = outputs[0];
        const l = input[0], r = input[1] || input[0];
        if (l) {
          out[0].set(l);
          out[1].set(r);
          this.left.set(l, this.n * 128);
          this.right.set(r, this.n * 128);
        }
        if (this.n === 0) this.frame = currentFrame;
        this.dates[this.n++] = Date.now();
        if (this.n === 8) {
          this.port.postMessage({ frame: this.frame, dates: this.dates, left: this.left, right: this.right },
                                [this.dates.buffer, this.left.buffer, this.right.buffer]);
          this.fresh();
        }
        return true;
      }
    }
    registerProcessor("tonvale-recorder", TonvaleRecorder);`;
  rec.chunks = [];
  rec.stamps = [];
  rec.capture = async () => {
    const tap = rec.tap, context = tap.context;
    const url = URL.createObjectURL(new Blob([kProcessor], { type: "text/javascript" }));
    await context.audioWorklet.addModule(url);
    const node = new AudioWorkletNode(context, "tonvale-recorder",
                                      { numberOfInputs: 1, numberOfOutputs: 1, outputChannelCount: [2],
                                        channelCount: 2, channelCountMode: "explicit" });
    node.__recorderNode = true;
    rec.rate = context.sampleRate;
    node.port.onmessage = (e) => {
      rec.chunks.push(e.data);
      if (rec.chunks.length > (40 * rec.rate) / 1024) rec.chunks.shift();
    };
    tap.spectrum.disconnect();
    connect.call(tap.spectrum, node);
    connect.call(node, context.destination);
    // The context's clock against the page's, now and then: where a frame leaves the
    // output, in performance.now() milliseconds.
    setInterval(() => {
      const t = context.getOutputTimestamp();
      if (t.contextTime > 0) rec.stamps.push([t.contextTime, t.performanceTime]);
      if (rec.stamps.length > 2000) rec.stamps.shift();
    }, 50);
    return true;
  };
  // Each recorded quantum: its frame, the page time it left the graph, and where its
  // samples are ([chunk, quantum]).
  const quanta = function* () {
    for (const c of rec.chunks)
      for (let q = 0; q < 8; ++q) yield { c, q, frame: c.frame + q * 128, ms: c.dates[q] - performance.timeOrigin };
  };
  // A span of the recording, from context frame `from`, `frames` long: the left and
  // right samples, and per quantum its frame and the audio thread's clock (converted to
  // the page's clock).
  rec.span = (from, frames) => {
    const left = new Float32Array(frames), right = new Float32Array(frames), list = [];
    for (const { c, q, frame, ms } of quanta()) {
      if (frame + 128 <= from || frame >= from + frames) continue;
      list.push([frame, ms]);
      for (let i = q * 128; i < (q + 1) * 128; ++i) {
        const at = c.frame + i - from;
        if (at >= 0 && at < frames) {
          left[at] = c.left[i];
          right[at] = c.right[i];
        }
      }
    }
    return { left, right, quanta: list };
  };
  rec.end = () => (rec.chunks.length ? rec.chunks[rec.chunks.length - 1].frame + 1024 : 0);
  // The first quantum that left the graph at page time `ms` or later: its frame, or -1
  // while it has not come yet. (The audio thread's clock is in whole milliseconds: a
  // quantum stamped d left in [d, d + 1).)
  rec.frameAt = (ms) => {
    for (const k of quanta()) if (k.ms + 1 > ms) return k.frame;
    return -1;
  };
  // The first quantum from page time `ms` on with a sample louder than `level`:
  // { frame, ms } or null.
  rec.firstLouder = (ms, level) => {
    for (const { c, q, frame, ms: at } of quanta()) {
      if (at + 1 <= ms) continue;
      for (let i = q * 128; i < (q + 1) * 128; ++i)
        if (Math.abs(c.left[i]) > level || Math.abs(c.right[i]) > level) return { frame, ms: at };
    }
    return null;
  };
  // Whether the last `seconds` of the recording are all quieter than 1e-4.
  rec.quiet = (seconds) => {
    const n = Math.ceil((seconds * rec.rate) / 1024);
    if (rec.chunks.length < n) return false;
    return rec.chunks.slice(-n).every((c) => c.left.every((v) => Math.abs(v) < 1e-4));
  };
  return true;
}

// The recording from context frame `from` on, `frames` long, in node: { from, left, right,
// quanta: [[frame, page ms when it left the graph], ...] }. `page` is anything with
// evaluate(fn, arg).
export async function fetchSound(page, from, frames) {
  const r = await page.evaluate(([f, n]) => {
    const s = window.__recorder.span(f, n);
    const b64 = (a) => {
      const bytes = new Uint8Array(a.buffer);
      let text = "";
      for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
      return btoa(text);
    };
    return { left: b64(s.left), right: b64(s.right), quanta: s.quanta };
  }, [Math.floor(from), Math.floor(frames)]);
  const floats = (b64) => new Float32Array(new Uint8Array(Buffer.from(b64, "base64")).buffer);
  return { from: Math.floor(from), left: floats(r.left), right: floats(r.right), quanta: r.quanta };
}
