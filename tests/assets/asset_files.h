// Small readers for the generated asset root, used by the asset tests: 16-bit PCM WAV
// files, PNG textures (through stb_image) and a spectral pitch estimate.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace asset_test {

std::string AssetRoot();

struct Wav {
    int rate = 0;
    int channels = 0;
    int bits = 0;
    std::vector<float> samples;  // interleaved, -1..1
    size_t Frames() const { return channels ? samples.size() / channels : 0; }
};

// Reads a RIFF WAVE file with a PCM format chunk; returns false if it cannot.
bool ReadWav(const std::string& path, Wav& wav);

// Mean of the channels.
std::vector<double> Mono(const Wav& wav);

// Frequency of the strongest peak within +-`cents` of `expectHz` in the spectrum of
// `length` samples from `start` (Hann window, zero-padded FFT), as the energy centroid of
// that peak.
double PeakHz(const std::vector<double>& x, int rate, size_t start, size_t length, double expectHz,
              double cents);

// Mean power of all channels in dB (full scale = 0) over `length` frames from `start`.
double PowerDb(const Wav& wav, size_t start, size_t length);

// Level in dB (full scale = 0) of `length` samples from `start`.
double LevelDb(const std::vector<double>& x, size_t start, size_t length);

struct Image {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
    uint8_t At(int x, int y, int channel) const { return rgba[(static_cast<size_t>(y) * width + x) * 4 + channel]; }
};

// Decodes a PNG to RGBA; returns false if it cannot.
bool ReadPng(const std::string& path, Image& image);

}  // namespace asset_test
