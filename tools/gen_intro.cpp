// Renders the intro music from the recorded piano samples: a four-bar phrase in C major
// (I - vi - IV - V) with a melody over block chords and a rolled closing chord. Every
// chord and melody note starts with a fresh hammer attack, so the loudness of the music
// has a clear peak at each onset.
//
//   gen_intro <sample dir> <output wav>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <samplerate.h>
#include <string>
#include <vector>

#include "piano_source.h"

namespace {

constexpr double kBeat = 0.6;           // 100 beats per minute
constexpr double kDamperSeconds = 0.25;  // release time once a key is let go
constexpr double kTotalSeconds = 12.8;

struct Note {
    double beat;   // onset, in beats from the start
    int midi;
    double beats;  // how long the key is held
    double gain;
};

// Melody notes are loudest, chord tones quieter, the bass in between.
std::vector<Note> Phrase() {
    std::vector<Note> notes;
    auto chord = [&](double beat, std::initializer_list<int> keys, double beats, double gain) {
        for (int k : keys) notes.push_back({beat, k, beats, gain});
    };
    auto melody = [&](double beat, int midi, double beats) {
        notes.push_back({beat, midi, beats, 1.0});
    };
    // Bar 1: C major.
    chord(0, {36, 43}, 4, 0.55);
    chord(0, {64, 67}, 2, 0.35);
    chord(2, {64, 67}, 2, 0.30);
    melody(0, 76, 1);
    melody(1, 74, 0.5);
    melody(1.5, 76, 0.5);
    melody(2, 79, 2);
    // Bar 2: A minor.
    chord(4, {45, 52}, 4, 0.55);
    chord(4, {60, 64}, 2, 0.35);
    chord(6, {60, 64}, 2, 0.30);
    melody(4, 81, 1.5);
    melody(5.5, 79, 0.5);
    melody(6, 76, 1);
    melody(7, 72, 1);
    // Bar 3: F major.
    chord(8, {41, 48}, 4, 0.55);
    chord(8, {57, 60, 65}, 2, 0.30);
    chord(10, {57, 60, 65}, 2, 0.27);
    melody(8, 74, 1);
    melody(9, 77, 1);
    melody(10, 81, 1);
    melody(11, 79, 0.5);
    melody(11.5, 77, 0.5);
    // Bar 4: G major.
    chord(12, {43, 50}, 4, 0.55);
    chord(12, {59, 62, 67}, 2, 0.30);
    chord(14, {59, 62, 67}, 2, 0.27);
    melody(12, 76, 1);
    melody(13, 74, 1);
    melody(14, 71, 1);
    melody(15, 74, 1);
    // Closing C major chord, rolled upwards, left to ring.
    const int roll[] = {36, 48, 55, 60, 64, 67, 72};
    for (int i = 0; i < 7; ++i) notes.push_back({16 + 0.08 * i, roll[i], 8, 0.45});
    melody(16.6, 84, 8);
    return notes;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <sample dir> <output wav>\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    const auto total = static_cast<size_t>(kTotalSeconds * tools::kRate);
    tools::Stereo mix;
    mix.samples.assign(total * 2, 0.0f);

    std::map<int, tools::SourceNote> sources;
    for (const Note& note : Phrase()) {
        const int from = tools::NearestSourceNote(note.midi);
        auto it = sources.find(from);
        if (it == sources.end())
            it = sources.emplace(from, tools::LoadSource(dir, from, 9.0)).first;
        const double ratio = tools::EqualTemperedHz(note.midi) / it->second.partialHz;
        const auto start = static_cast<size_t>(note.beat * kBeat * tools::kRate);
        if (start >= total) continue;
        const auto held = static_cast<size_t>(note.beats * kBeat * tools::kRate);
        const auto damper = static_cast<size_t>(kDamperSeconds * tools::kRate);
        const size_t frames = std::min(held + damper, total - start);
        const tools::Stereo voice =
            tools::Shift(it->second, ratio, 0.003, frames, SRC_SINC_MEDIUM_QUALITY);
        for (size_t i = 0; i < frames; ++i) {
            double g = note.gain;
            if (i > held) g *= std::exp(-6.0 * static_cast<double>(i - held) / damper);
            mix.samples[2 * (start + i)] += static_cast<float>(voice.samples[2 * i] * g);
            mix.samples[2 * (start + i) + 1] += static_cast<float>(voice.samples[2 * i + 1] * g);
        }
    }
    float peak = 0.0f;
    for (float s : mix.samples) peak = std::max(peak, std::fabs(s));
    const float gain = peak > 0.0f ? 0.89f / peak : 1.0f;  // -1 dBFS
    for (float& s : mix.samples) s *= gain;
    tools::ApplyFades(mix, 48, static_cast<size_t>(1.5 * tools::kRate));
    tools::WriteWav(argv[2], mix);
    std::printf("intro music: %.1f s, %zu notes\n", kTotalSeconds, Phrase().size());
    return 0;
}
