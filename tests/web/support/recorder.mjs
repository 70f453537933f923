// A recorder at the very end of the page's audio graph, the same in every engine and
// whichever node plays the mixer: whatever the page connects to its context's output
// goes through two analysers of the test's own first. The small one gives the level
// every 10 ms (the loudest sample of its last 21 ms), the large one a spectrum of the
// last 0.68 s for the pitch of a note. Installed in the page before the start tap, when
// the audio graph is built.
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
  return true;
}
