// Makes the instrument's 60 key clips (MIDI notes 36 to 95) from the recorded piano
// samples: each note takes the nearest recording, is shifted to equal temperament with the
// recording's own tuning measured and corrected, starts just before its attack, and keeps
// four seconds with short fades.
//
//   gen_clips <sample dir> <asset root> <first note> <last note> [stamp file]
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <algorithm>
#include <map>
#include <samplerate.h>
#include <string>

#include "piano_source.h"

namespace {

constexpr double kClipSeconds = 4.0;
constexpr double kPreAttackSeconds = 0.003;
constexpr double kFadeInSeconds = 0.001;
constexpr double kFadeOutSeconds = 0.100;
// Loudness of a clip over its first second, in dB of mean channel power: even up to
// middle C and falling gently above, as a piano's treble does. The recordings differ by
// several dB from one to the next; every clip is brought to this curve.
double TargetLevelDb(int midi) { return midi <= 60 ? -21.0 : -21.0 - 0.25 * (midi - 60); }

// The clip's pitch is checked after shifting; a residual above this many cents is
// corrected by shifting once more from the source.
constexpr double kRetuneCents = 0.3;

std::string ClipPath(const std::string& root, int midi) {
    char name[64];
    std::snprintf(name, sizeof name, "Keys-Seasoned RodAduza 0%d.wav", midi);
    return root + "/Instrument/Key Seasoned/" + name;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s <sample dir> <asset root> <first> <last> [stamp]\n",
                     argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    const std::string root = argv[2];
    const int first = std::atoi(argv[3]);
    const int last = std::atoi(argv[4]);

    const auto frames = static_cast<size_t>(kClipSeconds * tools::kRate);
    std::map<int, tools::SourceNote> sources;
    double worstCents = 0.0, minGainDb = 1e9, maxGainDb = -1e9;
    for (int midi = first; midi <= last; ++midi) {
        const int from = tools::NearestSourceNote(midi);
        auto it = sources.find(from);
        if (it == sources.end())
            it = sources.emplace(from, tools::LoadSource(dir, from, kClipSeconds * 1.2 + 0.5))
                     .first;
        const tools::SourceNote& src = it->second;

        const double target = tools::EqualTemperedHz(midi);
        double ratio = target / src.partialHz;
        tools::Stereo clip;
        double measured = 0.0;
        for (int pass = 0; pass < 3; ++pass) {
            clip = tools::Shift(src, ratio, kPreAttackSeconds, frames, SRC_SINC_BEST_QUALITY);
            measured = tools::MeasurePartial(clip, tools::kRate * 15 / 100, tools::kRate * 2,
                                             target);
            if (std::fabs(1200.0 * std::log2(measured / target)) <= kRetuneCents) break;
            ratio *= target / measured;
        }
        const double gain = std::pow(10.0, (TargetLevelDb(midi) - tools::RmsDb(clip, 0, tools::kRate)) / 20.0);
        for (float& v : clip.samples) v = static_cast<float>(v * gain);
        tools::ApplyFades(clip, static_cast<size_t>(kFadeInSeconds * tools::kRate),
                          static_cast<size_t>(kFadeOutSeconds * tools::kRate));
        tools::WriteWav(ClipPath(root, midi), clip);
        const double cents = 1200.0 * std::log2(measured / target), gainDb = 20.0 * std::log10(gain);
        if (std::fabs(cents) > std::fabs(worstCents)) worstCents = cents;
        minGainDb = std::min(minGainDb, gainDb);
        maxGainDb = std::max(maxGainDb, gainDb);
    }
    std::printf("piano clips %d to %d: pitch within %.2f cents of equal temperament, gains %+.1f to %+.1f dB\n",
                first, last, std::fabs(worstCents), minGainDb, maxGainDb);
    if (argc > 5) std::ofstream(argv[5]) << "ok\n";
    return 0;
}
