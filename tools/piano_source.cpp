// Decoding, analysis, pitch shifting and WAV output for the clip generators.
#include "piano_source.h"

#include <samplerate.h>

#define STB_VORBIS_HEADER_ONLY
#include <stb/stb_vorbis.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace tools {

namespace {

// Being noreturn, it lets callers go on without a guard: after a failed check no code runs, so
// LoadSource can use the decoder right after testing it.
[[noreturn]] void Fail(const std::string& message) {
    std::fprintf(stderr, "error: %s\n", message.c_str());
    std::exit(1);
}

// In-place radix-2 forward transform without scaling. The length must be a power of two, which
// MeasurePartial ensures by doubling n from 1.
void Fft(std::vector<std::complex<double>>& a) {
    const size_t n = a.size();
    // Here j counts in bit-reversed order by carrying from the top bit down: for n = 8 it runs 4,
    // 2, 6, 1, 5, 3, 7. Swapping only when i < j exchanges each pair once; a second swap would
    // undo the first.
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1) {
        const double angle = -2.0 * M_PI / static_cast<double>(len);
        const std::complex<double> step(std::cos(angle), std::sin(angle));
        for (size_t i = 0; i < n; i += len) {
            std::complex<double> w(1.0, 0.0);
            for (size_t k = 0; k < len / 2; ++k) {
                const std::complex<double> u = a[i + k];
                const std::complex<double> v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
                w *= step;
            }
        }
    }
}

}  // namespace

double EqualTemperedHz(int midi) { return 440.0 * std::pow(2.0, (midi - 69) / 12.0); }

std::string SampleFileName(int midi) {
    // Recordings lie three semitones apart, and an empty name marks a pitch class without one. The
    // range check in front also keeps a negative note from indexing the table. Note 63 gives index
    // 3 and octave 63 / 12 - 1 = 4, so "D#4v10.ogg".
    static const char* const kNames[12] = {"C", "", "", "D#", "", "", "F#", "", "", "A", "", ""};
    if (midi < 21 || midi > 108) return {};
    const char* name = kNames[midi % 12];
    if (!*name) return {};
    return std::string(name) + std::to_string(midi / 12 - 1) + "v10.ogg";
}

int NearestSourceNote(int midi) {
    // The lower neighbour is tried first at each distance: 61 takes 60, while 62 finds nothing at
    // 61 and takes 63. A note more than two semitones outside 21 to 108 comes back unchanged, with
    // no sample to its name.
    for (int distance = 0; distance < 3; ++distance) {
        if (!SampleFileName(midi - distance).empty()) return midi - distance;
        if (!SampleFileName(midi + distance).empty()) return midi + distance;
    }
    return midi;
}

size_t FindAttack(const Stereo& audio, float fraction) {
    float peak = 0.0f;
    for (float s : audio.samples) peak = std::max(peak, std::fabs(s));
    const float threshold = peak * fraction;
    // Either channel can trigger, and halving the interleaved index gives the frame. Silence makes
    // the threshold zero, so frame 0 matches at once.
    for (size_t i = 0; i < audio.samples.size(); ++i)
        if (std::fabs(audio.samples[i]) >= threshold) return i / 2;
    return 0;
}

