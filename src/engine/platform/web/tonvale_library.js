// The browser backend's JavaScript, linked into the program as a library (--js-library):
// the audio output on the page's AudioContext, the browser's decoders for pictures and
// clips, and the calls that tell the page (web/tonvale.html) what the program does. The
// C++ side declares these functions in library.h. The page hands over what it owns
// through Module: its AudioContext (tonvaleAudio) and its own hooks (tonvaleReady, ...).
mergeInto(LibraryManager.library, {
  // ---- Audio -------------------------------------------------------------------------

  // The page made the AudioContext in the tap that started the run (browsers start audio
  // only from a gesture) and left it in Module.tonvaleAudio. This adds the script
  // processor that pulls the mixer, and a level meter after it. Returns the period in
  // frames, or 0 when there is no Web Audio.
  tonvale_audio_open__deps: ['malloc'],
  tonvale_audio_open: function(frames) {
    const context = Module.tonvaleAudio;
    if (!context || !context.createScriptProcessor) return 0;
    // The period: at least the device's own (its base latency), which the audio thread
    // asks for in one go; a smaller one would have to be ready several times at once.
    while (frames < 4096 && frames < (context.baseLatency || 0) * context.sampleRate) frames *= 2;
    // The page may ask for another (a power of two from 256), to measure one.
    if ([256, 512, 1024, 2048, 4096].includes(Module.tonvaleAudioFrames)) frames = Module.tonvaleAudioFrames;
    const node = context.createScriptProcessor(frames, 0, 2);
    const pointer = _malloc(frames * 8);
    // What the page's tests read, kept only when they ask for it (the page's
    // "?audio-stats"): every sample written twice and a log of every period cost the
    // main thread, which the frames and the audio share.
    const stats = Module.tonvaleKeepAudioStats ? Module.tonvaleAudioStats = {
      frames: frames, rate: context.sampleRate, baseLatency: context.baseLatency || 0,
      periods: 0, sounding: 0, log: [],
      // The last eight seconds of the left channel, as played: the tests measure pitches
      // in it, from where a period's samples went (the log's last field).
      recent: new Float32Array(8 * context.sampleRate), at: 0
    } : null;
    node.onaudioprocess = function(event) {
      _tonvale_audio_pull(pointer, frames);
      const mixed = HEAPF32.subarray(pointer >> 2, (pointer >> 2) + frames * 2);
      const left = event.outputBuffer.getChannelData(0), right = event.outputBuffer.getChannelData(1);
      if (!stats) {
        for (let i = 0; i < frames; ++i) {
          left[i] = mixed[2 * i];
          right[i] = mixed[2 * i + 1];
        }
        return;
      }
      let peak = 0;
      const from = stats.at;
      for (let i = 0; i < frames; ++i) {
        const l = mixed[2 * i], r = mixed[2 * i + 1];
        left[i] = l;
        right[i] = r;
        peak = Math.max(peak, Math.abs(l), Math.abs(r));
        stats.recent[stats.at] = l;
        stats.at = (stats.at + 1) % stats.recent.length;
      }
      stats.periods++;
      if (peak > 1e-4) stats.sounding++;
      // When each period was mixed and when it plays, and how loud: the press-to-sound
      // measurement reads it.
      stats.log.push([performance.now(), context.currentTime, event.playbackTime, peak, from]);
      if (stats.log.length > 4096) stats.log.splice(0, 2048);
    };
    // What leaves the graph passes a meter on its way out.
    const meter = context.createAnalyser();
    meter.fftSize = 2048;
    node.connect(meter);
    meter.connect(context.destination);
    Module.tonvaleMeter = meter;
    Module.tonvaleAudioNode = node;
    return frames;
  },

  // 0 closed (or none), 1 suspended, 2 running.
  tonvale_audio_state: function() {
    const context = Module.tonvaleAudio;
    if (!context) return 0;
    return context.state === 'closed' ? 0 : context.state === 'running' ? 2 : 1;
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
});
