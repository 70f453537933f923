// The browser tests' ear: a recorder node inserted at the very end of the page's audio
// graph (between the page's level meter and the destination), so it hears exactly what
// leaves the graph on either path, and when. Each render quantum it passes its input on
// unchanged and keeps it, with the context frame it starts at and the audio thread's own
// clock at that moment (Date.now(), whole milliseconds); every eight quanta it sends them
// to the page. The page keeps the last 40 seconds.
//
// In node: `fetchSound` reads a span of the recording; the rest (sound.mjs) works on it.

// The recorder's processor, loaded into the page's context from a blob.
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
registerProcessor("tonvale-recorder", TonvaleRecorder);
`;

// Puts the recorder between the page's meter and the destination and starts keeping what
// it hears in `Tonvale.recording`.
export async function installRecorder(page) {
  await page.evaluate(async (source) => {
    const context = Module.tonvaleAudio, meter = Module.tonvaleMeter;
    const url = URL.createObjectURL(new Blob([source], { type: "text/javascript" }));
    await context.audioWorklet.addModule(url);
    const node = new AudioWorkletNode(context, "tonvale-recorder",
                                      { numberOfInputs: 1, numberOfOutputs: 1, outputChannelCount: [2],
                                        channelCount: 2, channelCountMode: "explicit" });
    const rec = Tonvale.recording = { chunks: [], rate: context.sampleRate, stamps: [] };
    node.port.onmessage = (e) => {
      rec.chunks.push(e.data);
      if (rec.chunks.length > (40 * rec.rate) / 1024) rec.chunks.shift();
    };
    meter.disconnect();
    meter.connect(node);
    node.connect(context.destination);
    Tonvale.recorder = node;
    // The context's clock against the page's, now and then: where a frame leaves the
    // output, in performance.now() milliseconds.
    setInterval(() => {
      const t = context.getOutputTimestamp();
      if (t.contextTime > 0) rec.stamps.push([t.contextTime, t.performanceTime]);
      if (rec.stamps.length > 2000) rec.stamps.shift();
    }, 50);
    // A span of the recording, from context frame `from`, `frames` long: the left and
    // right samples, and per quantum its frame and the audio thread's clock (converted to
    // the page's clock).
    rec.span = (from, frames) => {
      const left = new Float32Array(frames), right = new Float32Array(frames), quanta = [];
      for (const c of rec.chunks) {
        if (c.frame + 1024 <= from || c.frame >= from + frames) continue;
        for (let q = 0; q < 8; ++q) {
          const f = c.frame + q * 128;
          if (f + 128 <= from || f >= from + frames) continue;
          quanta.push([f, c.dates[q] - performance.timeOrigin]);
        }
        for (let i = 0; i < 1024; ++i) {
          const at = c.frame + i - from;
          if (at >= 0 && at < frames) {
            left[at] = c.left[i];
            right[at] = c.right[i];
          }
        }
      }
      return { left, right, quanta };
    };
    rec.end = () => (rec.chunks.length ? rec.chunks[rec.chunks.length - 1].frame + 1024 : 0);
    // The first quantum that left the graph at page time `ms` or later: its frame, or -1
    // while it has not come yet. (The audio thread's clock is in whole milliseconds: a
    // quantum stamped d left in [d, d + 1).)
    rec.frameAt = (ms) => {
      for (const c of rec.chunks)
        for (let q = 0; q < 8; ++q) if (c.dates[q] - performance.timeOrigin + 1 > ms) return c.frame + q * 128;
      return -1;
    };
    // The first quantum from page time `ms` on with a sample louder than `level`:
    // { frame, ms } or null.
    rec.firstLouder = (ms, level) => {
      for (const c of rec.chunks)
        for (let q = 0; q < 8; ++q) {
          if (c.dates[q] - performance.timeOrigin + 1 <= ms) continue;
          for (let i = q * 128; i < (q + 1) * 128; ++i)
            if (Math.abs(c.left[i]) > level || Math.abs(c.right[i]) > level)
              return { frame: c.frame + q * 128, ms: c.dates[q] - performance.timeOrigin };
        }
      return null;
    };
    // Whether the last `seconds` of the recording are all quieter than 1e-4.
    rec.quiet = (seconds) => {
      const n = Math.ceil((seconds * rec.rate) / 1024);
      if (rec.chunks.length < n) return false;
      return rec.chunks.slice(-n).every((c) => c.left.every((v) => Math.abs(v) < 1e-4));
    };
  }, kProcessor);
}

// The recording from context frame `from` on, `frames` long, in node: { left, right,
// quanta: [[frame, page ms when it left the graph], ...] }.
export async function fetchSound(page, from, frames) {
  const r = await page.evaluate(([f, n]) => {
    const s = Tonvale.recording.span(f, n);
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
