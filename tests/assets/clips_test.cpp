// The generated key clips and intro music: format, length, attack time, tuning of every
// key against equal temperament, and an even loudness from key to key.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>

#include "asset_files.h"

namespace asset_test {
namespace {

constexpr int kRate = 48000;

std::string ClipPath(int midi) {
    char name[80];
    std::snprintf(name, sizeof name, "/Instrument/Key Seasoned/Keys-Seasoned RodAduza 0%d.wav", midi);
    return AssetRoot() + name;
}

// Each clip is read once per test run; an unreadable clip comes back empty.
const Wav& Clip(int midi) {
    static std::map<int, Wav> clips;
    auto it = clips.find(midi);
    if (it == clips.end()) {
        Wav wav;
        if (!ReadWav(ClipPath(midi), wav)) wav = Wav{};
        it = clips.emplace(midi, std::move(wav)).first;
    }
    return it->second;
}

double TargetHz(int midi) { return 440.0 * std::pow(2.0, (midi - 69) / 12.0); }

// First frame at which the clip reaches 2% of its peak.
size_t AttackFrame(const std::vector<double>& x) {
    double peak = 0;
    for (double v : x) peak = std::max(peak, std::fabs(v));
    for (size_t i = 0; i < x.size(); ++i)
        if (std::fabs(x[i]) >= 0.02 * peak) return i;
    return x.size();
}

class KeyClip : public ::testing::TestWithParam<int> {};

TEST_P(KeyClip, IsStereo48kHz16BitFourSeconds) {
    const Wav& wav = Clip(GetParam());
    ASSERT_GT(wav.Frames(), 0u) << "cannot read " << ClipPath(GetParam());
    EXPECT_EQ(wav.rate, kRate);
    EXPECT_EQ(wav.channels, 2);
    EXPECT_EQ(wav.bits, 16);
    EXPECT_NEAR(static_cast<double>(wav.Frames()) / kRate, 4.0, 0.01);
}

TEST_P(KeyClip, AttackStartsAfterAShortLeadAndEndsFadedOut) {
    const Wav& wav = Clip(GetParam());
    ASSERT_GT(wav.Frames(), 0u) << "cannot read " << ClipPath(GetParam());
    const std::vector<double> x = Mono(wav);
    const double attackMs = AttackFrame(x) * 1000.0 / kRate;
    EXPECT_GT(attackMs, 1.0);  // the hammer's first rise is kept
    EXPECT_LT(attackMs, 6.0);  // but no silence that would add to the touch latency
    EXPECT_LT(std::fabs(x.front()), 1e-3);
    // The last 100 ms fade to silence, so a clip that plays to its end does not click.
    EXPECT_LT(std::fabs(x.back()), 1e-3);
    EXPECT_LT(LevelDb(x, x.size() - 240, 240), LevelDb(x, x.size() - kRate / 5, 240) - 20.0);
}

TEST_P(KeyClip, FirstPartialIsWithinThreeCentsOfEqualTemperament) {
    const int midi = GetParam();
    const Wav& wav = Clip(midi);
    ASSERT_GT(wav.Frames(), 0u) << "cannot read " << ClipPath(midi);
    const std::vector<double> x = Mono(wav);
    // Search a semitone and a half either side, so that a clip shifted by a whole
    // semitone is caught rather than masked by the search window.
    const double hz = PeakHz(x, kRate, kRate * 15 / 100, kRate * 2, TargetHz(midi), 150.0);
    const double cents = 1200.0 * std::log2(hz / TargetHz(midi));
    EXPECT_LT(std::fabs(cents), 3.0) << "note " << midi << " measured " << hz << " Hz";
}

INSTANTIATE_TEST_SUITE_P(AllKeys, KeyClip, ::testing::Range(36, 96),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return "Note" + std::to_string(info.param);
                         });

TEST(KeyClips, NeighbouringKeysDifferInLoudnessByAtMostSixDecibels) {
    double previous = 0;
    for (int midi = 36; midi <= 95; ++midi) {
        const Wav& wav = Clip(midi);
        ASSERT_GT(wav.Frames(), 0u) << "cannot read " << ClipPath(midi);
        const double level = PowerDb(wav, 0, kRate);
        EXPECT_GT(level, -45.0) << "note " << midi << " is nearly silent";
        if (midi > 36) {
            EXPECT_LE(std::fabs(level - previous), 6.0) << "notes " << midi - 1 << " and " << midi;
        }
        previous = level;
    }
}

TEST(IntroMusic, IsAPhraseOfEightToFifteenSecondsWithClearOnsets) {
    Wav wav;
    ASSERT_TRUE(ReadWav(AssetRoot() + "/Intro/Audio/IntroMusic.wav", wav));
    EXPECT_EQ(wav.rate, kRate);
    EXPECT_EQ(wav.channels, 2);
    const double seconds = static_cast<double>(wav.Frames()) / kRate;
    EXPECT_GE(seconds, 8.0);
    EXPECT_LE(seconds, 15.0);
    // Onsets: 10 ms frames whose level jumps by 6 dB over the frame 30 ms before, at
    // least 150 ms apart.
    const std::vector<double> x = Mono(wav);
    const size_t frame = kRate / 100;
    int onsets = 0;
    size_t last = 0;
    for (size_t f = 3; (f + 1) * frame <= x.size(); ++f) {
        const double now = LevelDb(x, f * frame, frame), before = LevelDb(x, (f - 3) * frame, frame);
        if (now > -40.0 && now > before + 6.0 && (onsets == 0 || f - last >= 15)) {
            ++onsets;
            last = f;
        }
    }
    EXPECT_GE(onsets, 8);
    double peak = 0;
    for (double v : x) peak = std::max(peak, std::fabs(v));
    EXPECT_GT(peak, 0.5);  // loud enough to drive the intro's disc
    EXPECT_LT(peak, 1.0);  // and not clipped
}

}  // namespace
}  // namespace asset_test
