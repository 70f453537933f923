// The messages between a RemoteMixer (the main thread's front) and the MixerHost that
// runs the mixer elsewhere. Both directions are flat arrays of numbers, so that any
// channel that carries typed arrays carries them (a browser's message port, or a plain
// call in tests).
//
// Front to host, in order: commands of kCommandSize doubles each,
//   Start:    op, slot, generation, clip id, volume
//   Volume:   op, slot, generation, volume, 0
//   Release:  op, slot, generation, 0, 0
//   Spectrum: op, 0, 0, on (1) or off (0), 0      (the output window in every report, or not)
// and each clip once, before the first Start that names it.
//
// Host to front, after each block it mixes: for every voice it holds, kVoiceReportSize
// 32-bit integers (slot, generation, play position, ended), and the output window of
// 512 samples while the spectrum is on.
#pragma once

namespace engine::mixer_link {

enum Op { kStart = 1, kVolume = 2, kRelease = 3, kSpectrum = 4 };
constexpr int kCommandSize = 5;
constexpr int kVoiceReportSize = 4;

}  // namespace engine::mixer_link
