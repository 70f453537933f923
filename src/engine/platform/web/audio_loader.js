// The page's audio, made while the page loads (served as tonvale-audio.js, before the
// program): the AudioContext, and where the browser has AudioWorklet, the mixer's worklet
// with its own small wasm module, so that the first tap finds them ready. The context is
// made suspended (browsers start audio only from a gesture); the page's tap resumes it.
//
//   TonvaleAudio.make()        the context (made now if it is not there yet)
//   TonvaleAudio.settled(then) calls `then` once the worklet is there or has failed
//   TonvaleAudio.node          the worklet's node, or null (the script processor then plays)
//
// "?audio=script" leaves the worklet out (the old path, for comparing them);
// "?audio-latency=interactive|balanced|playback|<seconds>" sets the context's latency hint;
// "?audio-post=each" has the main thread post each command to the worklet on its own,
// not one batch per frame.
"use strict";
(function () {
  const Kind = window.AudioContext || window.webkitAudioContext;
  const query = new URLSearchParams(location.search);
  // The latency hint: "interactive", which browsers take for the smallest device buffer
  // they run safely (a number below it comes out the same: measured, "interactive",
  // "balanced" and 3 ms gave the same latencies and the same press to sound). The worklet
  // itself adds nothing to it: it renders each quantum when the device asks.
  const hintText = query.get("audio-latency") || "interactive";
  const latencyHint = /^[0-9.]+$/.test(hintText) ? Number(hintText) : hintText;
  const audio = window.TonvaleAudio = {
    context: null,
    node: null,
    failed: false,
    error: null,
    moduleBytes: 0,
    latencyHint: latencyHint,
    posting: query.get("audio-post") === "each" ? "each" : "frame",
    make: function() {
      if (!audio.context && Kind) audio.context = new Kind({ latencyHint: latencyHint, sampleRate: 48000 });
      return audio.context;
    },
    settled: function(then) {
      ready.then(then, then);
    },
  };

  async function makeWorklet() {
    if (!Kind || query.get("audio") === "script" || typeof AudioWorkletNode !== "function" ||
        typeof WebAssembly !== "object")
      return;
    const context = audio.make();
    if (!context.audioWorklet || context.sampleRate !== 48000) return;
    const [bytes] = await Promise.all([
      fetch("tonvale-mixer.wasm").then(function(r) {
        if (!r.ok) throw new Error("tonvale-mixer.wasm: " + r.status);
        return r.arrayBuffer();
      }),
      context.audioWorklet.addModule("tonvale-mixer-worklet.js"),
    ]);
    const node = new AudioWorkletNode(context, "tonvale-mixer",
                                      { numberOfInputs: 0, numberOfOutputs: 1, outputChannelCount: [2] });
    await new Promise(function(ok, fail) {
      node.onprocessorerror = function() { fail(new Error("the mixer's worklet failed")); };
      node.port.onmessage = function(e) {
        if (e.data.type === "ready") {
          audio.moduleBytes = e.data.moduleBytes;
          ok();
        } else if (e.data.type === "failed") {
          fail(new Error(e.data.error));
        }
      };
      node.port.postMessage({ type: "module", bytes: bytes }, [bytes]);
    });
    audio.node = node;
  }

  const ready = makeWorklet().catch(function(e) {
    // Without the worklet the script processor plays, on the main thread.
    audio.error = String(e && e.message || e);
    console.warn("Tonvale: no audio worklet (" + audio.error + "); the main thread mixes");
  });
})();
