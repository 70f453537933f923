// The output spectrum: 256 magnitudes of a 512-point FFT of one window of channel 0,
// rectangular, scaled |X[k]| * 2 / 512, so that a full-scale sine that falls exactly on
// bin k reads 1.0 in bin k. The mixer's front computes it on the main thread from the
// window the mixer hands over, wherever that mixer runs.
#pragma once

namespace engine {

constexpr int kSpectrumSize = 512;
constexpr int kSpectrumBins = kSpectrumSize / 2;

void SpectrumOf(const float* window512, float* out256);

}  // namespace engine
