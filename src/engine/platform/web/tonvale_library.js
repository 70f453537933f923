// The browser backend's JavaScript, linked into the program as a library (--js-library):
// the audio output on the page's AudioContext, the browser's decoders for pictures and
// clips, and the calls that tell the page (web/tonvale.html) what the program does. The
// C++ side declares these functions in library.h. The page hands over what it owns
// through Module: its AudioContext (tonvaleAudio) and its own hooks (tonvaleReady, ...).
mergeInto(LibraryManager.library, {
  // ---- Audio -------------------------------------------------------------------------
  //
  // Two ways out, both ending in a level meter before the context's destination:
  //
  // - The audio worklet (mixer_worklet.js), made as the page loaded (web/audio_loader.js):
  //   the mixer runs on the audio thread. Commands and clips go to it through its port;
  //   its reports come back into the C++ front's buffers (web_audio.cpp).
  // - The script processor, where the browser has no AudioWorklet or the page forces it
  //   ("?audio=script"): its callback pulls the local mixer on this thread.
  //
  // A clip's samples are copied out of the heap once, as soon as it is decoded, into a
  // buffer of their own that is moved to the worklet (a transfer, no second copy); the
  // heap's copy is freed then. The audio thread copies each into its module between two
  // quanta (0.8 MB: a tenth of a millisecond or so).

  $TonvaleAudioOut: {
    node: null,      // the worklet's node, on the worklet path
    // What the page and its tests read of the way out: which it is, the clips sent.
    describe: function(path) {
      Module.tonvaleAudioStats = { path: path, clipsSent: 0, clipBytesSent: 0, clipsCopied: 0 };
    },
    // What leaves the graph passes a meter on its way out (the page reads its level).
    connect: function(context, node) {
      const meter = context.createAnalyser();
      meter.fftSize = 2048;
      node.connect(meter);
      meter.connect(context.destination);
      Module.tonvaleMeter = meter;
      Module.tonvaleAudioNode = node;
      Object.assign(Module.tonvaleAudioStats, { rate: context.sampleRate, baseLatency: context.baseLatency || 0,
                                                outputLatency: context.outputLatency || 0 });
    },
  },

  // Whether the page made the worklet for its context (1), and how it wants it: each
  // command posted on its own ("?audio-post=each": 2), the play positions the players
  // read and the worklet's timing figures kept for the tests (Module.tonvaleAudioProbe: 4).
  // Before the start tap hands the context over, the one the page made as it loaded.
  tonvale_audio_worklet: function() {
    const made = typeof TonvaleAudio === "object" ? TonvaleAudio : null;
    const context = Module.tonvaleAudio || (made && made.context);
    if (!context || !made || !made.node || made.failed || made.context !== context) return 0;
    return 1 | (made.posting === "each" ? 2 : 0) | (Array.isArray(Module.tonvaleAudioProbe) ? 4 : 0);
  },

  // The worklet path's link, as soon as the worklet is there (clips go to it from then
  // on): the reports' voices go to `voices` (room for 128 x 4 integers), the window to
  // `window` (512 floats).
  tonvale_audio_open_worklet__deps: ['$TonvaleAudioOut'],
  tonvale_audio_open_worklet: function(voices, window) {
    const made = TonvaleAudio;
    const node = TonvaleAudioOut.node = made.node;
    TonvaleAudioOut.describe("worklet");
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
  },

  // The worklet path's sound, from the start tap on: the node joins the graph.
  tonvale_audio_connect_worklet__deps: ['$TonvaleAudioOut'],
  tonvale_audio_connect_worklet: function() {
    const node = TonvaleAudioOut.node;
    if (Array.isArray(Module.tonvaleAudioProbe)) node.port.postMessage({ type: "probe" });
    TonvaleAudioOut.connect(Module.tonvaleAudio, node);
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
    TonvaleAudioOut.describe("script");
    TonvaleAudioOut.connect(context, node);
    Module.tonvaleAudioStats.frames = frames;
    return frames;
  },

  // 0: no context or a closed one, or a worklet that failed; 1 suspended; 2 running.
  tonvale_audio_state__deps: ['$TonvaleAudioOut'],
  tonvale_audio_state: function() {
    const context = Module.tonvaleAudio || (typeof TonvaleAudio === "object" && TonvaleAudio.context);
    if (!context || context.state === "closed") return 0;
    if (TonvaleAudioOut.node && TonvaleAudio.failed) return 0;
    return context.state === "running" ? 2 : 1;
  },

  // A batch of `count` commands (5 doubles each) for the worklet. The page's tests see
  // how many starts each batch held and the frames the page had counted as it went.
  tonvale_audio_post__deps: ['$TonvaleAudioOut'],
  tonvale_audio_post: function(commands, count) {
    const list = HEAPF64.slice(commands >> 3, (commands >> 3) + count * 5);
    const probe = Module.tonvaleAudioProbe;
    if (Array.isArray(probe)) {
      const posts = (probe.posts = probe.posts || []);
      let starts = 0;
      for (let i = 0; i < list.length; i += 5) starts += list[i] === 1;
      posts.push([typeof Tonvale === "object" ? (Tonvale.frames || 0) : 0, starts]);
      if (posts.length > 20000) posts.splice(0, 10000);
    }
    TonvaleAudioOut.node.port.postMessage({ type: "commands", list: list }, [list.buffer]);
  },

  // The first command of a batch waits. A frame posts its update's batch before it draws
  // (the platform's FrameUpdated); what comes after (the drawing, a report from the
  // worklet) goes when this task is done.
  tonvale_audio_wake: function() {
    queueMicrotask(function() { Module._tonvale_audio_flush(); });
  },

  // Clip `id` for the worklet, now: its samples are copied out of the heap into a buffer
  // of their own, which moves to the worklet with the message (a transfer, no second
  // copy). The heap's copy may go when this returns.
  tonvale_audio_send_clip__deps: ['$TonvaleAudioOut'],
  tonvale_audio_send_clip: function(id, at, channels, frames, rate) {
    const samples = HEAP16.slice(at >> 1, (at >> 1) + channels * frames);
    const stats = Module.tonvaleAudioStats, bytes = samples.byteLength;
    TonvaleAudioOut.node.port.postMessage({ type: "clip", id: id, channels: channels, frames: frames, rate: rate,
                                            samples: samples }, [samples.buffer]);
    stats.clipsSent++;
    stats.clipBytesSent += bytes;
    // Moved with the message, the buffer is empty here; one the browser copied is not.
    if (samples.buffer.byteLength !== 0) stats.clipsCopied++;
  },

  // The page's tests: a play position as a player read it, with the frame it was read in.
  tonvale_audio_probe: function(slot, generation, position) {
    const probe = Module.tonvaleAudioProbe;
    probe.push([typeof Tonvale === "object" ? (Tonvale.frames || 0) : 0, slot, generation, position]);
    if (probe.length > 100000) probe.splice(0, 50000);
  },

  // Hiding the page or leaving it suspends the audio; coming back resumes it. Where the
  // browser wants a new gesture for that, the page asks for a tap.
  tonvale_audio_suspend: function(suspend) {
    if (Module.tonvaleSetAudioSuspended) Module.tonvaleSetAudioSuspended(!!suspend);
  },

  // ---- The browser's decoders --------------------------------------------------------

  // The files waiting for a decoder and how many each kind has at work.
  $tonvaleDecoding: { pictures: { waiting: [], busy: 0 }, clips: { waiting: [], busy: 0, context: null } },

  // Hands the PNG file `name` (in the bundle) to createImageBitmap; 0 when it does not
  // take it. Only pictures without alpha: the browser's 2-D canvas keeps colours
  // premultiplied by alpha, which would round the colours of soft edges, while opaque
  // pictures come out exact. Two at a time, to keep the memory they take low.
  tonvale_decode_picture__deps: ['$FS', '$tonvaleDecoding', 'tonvale_picture_pixels', 'tonvale_picture_done'],
  tonvale_decode_picture: function(id, name) {
    if (typeof createImageBitmap !== 'function') return 0;
    let bytes;
    try {
      bytes = FS.readFile(UTF8ToString(name));
    } catch (e) {
      return 0;
    }
    // Colour type 2 (RGB), 0 (grey) or 3 (a palette), and no tRNS chunk making a colour
    // transparent.
    if (bytes.length < 33 || (bytes[25] !== 2 && bytes[25] !== 0 && bytes[25] !== 3)) return 0;
    for (let p = 8; p + 8 <= bytes.length;) {
      const size = ((bytes[p] << 24) | (bytes[p + 1] << 16) | (bytes[p + 2] << 8) | bytes[p + 3]) >>> 0;
      const type = String.fromCharCode(bytes[p + 4], bytes[p + 5], bytes[p + 6], bytes[p + 7]);
      if (type === 'tRNS') return 0;
      if (type === 'IDAT') break;
      p += 12 + size;
    }
    const queue = tonvaleDecoding.pictures;
    queue.waiting.push({ id: id, bytes: bytes });
    const pump = function() {
      while (queue.busy < 2 && queue.waiting.length) {
        const job = queue.waiting.shift();
        queue.busy++;
        createImageBitmap(new Blob([job.bytes], { type: 'image/png' }),
                          { colorSpaceConversion: 'none', premultiplyAlpha: 'none' })
          .then(function(bitmap) {
            // Copied out a band of rows per task, so the page never waits long. (A band
            // taller than the picture would make a canvas past the browser's limits for a
            // picture one pixel wide, which then reads as all zeros.)
            const w = bitmap.width, h = bitmap.height, band = Math.max(1, Math.min(h, Math.floor(262144 / w)));
            const canvas = typeof OffscreenCanvas === 'function' ? new OffscreenCanvas(w, band)
                                                                 : document.createElement('canvas');
            canvas.width = w;
            canvas.height = band;
            const g = canvas.getContext('2d', { willReadFrequently: true });
            const at = _tonvale_picture_pixels(job.id, w, h);
            if (!at) throw new Error('no room for the picture');
            const row = w * 4;
            return new Promise(function(done) {
              let y0 = 0;
              const copy = function() {
                const n = Math.min(band, h - y0);
                g.clearRect(0, 0, w, band);
                g.drawImage(bitmap, 0, y0, w, n, 0, 0, w, n);
                const rgba = g.getImageData(0, 0, w, n).data;
                // Rows bottom first, as the engine keeps them.
                for (let y = 0; y < n; ++y)
                  HEAPU8.set(rgba.subarray(y * row, (y + 1) * row), at + (h - 1 - y0 - y) * row);
                y0 += n;
                if (y0 < h) {
                  setTimeout(copy, 0);
                  return;
                }
                bitmap.close();
                _tonvale_picture_done(job.id, 1);
                done();
              };
              copy();
            });
          })
          .catch(function() { _tonvale_picture_done(job.id, 0); })
          .finally(function() {
            queue.busy--;
            pump();
          });
      }
    };
    pump();
    return 1;
  },

  // Decodes the Ogg (or WAV) clip `name` with an offline AudioContext, which needs no
  // gesture; 0 when the browser has none. Four at a time.
  tonvale_decode_clip__deps: ['$FS', '$tonvaleDecoding', 'tonvale_clip_samples', 'tonvale_clip_done'],
  tonvale_decode_clip: function(id, name) {
    const Offline = window.OfflineAudioContext || window.webkitOfflineAudioContext;
    if (!Offline) return 0;
    const queue = tonvaleDecoding.clips;
    try {
      // At the mixer's rate: the clips are made at it, so nothing is resampled.
      queue.context = queue.context || new Offline(2, 1, 48000);
      queue.waiting.push({ id: id, bytes: FS.readFile(UTF8ToString(name)) });
    } catch (e) {
      return 0;
    }
    const pump = function() {
      while (queue.busy < 4 && queue.waiting.length) {
        const job = queue.waiting.shift();
        queue.busy++;
        // decodeAudioData takes the buffer it is given: a copy of the file's bytes.
        queue.context.decodeAudioData(job.bytes.slice().buffer)
          .then(function(buffer) {
            const channels = buffer.numberOfChannels, frames = buffer.length;
            const at = _tonvale_clip_samples(job.id, channels, frames, buffer.sampleRate);
            if (!at) throw new Error('no room for the clip');
            const out = HEAP16.subarray(at >> 1, (at >> 1) + frames * channels);
            for (let c = 0; c < channels; ++c) {
              const plane = buffer.getChannelData(c);
              // 16-bit as stb_vorbis makes it: scaled by 32768, clamped.
              for (let i = 0; i < frames; ++i)
                out[i * channels + c] = Math.max(-32768, Math.min(32767, Math.round(plane[i] * 32768)));
            }
            _tonvale_clip_done(job.id, 1);
          })
          .catch(function() { _tonvale_clip_done(job.id, 0); })
          .finally(function() {
            queue.busy--;
            pump();
          });
      }
    };
    pump();
    return 1;
  },

  // ---- The page ----------------------------------------------------------------------

  // The program is ready: the page shows its start overlay, whose tap calls
  // Module._tonvale_start.
  tonvale_page_ready__deps: ['tonvale_start'],
  tonvale_page_ready: function(items) {
    if (Module.tonvaleReady) Module.tonvaleReady(items);
  },
  tonvale_page_failed: function(message) {
    if (Module.tonvaleFailed) Module.tonvaleFailed(UTF8ToString(message));
  },
  tonvale_page_trace: function(line) {
    if (Module.tonvaleTrace) Module.tonvaleTrace(UTF8ToString(line));
  },
  tonvale_page_decoded: function(done, total) {
    if (Module.tonvaleDecoded) Module.tonvaleDecoded(done, total);
  },
  tonvale_page_started: function() {
    if (Module.tonvaleStarted) Module.tonvaleStarted();
  },
  // The browser took the WebGL context (a phone short of memory, a GPU reset). What the
  // GPU held is gone, and the page starts again from a tap.
  tonvale_page_context_lost: function() {
    if (Module.tonvaleContextLost) Module.tonvaleContextLost();
  },
  // After each frame: the page counts them, and how long each took on the main thread
  // (its tests measure the frame rate, the time to the first frame and what is left for
  // audio).
  tonvale_page_frame: function(frames, ms) {
    if (Module.tonvaleFrame) Module.tonvaleFrame(frames, ms);
  },
  // Runs the frame that is due right after the input handler that calls this: a
  // microtask, as the browser holds other tasks back after a touch until its next refresh.
  tonvale_frame_after_input: function() {
    queueMicrotask(function() { Module._tonvale_input_frame(); });
  },
});
