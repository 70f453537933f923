// Pitch helpers for the tests that listen to the program's audio: the energy of one
// frequency in a stretch of a clip.
#pragma once

#include <cmath>
#include <cstdint>

#include "engine/resources/resources.h"

namespace pitch {

// Energy of channel 0 at one frequency over [start, start + n), Hann-windowed.
inline double Goertzel(const engine::AudioClip& a, int64_t start, int n, double freq) {
    const double w = 2 * M_PI * freq / a.sampleRate;
    double s1 = 0, s2 = 0;
    for (int i = 0; i < n; ++i) {
        const double hann = 0.5 - 0.5 * std::cos(2 * M_PI * i / (n - 1));
        const double x = a.samples[(size_t)(start + i) * a.channels] * hann;
        const double s = x + 2 * std::cos(w) * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    return s1 * s1 + s2 * s2 - 2 * std::cos(w) * s1 * s2;
}

// The equal-tempered frequency of a note number (69 is 440 Hz).
inline double NoteFrequency(int note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }

}  // namespace pitch