double MeasurePartial(const Stereo& audio, size_t start, size_t length, double expectHz) {
    size_t n = 1;
    while (n < length * 2) n <<= 1;
    // Padding to at least 2^18 points makes a bin 48000 / 262144, about 0.18 Hz, fine enough for
    // differences of a few cents in the middle range.
    if (n < (1u << 18)) n = 1u << 18;
    std::vector<std::complex<double>> buf(n);
    // Audio that ends early leaves the rest of the buffer zero, so a short recording is still
    // measured over what it has.
    for (size_t i = 0; i < length && start + i < audio.Frames(); ++i) {
        const double hann = 0.5 - 0.5 * std::cos(2.0 * M_PI * i / (length - 1));
        const size_t f = start + i;
        buf[i] = hann * 0.5 * (audio.samples[2 * f] + audio.samples[2 * f + 1]);
    }
    Fft(buf);
    const double binHz = static_cast<double>(kRate) / n;
    // The bounds round outwards so the whole +-50 cents is searched: for 440 Hz, bins 2334 to
    // 2474.
    const auto lo = static_cast<size_t>(expectHz * std::pow(2.0, -0.5 / 12.0) / binHz);
    const auto hi = static_cast<size_t>(expectHz * std::pow(2.0, 0.5 / 12.0) / binHz) + 1;
    size_t best = lo;
    for (size_t k = lo; k <= hi; ++k)
        if (std::abs(buf[k]) > std::abs(buf[best])) best = k;
    // The two or three strings of a note beat against each other, so the tallest bin of
    // their joint peak moves with the window; the energy centroid of the peak does not.
    const double peakHz = static_cast<double>(best) * binHz;
    // The centroid's half width is 3 Hz plus 0.6% (about 10 cents) of the peak: 5.6 Hz at 440 Hz.
    // The fixed part keeps enough bins around low notes.
    const double half = 3.0 + 0.006 * peakHz;
    double sum = 0.0, weighted = 0.0;
    for (auto k = static_cast<size_t>((peakHz - half) / binHz); k * binHz <= peakHz + half; ++k) {
        const double p = std::norm(buf[k]);
        sum += p;
        weighted += p * static_cast<double>(k) * binHz;
    }
    // With no energy the result is the bottom of the search range instead of 0 / 0, so ratios
    // formed from it stay finite.
    return sum > 0.0 ? weighted / sum : peakHz;
}

SourceNote LoadSource(const std::string& dir, int midi, double seconds) {
    SourceNote src;
    src.midi = midi;
    const std::string path = dir + "/" + SampleFileName(midi);
    int error = 0;
    stb_vorbis* vorbis = stb_vorbis_open_filename(path.c_str(), &error, nullptr);
    if (!vorbis) Fail("cannot decode " + path);
    const stb_vorbis_info info = stb_vorbis_get_info(vorbis);
    if (static_cast<int>(info.sample_rate) != kRate || info.channels < 1)
        Fail(path + ": expected 48 kHz audio");
    const auto wanted = static_cast<size_t>(seconds * kRate);
    std::vector<float> chunk(4096 * 2);
    src.audio.samples.reserve(wanted * 2);
    while (src.audio.Frames() < wanted) {
        // The size passed is in floats over both channels, but the return value counts frames,
        // hence 2 * got below. The last chunk may overshoot `wanted`; the resize after the loop
        // trims it.
        const int got = stb_vorbis_get_samples_float_interleaved(
            vorbis, 2, chunk.data(), static_cast<int>(chunk.size()));
        if (got <= 0) break;
        src.audio.samples.insert(src.audio.samples.end(), chunk.begin(), chunk.begin() + 2 * got);
    }
    stb_vorbis_close(vorbis);
    if (info.channels == 1)  // the decoder leaves the second channel silent for mono files
        for (size_t i = 0; i + 1 < src.audio.samples.size(); i += 2)
            src.audio.samples[i + 1] = src.audio.samples[i];
    src.audio.samples.resize(std::min(src.audio.samples.size(), wanted * 2));
    src.attack = FindAttack(src.audio);
    // Needs the attack found first: the window opens 7200 frames (0.15 s) after it and lasts two
    // seconds.
    src.partialHz = MeasurePartial(src.audio, src.attack + kRate * 15 / 100, kRate * 2,
                                   EqualTemperedHz(midi));
    return src;
}

