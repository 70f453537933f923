// Readers and the pitch estimate of the asset tests.
#include "asset_files.h"

#include <stb/stb_image.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <fstream>

namespace asset_test {

// Turns WAV and PNG files into plain arrays and measures pitch and loudness on the samples.
// ReadWav yields interleaved floats, which PowerDb takes as they are, while Mono averages them
// into the single channel that PeakHz and LevelDb work on. The readers report failure through
// their return value, and nothing is kept between calls.
std::string AssetRoot() { return TONVALE_BUILD_ASSET_DIR; }

// The format fields are written before the samples are reached, so a failed read can leave wav
// partly filled.
bool ReadWav(const std::string& path, Wav& wav) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto u32 = [&](size_t at) {
        uint32_t v;
        std::memcpy(&v, &bytes[at], 4);
        return v;
    };
    auto u16 = [&](size_t at) {
        uint16_t v;
        std::memcpy(&v, &bytes[at], 2);
        return v;
    };
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) || std::memcmp(&bytes[8], "WAVE", 4))
        return false;
    bool haveFormat = false;
    // Walks the chunks, each an 8-byte header and a body, skipping unknown ones. The format must
    // come before the samples, and the first data chunk ends the walk.
    for (size_t at = 12; at + 8 <= bytes.size();) {
        const uint32_t size = u32(at + 4);
        const size_t body = at + 8;
        if (body + size > bytes.size()) return false;
        // The last field read below ends at byte 16 of the body, hence the minimum size.
        if (!std::memcmp(&bytes[at], "fmt ", 4) && size >= 16) {
            if (u16(body) != 1) return false;  // PCM only
            wav.channels = u16(body + 2);
            wav.rate = static_cast<int>(u32(body + 4));
            wav.bits = u16(body + 14);
            haveFormat = true;
        } else if (!std::memcmp(&bytes[at], "data", 4)) {
            if (!haveFormat || wav.bits != 16) return false;
            wav.samples.resize(size / 2);
            for (size_t i = 0; i < wav.samples.size(); ++i) {
                int16_t s;
                std::memcpy(&s, &bytes[body + 2 * i], 2);
                wav.samples[i] = static_cast<float>(s / 32768.0);
            }
            return wav.channels > 0;
        }
        // Bodies are padded to an even length: a 5-byte body at 20 puts the next header at 26.
        at = body + size + (size & 1);
    }
    return false;
}

// With zero channels Frames() is 0, so the division below is not reached.
std::vector<double> Mono(const Wav& wav) {
    std::vector<double> out(wav.Frames());
    for (size_t i = 0; i < out.size(); ++i) {
        double sum = 0;
        for (int c = 0; c < wav.channels; ++c) sum += wav.samples[i * wav.channels + c];
        out[i] = sum / wav.channels;
    }
    return out;
}

namespace {

// In-place iterative radix-2 FFT; the size must be a power of two.
void Transform(std::vector<std::complex<double>>& a) {
    const size_t n = a.size();
    // Bit-reversal reordering: j counts with its carry running down from the top bit. For n = 8, i
    // = 1, 2, 3 gives j = 4, 2, 6; the i < j test swaps each pair once.
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    std::vector<std::complex<double>> twiddle(n / 2);
    // One table serves every stage: shorter transforms step through it by n / len.
    for (size_t k = 0; k < n / 2; ++k) twiddle[k] = std::polar(1.0, -2.0 * M_PI * k / n);
    for (size_t len = 2; len <= n; len <<= 1) {
        const size_t stride = n / len;
        for (size_t i = 0; i < n; i += len)
            for (size_t k = 0; k < len / 2; ++k) {
                const std::complex<double> t = twiddle[k * stride] * a[i + k + len / 2];
                a[i + k + len / 2] = a[i + k] - t;
                a[i + k] += t;
            }
    }
}

}  // namespace

double PeakHz(const std::vector<double>& x, int rate, size_t start, size_t length, double expectHz,
              double cents) {
    size_t n = 1;
    while (n < length) n <<= 1;
    std::vector<std::complex<double>> spectrum(n);
    // Samples past the end of x stay zero, as does the padding up to n.
    for (size_t i = 0; i < length && start + i < x.size(); ++i)
        spectrum[i] = x[start + i] * (0.5 - 0.5 * std::cos(2.0 * M_PI * i / (length - 1)));
    Transform(spectrum);
    const double bin = static_cast<double>(rate) / n;
    // At 48000 Hz, 96000 samples pad to 131072, so a bin is about 0.366 Hz; 440 Hz within 150
    // cents searches bins 1101 to 1311.
    const auto lo = static_cast<size_t>(expectHz * std::pow(2.0, -cents / 1200.0) / bin);
    const auto hi = static_cast<size_t>(expectHz * std::pow(2.0, cents / 1200.0) / bin) + 1;
    size_t peak = lo;
    for (size_t k = lo; k <= hi; ++k)
        if (std::abs(spectrum[k]) > std::abs(spectrum[peak])) peak = k;
    // A note's strings beat, which makes its tallest bin wander with the window: take the
    // energy centroid of the peak, a few hertz either side of it.
    const double peakHz = static_cast<double>(peak) * bin;
    const double half = 3.0 + 0.006 * peakHz;
    double sum = 0, weighted = 0;
    for (size_t k = static_cast<size_t>((peakHz - half) / bin); k * bin <= peakHz + half; ++k) {
        sum += std::norm(spectrum[k]);
        weighted += std::norm(spectrum[k]) * k * bin;
    }
    // In silence no bin beats the first, so the result is the low edge of the search.
    return sum > 0 ? weighted / sum : peakHz;
}

double PowerDb(const Wav& wav, size_t start, size_t length) {
    double sum = 0;
    size_t count = 0;
    // Start and length are frames, scaled here to interleaved samples; count holds only those that
    // exist, so a range cut short by the end is not diluted.
    for (size_t i = start * wav.channels; i < (start + length) * wav.channels && i < wav.samples.size(); ++i, ++count)
        sum += static_cast<double>(wav.samples[i]) * wav.samples[i];
    // The tiny offset keeps the logarithm finite: silence or an empty range gives -200 dB.
    return 10.0 * std::log10(sum / (count ? count : 1) + 1e-20);
}

// On a Mono mix, channels of opposite sign cancel here, whereas PowerDb still counts both.
double LevelDb(const std::vector<double>& x, size_t start, size_t length) {
    double sum = 0;
    size_t count = 0;
    for (size_t i = start; i < start + length && i < x.size(); ++i, ++count) sum += x[i] * x[i];
    return 10.0 * std::log10(sum / (count ? count : 1) + 1e-20);
}

bool ReadPng(const std::string& path, Image& image) {
    int w = 0, h = 0, n = 0;
    // Asking for 4 channels gives files without alpha an alpha of 255.
    unsigned char* data = stbi_load(path.c_str(), &w, &h, &n, 4);
    if (!data) return false;
    image.width = w;
    image.height = h;
    image.rgba.assign(data, data + static_cast<size_t>(w) * h * 4);
    stbi_image_free(data);
    return true;
}

}  // namespace asset_test
