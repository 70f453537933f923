// The output spectrum's FFT.
#include "engine/audio/spectrum.h"

#include <cmath>
#include <complex>
#include <utility>

namespace engine {

namespace {

// Turns one window of real samples into bin magnitudes: SpectrumOf widens the samples to complex
// numbers, Fft transforms them in place, and the lower half is scaled and written out. The table
// of roots is built once, at the first transform, and only read afterwards.
struct Twiddles {
    std::complex<float> w[kSpectrumSize / 2];
    Twiddles() {
        for (int i = 0; i < kSpectrumSize / 2; ++i) {
            double a = -2.0 * M_PI * i / kSpectrumSize;
            w[i] = {(float)std::cos(a), (float)std::sin(a)};
        }
    }
};

// In-place radix-2 FFT of kSpectrumSize points.
void Fft(std::complex<float>* x) {
    static const Twiddles tw;
    const int n = kSpectrumSize;
    // Bit-reversed order: j counts with i but carries downwards from the top bit, so i = 1, 2, 3
    // meet j = 256, 128, 384. Testing i < j swaps each pair once instead of back again.
    for (int i = 1, j = 0; i < n; ++i) {
        int bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(x[i], x[j]);
    }
    for (int len = 2; len <= n; len <<= 1) {
        int step = n / len;
        for (int i = 0; i < n; i += len)
            for (int k = 0; k < len / 2; ++k) {
                std::complex<float> t = tw.w[k * step] * x[i + k + len / 2];
                x[i + k + len / 2] = x[i + k] - t;
                x[i + k] += t;
            }
    }
}

}  // namespace

void SpectrumOf(const float* w, float* out256) {
    std::complex<float> x[kSpectrumSize];
    for (int i = 0; i < kSpectrumSize; ++i) x[i] = {w[i], 0.0f};
    Fft(x);
    for (int k = 0; k < kSpectrumBins; ++k) out256[k] = std::abs(x[k]) * (2.0f / kSpectrumSize);
}

}  // namespace engine
