// The mixer on the browser's audio rendering thread: an AudioWorkletProcessor that runs
// the engine's own mixer, from the small wasm module made of the engine's audio code
// (worklet/mixer_module.cpp), render quantum by render quantum. The page posts it the
// module's bytes, then each clip once (its 16-bit samples, moved, not copied) and the
// main thread's commands (starts, volumes, releases); after every quantum in which a
// voice sounds it posts back where each voice is, and the output window while the
// intro reads the spectrum. Nothing here waits on the main thread: a page busy for a
// while delays the commands and the reports, never the sound.
"use strict";

const kCommandSize = 5;  // doubles per command (mixer_link.h)
const kVoiceReportSize = 4;

class TonvaleMixer extends AudioWorkletProcessor {
  constructor() {
    super();
    this.x = null;  // the module's exports, once it is ready
    this.early = [];  // what came before the module was ready
    this.reported = false;
    // Timing figures, kept while the page asks: the audio thread's own clock (Date.now,
    // whole milliseconds; summed over many quanta, their mean is exact on average).
    this.probe = null;
    this.port.onmessage = (e) => this.receive(e.data);
  }

  receive(m) {
    if (m.type === "module") {
      this.load(m.bytes);
    } else if (!this.x) {
      if (this.early) this.early.push(m);
    } else {
      this.take(m);
    }
  }

  async load(bytes) {
    try {
      const imports = {
        env: { emscripten_notify_memory_growth: () => this.views() },
        wasi_snapshot_preview1: { proc_exit: (code) => { throw new Error("the mixer module exited (" + code + ")"); } },
      };
      const { instance } = await WebAssembly.instantiate(bytes, imports);
      const x = instance.exports;
      this.memory = x.memory;
      this.views();
      if (x._initialize) x._initialize();
      if (!x.tonvale_mixer_init(sampleRate)) throw new Error("the mixer module did not start");
      this.x = x;
      for (const m of this.early) this.take(m);
      this.early = null;
      this.port.postMessage({ type: "ready", moduleBytes: bytes.byteLength });
    } catch (e) {
      this.early = null;
      this.port.postMessage({ type: "failed", error: String(e && e.message || e) });
    }
  }

  // The module's memory as typed arrays, again after each time it grows.
  views() {
    const buffer = this.memory.buffer;
    this.f32 = new Float32Array(buffer);
    this.f64 = new Float64Array(buffer);
    this.i16 = new Int16Array(buffer);
    this.i32 = new Int32Array(buffer);
  }

  take(m) {
    const x = this.x;
    if (m.type === "clip") {
      const at = x.tonvale_mixer_clip(m.id, m.channels, m.frames, m.rate);
      if (at) this.i16.set(m.samples, at >> 1);
    } else if (m.type === "commands") {
      const n = m.list.length / kCommandSize;
      const at = x.tonvale_mixer_commands(n);
      this.f64.set(m.list, at >> 3);
      x.tonvale_mixer_apply(n);
      if (this.probe) for (let i = 0; i < m.list.length; i += kCommandSize) this.probe.starts += m.list[i] === 1;
    } else if (m.type === "probe") {
      this.probe = { quanta: 0, busyMs: 0, byVoices: {}, starts: 0, startFrames: [], last: 0 };
    }
  }

  process(inputs, outputs) {
    const x = this.x;
    if (!x) return true;  // silent (the browser zeroes the outputs) until the module is there
    const out = outputs[0], n = out[0].length;
    const probe = this.probe;
    const t0 = probe ? Date.now() : 0;
    if (probe && probe.starts) {
      // Voices started since the last quantum sound from this one's first frame.
      probe.startFrames.push(currentFrame);
      probe.starts = 0;
    }
    const at = x.tonvale_mixer_render(n) >> 2;
    out[0].set(this.f32.subarray(at, at + n));
    if (out[1]) out[1].set(this.f32.subarray(at + n, at + 2 * n));

    // Where the voices are, while any sounds, and once more when the last has gone.
    const count = x.tonvale_mixer_report();
    if (count || this.reported) {
      const from = x.tonvale_mixer_voices() >> 2;
      const voices = this.i32.slice(from, from + count * kVoiceReportSize);
      const w = x.tonvale_mixer_window() >> 2;
      const message = { type: "report", voices };
      const moved = [voices.buffer];
      if (w) {
        message.window = this.f32.slice(w, w + 512);
        moved.push(message.window.buffer);
      }
      this.port.postMessage(message, moved);
    }
    this.reported = count > 0;

    if (probe) {
      const ms = Date.now() - t0, voices = x.tonvale_mixer_active();
      probe.quanta++;
      probe.busyMs += ms;
      const v = probe.byVoices[voices] || (probe.byVoices[voices] = [0, 0]);
      v[0]++;
      v[1] += ms;
      if (currentFrame - probe.last >= sampleRate / 4) {
        probe.last = currentFrame;
        this.port.postMessage({ type: "probe", quanta: probe.quanta, busyMs: probe.busyMs, byVoices: probe.byVoices,
                                startFrames: probe.startFrames.splice(0) });
      }
    }
    return true;
  }
}

registerProcessor("tonvale-mixer", TonvaleMixer);
