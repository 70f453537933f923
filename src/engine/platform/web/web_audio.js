// The main thread's side of the browser's audio output (linked with --js-library; the C++
// side is web_audio.cpp). Two ways out, both ending in a level meter before the
// context's destination:
//
// - The audio worklet (mixer_worklet.js), made as the page loaded (audio_loader.js): the
//   mixer runs on the audio thread. Commands and clips go to it through its port; its
//   reports come back into the C++ front's buffers.
// - The script processor, where the browser has no AudioWorklet or the page forces it
//   ("?audio=script"): its callback pulls the local mixer on this thread, as it always did.
//
// A clip's samples are copied out of the heap once, into a buffer of their own that is
// moved to the worklet (a transfer, no second copy); the heap's copy is freed then. Clips
// go one at a time, a few milliseconds apart, so that the audio thread never copies many
// at once into its module; one whose voice is about to start goes at once.
mergeInto(LibraryManager.library, {
  $TonvaleAudioOut: {
    node: null,      // the worklet's node, on the worklet path
    clips: [],       // clips waiting to go: {id, samples, count, channels, frames, rate}
    pumping: false,
    // Milliseconds between two clips: the audio thread copies one (0.8 MB, a tenth of a
    // millisecond or so) between its quanta, never a pile of them.
    clipSpacingMs: 8,

    sendClip: function(clip) {
      const samples = HEAP16.slice(clip.samples >> 1, (clip.samples >> 1) + clip.count);
      const stats = Module.tonvaleAudioStats, bytes = samples.byteLength;
      TonvaleAudioOut.node.port.postMessage({ type: "clip", id: clip.id, channels: clip.channels, frames: clip.frames,
                                              rate: clip.rate, samples: samples }, [samples.buffer]);
      Module._tonvale_audio_clip_sent(clip.id);
      stats.clipsSent++;
      stats.clipBytesSent += bytes;
      // Moved with the message, the buffer is empty here; one the browser copied is not.
      if (samples.buffer.byteLength !== 0) stats.clipsCopied++;
    },
    pump: function() {
      const clip = TonvaleAudioOut.clips.shift();
      if (clip) TonvaleAudioOut.sendClip(clip);
      TonvaleAudioOut.pumping = TonvaleAudioOut.clips.length > 0;
      if (TonvaleAudioOut.pumping) setTimeout(TonvaleAudioOut.pump, TonvaleAudioOut.clipSpacingMs);
    },
    // What leaves the graph passes a meter on its way out (the page reads its level).
    connect: function(context, node) {
      const meter = context.createAnalyser();
      meter.fftSize = 2048;
      node.connect(meter);
      meter.connect(context.destination);
      Module.tonvaleMeter = meter;
      Module.tonvaleAudioNode = node;
      Module.tonvaleAudioStats = { path: node === TonvaleAudioOut.node ? "worklet" : "script",
                                   rate: context.sampleRate, baseLatency: context.baseLatency || 0,
                                   outputLatency: context.outputLatency || 0,
                                   clipsSent: 0, clipBytesSent: 0, clipsCopied: 0 };
    },
  },

  // Whether the page made the worklet for the context it started (1), and how it wants
  // it: each command posted on its own ("?audio-post=each": 2), the play positions the
  // players read and the worklet's timing figures kept for the tests (Module.tonvaleAudioProbe: 4).
  tonvale_audio_worklet: function() {
    const context = Module.tonvaleAudio, made = typeof TonvaleAudio === "object" ? TonvaleAudio : null;
    if (!context || !made || !made.node || made.context !== context) return 0;
    return 1 | (made.posting === "each" ? 2 : 0) | (Array.isArray(Module.tonvaleAudioProbe) ? 4 : 0);
  },

  // The worklet path: the reports' voices go to `voices` (room for 128 x 4 integers), the
  // window to `window` (512 floats).
  tonvale_audio_open_worklet__deps: ['$TonvaleAudioOut'],
  tonvale_audio_open_worklet: function(voices, window) {
    const context = Module.tonvaleAudio, made = TonvaleAudio;
    const node = TonvaleAudioOut.node = made.node;
    node.port.onmessage = function(e) {
      const m = e.data;
      if (m.type === "report") {
        HEAP32.set(m.voices, voices >> 2);
        if (m.window) HEAPF32.set(m.window, window >> 2);
        Module._tonvale_audio_report(m.voices.length / 4, m.window ? 1 : 0);
      } else if (m.type === "probe" && Module.tonvaleAudioProbe) {
        Module.tonvaleAudioProbe.worklet = m;
        (Module.tonvaleAudioProbe.startFrames = Module.tonvaleAudioProbe.startFrames || []).push(...m.startFrames);
      }
    };
    node.onprocessorerror = function() { made.failed = true; };
    if (Array.isArray(Module.tonvaleAudioProbe)) node.port.postMessage({ type: "probe" });
    TonvaleAudioOut.connect(context, node);
  },

  // The script processor and the local mixer's pull; returns the period it took (frames),
  // 0 without Web Audio.
  tonvale_audio_open_script__deps: ['$TonvaleAudioOut'],
  tonvale_audio_open_script: function(frames) {
    const context = Module.tonvaleAudio;
    if (!context || !context.createScriptProcessor) return 0;
    // The period: at least the device's own (its base latency), which the audio thread
    // asks for in one go; a smaller one would have to be ready several times at once.
    while (frames < 4096 && frames < (context.baseLatency || 0) * context.sampleRate) frames *= 2;
    // The page may ask for another (a power of two from 256), to measure one.
    if ([256, 512, 1024, 2048, 4096].includes(Module.tonvaleAudioFrames)) frames = Module.tonvaleAudioFrames;
    const node = context.createScriptProcessor(frames, 0, 2);
    const pointer = Module._malloc(frames * 8);
    // The page's tests: what each period mixed, and when (the graph may play it late, or
    // play an old period again in its place).
    const probe = Array.isArray(Module.tonvaleAudioProbe) ? Module.tonvaleAudioProbe : null;
    if (probe) probe.mixed = [];
    node.onaudioprocess = function(event) {
      Module._tonvale_audio_pull(pointer, frames);
      const mixed = HEAPF32.subarray(pointer >> 2, (pointer >> 2) + frames * 2);
      const left = event.outputBuffer.getChannelData(0), right = event.outputBuffer.getChannelData(1);
      for (let i = 0; i < frames; ++i) {
        left[i] = mixed[2 * i];
        right[i] = mixed[2 * i + 1];
      }
      if (!probe) return;
      probe.mixed.push({ at: performance.now(), left: left.slice(), right: right.slice() });
      if (probe.mixed.length > (40 * context.sampleRate) / frames) probe.mixed.shift();
    };
    TonvaleAudioOut.connect(context, node);
    Module.tonvaleAudioStats.frames = frames;
    return frames;
  },

  // 0: no context or a closed one, or a worklet that failed; 1 suspended; 2 running.
  tonvale_audio_state__deps: ['$TonvaleAudioOut'],
  tonvale_audio_state: function() {
    const context = Module.tonvaleAudio;
    if (!context || context.state === "closed") return 0;
    if (TonvaleAudioOut.node && TonvaleAudio.failed) return 0;
    return context.state === "running" ? 2 : 1;
  },

  // A batch of `count` commands (5 doubles each) for the worklet.
  tonvale_audio_post__deps: ['$TonvaleAudioOut'],
  tonvale_audio_post: function(commands, count) {
    const list = HEAPF64.slice(commands >> 3, (commands >> 3) + count * 5);
    TonvaleAudioOut.node.port.postMessage({ type: "commands", list: list }, [list.buffer]);
  },

  // The first command of a batch waits: the batch goes when this frame's task is done.
  tonvale_audio_wake: function() {
    queueMicrotask(function() { Module._tonvale_audio_flush(); });
  },

  // Clip `id` for the worklet: queued, or sent at once when `now` (a voice of it starts).
  // Called again with `now` for a clip still queued. Its samples stay where they are
  // until tonvale_audio_clip_sent says they went.
  tonvale_audio_send_clip__deps: ['$TonvaleAudioOut'],
  tonvale_audio_send_clip: function(id, samples, channels, frames, rate, now) {
    const out = TonvaleAudioOut, queued = out.clips.findIndex(function(c) { return c.id === id; });
    const clip = queued >= 0 ? out.clips.splice(queued, 1)[0]
                             : { id: id, samples: samples, count: channels * frames, channels: channels, frames: frames, rate: rate };
    if (now) {
      out.sendClip(clip);
      return;
    }
    out.clips.push(clip);
    if (!out.pumping) {
      out.pumping = true;
      setTimeout(out.pump, 0);
    }
  },

  // The page's tests: a play position as a player read it, with the frame it was read in.
  tonvale_audio_probe: function(slot, generation, position) {
    const probe = Module.tonvaleAudioProbe;
    probe.push([typeof Tonvale === "object" ? (Tonvale.frames || 0) : 0, slot, generation, position]);
    if (probe.length > 100000) probe.splice(0, 50000);
  },
});