Stereo Shift(const SourceNote& src, double ratio, double preAttackSeconds, size_t frames,
             int quality) {
    // The lead is counted in source frames, which resampling shortens by `ratio`: at 1.0595, 3 ms
    // needs 153 source frames to come out as 144. An attack too near the start gets a shorter
    // lead.
    const auto lead = static_cast<size_t>(std::lround(preAttackSeconds * kRate * ratio));
    const size_t begin = src.attack > lead ? src.attack - lead : 0;
    // Each output frame consumes `ratio` source frames. The 512 extra keep the resampler supplied
    // past the last wanted frame, and whatever lies beyond the recording stays zero.
    const size_t need = static_cast<size_t>(std::ceil(frames * ratio)) + 512;
    std::vector<float> in(need * 2, 0.0f);
    const size_t avail = std::min(need, src.audio.Frames() - begin);
    std::copy_n(src.audio.samples.begin() + 2 * begin, avail * 2, in.begin());

    Stereo out;
    out.samples.assign(frames * 2 + 4096, 0.0f);
    SRC_DATA data{};
    data.data_in = in.data();
    data.input_frames = static_cast<long>(need);
    data.data_out = out.samples.data();
    data.output_frames = static_cast<long>(out.samples.size() / 2);
    // libsamplerate's ratio is output over input length, the inverse of the pitch factor: raising
    // the pitch yields fewer frames.
    data.src_ratio = 1.0 / ratio;
    data.end_of_input = 1;
    if (const int err = src_simple(&data, quality, 2)) Fail(src_strerror(err));
    out.samples.resize(frames * 2);
    return out;
}

void ApplyFades(Stereo& audio, size_t fadeIn, size_t fadeOut) {
    const size_t n = audio.Frames();
    for (size_t i = 0; i < n; ++i) {
        double g = 1.0;
        if (i < fadeIn) g *= 0.5 - 0.5 * std::cos(M_PI * (i + 0.5) / fadeIn);
        // Adding on the left avoids unsigned wrap-around when the fade is longer than the audio. A
        // zero-length fade never enters its branch, so nothing divides by zero, and overlapping
        // fades multiply.
        if (i + fadeOut >= n) g *= 0.5 - 0.5 * std::cos(M_PI * (n - i - 0.5) / fadeOut);
        audio.samples[2 * i] = static_cast<float>(audio.samples[2 * i] * g);
        audio.samples[2 * i + 1] = static_cast<float>(audio.samples[2 * i + 1] * g);
    }
}

double RmsDb(const Stereo& audio, size_t start, size_t length) {
    double sum = 0.0;
    size_t count = 0;
    for (size_t i = start; i < start + length && i < audio.Frames(); ++i, ++count)
        sum += 0.5 * (audio.samples[2 * i] * audio.samples[2 * i] +
                      audio.samples[2 * i + 1] * audio.samples[2 * i + 1]);
    // Averages over the frames actually present; the tiny offset turns silence into -200 dB
    // instead of minus infinity.
    return 10.0 * std::log10(sum / std::max<size_t>(count, 1) + 1e-20);
}

void WriteWav(const std::string& path, const Stereo& audio) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // Written under a temporary name and renamed only once complete, so a failed write never
    // leaves a partial file at `path`.
    const std::string temp = path + ".part";
    std::ofstream out(temp, std::ios::binary);
    if (!out) Fail("cannot write " + temp);
    auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    const auto bytes = static_cast<uint32_t>(audio.samples.size() * 2);
    out.write("RIFF", 4);
    // RIFF counts everything after this field: 36 header bytes plus the data. A four-second clip
    // has 768000 data bytes, so 768036.
    u32(36 + bytes);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1);  // PCM
    u16(2);
    u32(kRate);
    u32(kRate * 4);
    u16(4);
    u16(16);
    out.write("data", 4);
    u32(bytes);
    std::vector<int16_t> pcm(audio.samples.size());
    for (size_t i = 0; i < pcm.size(); ++i) {
        // Clamping comes before the conversion because a sample beyond full scale would not fit in
        // 16 bits; 1.2 becomes 32767.
        const double v = std::clamp(static_cast<double>(audio.samples[i]), -1.0, 1.0) * 32767.0;
        pcm[i] = static_cast<int16_t>(std::lround(v));
    }
    out.write(reinterpret_cast<const char*>(pcm.data()), static_cast<std::streamsize>(bytes));
    // Closing flushes the buffer, so the check after it also catches errors in the final write,
    // before the rename.
    out.close();
    if (!out) Fail("cannot write " + temp);
    std::filesystem::rename(temp, path);
}

}  // namespace tools
