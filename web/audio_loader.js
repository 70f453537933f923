// The page's audio, made while the page loads: the AudioContext and, where the browser has
// AudioWorklet, the mixer's worklet with its own small wasm module, so that the first tap
// finds them ready. The context is made suspended (browsers start audio only from a
// gesture); the start tap resumes it (audio_start.js keeps it going). The page calls
// `load` with its resolver of the site's hashed file names.
//
//   TonvaleAudio.load(file)    makes the context and starts making the worklet
//   TonvaleAudio.context       the context (null where the browser has no Web Audio)
//   TonvaleAudio.settled(then) calls `then` once the worklet is there or has failed
//   TonvaleAudio.node          the worklet's node, or null (the script processor then plays)
//
// Every piece is found by what the browser offers (AudioWorkletNode, WebAssembly, the
// context's audioWorklet and its rate), never by which browser it is. No
// SharedArrayBuffer: everything goes by messages, so a plain static host (no cross-origin
// isolation) plays on the worklet's path.
//
// "?audio=script" leaves the worklet out (the fallback, for comparing the two);
// "?audio-latency=interactive|balanced|playback|<seconds>" sets the context's latency hint;
// "?audio-post=each" has the main thread post each command to the worklet on its own,
// not one batch per frame.
"use strict";
window.TonvaleAudio = (function () {
  const Kind = window.AudioContext || window.webkitAudioContext;
  const query = new URLSearchParams(location.search);
  // The latency hint: "interactive", which browsers take for the smallest device buffer
  // they run safely (measured: "interactive", "balanced" and 3 ms gave the same base and
  // output latencies and the same press to sound in Chromium; "playback" doubled them).
  // The worklet adds nothing to it: it renders each quantum when the device asks.
  const hintText = query.get("audio-latency") || "interactive";
  const latencyHint = /^[0-9.]+$/.test(hintText) ? Number(hintText) : hintText;
  let ready = Promise.resolve();

  const audio = {
    context: null,
    node: null,
    failed: false,  // the worklet's processor failed after it started
    error: null,    // why there is no worklet, where there is none
    moduleBytes: 0,
    latencyHint: latencyHint,
    forcedScript: query.get("audio") === "script",
    posting: query.get("audio-post") === "each" ? "each" : "frame",
    load(file) {
      if (!Kind || audio.context) return;
      try {
        audio.context = new Kind({ latencyHint: latencyHint, sampleRate: 48000 });
      } catch (e) {
        audio.context = null;
        return;
      }
      ready = makeWorklet(audio.context, file).catch((e) => {
        // Without the worklet the script processor plays, on the main thread.
        audio.node = null;
        audio.error = String((e && e.message) || e);
        console.warn("Tonvale: no audio worklet (" + audio.error + "); the main thread mixes");
      });
    },
    settled(then) {
      ready.then(then, then);
    },
  };

  async function makeWorklet(context, file) {
    if (audio.forcedScript) throw new Error("the page asked for the script processor");
    if (typeof AudioWorkletNode !== "function" || !context.audioWorklet) throw new Error("no AudioWorklet");
    if (typeof WebAssembly !== "object") throw new Error("no WebAssembly");
    if (context.sampleRate !== 48000) throw new Error("the context runs at " + context.sampleRate + " Hz");
    const [bytes] = await Promise.all([
      fetch(file("tonvale-mixer.wasm")).then((r) => {
        if (!r.ok) throw new Error("tonvale-mixer.wasm: " + r.status);
        return r.arrayBuffer();
      }),
      context.audioWorklet.addModule(file("tonvale-mixer-worklet.js")),
    ]);
    const node = new AudioWorkletNode(context, "tonvale-mixer",
                                      { numberOfInputs: 0, numberOfOutputs: 1, outputChannelCount: [2] });
    await new Promise((ok, fail) => {
      node.onprocessorerror = () => fail(new Error("the mixer's worklet failed"));
      node.port.onmessage = (e) => {
        if (e.data.type === "ready") {
          audio.moduleBytes = e.data.moduleBytes;
          ok();
        } else if (e.data.type === "failed") {
          fail(new Error(e.data.error));
        }
      };
      // The module's bytes are moved to the audio thread, which compiles them there.
      node.port.postMessage({ type: "module", bytes: bytes }, [bytes]);
    });
    audio.node = node;
  }

  return audio;
})();
