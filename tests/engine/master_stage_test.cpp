// The mixer's master stage: loud passages of the real piano clips never reach full
// scale, a single note keeps its level and a soft passage passes untouched; under a
// steady overload the limiter holds one gain, and afterwards it returns to unity along
// a smooth curve.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/audio/mixer.h"
#include "engine/resources/resources.h"
#include "instrument/instrument.h"
#include "support/fixture.h"

using namespace engine;

namespace {

constexpr int kFrame = 800;               // one frame of audio at 48 kHz and 60 frames per second
const float kCeiling = (float)std::pow(10.0, -0.3 / 20);  // -0.3 dBFS
constexpr float kScale = 1.0f / 32768.0f;

double Db(double ratio) { return 20.0 * std::log10(ratio); }

float Peak(const std::vector<float>& samples) {
    float peak = 0;
    for (float v : samples) peak = std::max(peak, std::fabs(v));
    return peak;
}

// The instrument's key clips from the built asset root, loaded once; empty when the
// assets have not been built.
AudioClipHandle Key(int midi) {
    static Resources store;
    static const bool rooted = store.SetRoot(TONVALE_BUILD_ASSET_DIR);
    return rooted ? store.LoadAudioClip(Tonvale::INSTRUMENT::ClipPath(midi)) : nullptr;
}

bool HaveKeys() { return Key(36) && Key(95); }

struct Strike {
    int frame;
    int midi;
};

// Plays the strikes as the instrument does: each key starts a voice at volume 1 (times
// `loudness`), which loses 2% of its volume per frame once it has played and is
// released below 0.03; before a strike, with more than 16 voices sounding, the one that
// has played furthest goes. `fade` off keeps every voice at its volume instead. Returns
// every frame's block, `frames` frames of 800.
std::vector<float> Play(const std::vector<Strike>& strikes, float loudness, int frames, bool fade = true) {
    Mixer m(48000);
    struct Voice {
        VoiceHandle handle;
        float volume;
    };
    std::vector<Voice> voices;
    std::vector<float> out((size_t)frames * kFrame * 2);
    for (int f = 0; f < frames; ++f) {
        if (fade) {
            for (size_t i = 0; i < voices.size();) {
                Voice& v = voices[i];
                if (v.volume < 0.03f) {
                    m.Release(v.handle);
                    voices.erase(voices.begin() + (long)i);
                    continue;
                }
                if ((float)m.Position(v.handle) > 1.2f) v.volume *= 0.98f;
                m.SetVolume(v.handle, loudness * v.volume);
                ++i;
            }
        }
        for (const Strike& s : strikes) {
            if (s.frame != f) continue;
            if (voices.size() > 16) {
                auto furthest = std::max_element(voices.begin(), voices.end(), [&](const Voice& a, const Voice& b) {
                    return m.Position(a.handle) < m.Position(b.handle);
                });
                m.Release(furthest->handle);
                voices.erase(furthest);
            }
            voices.push_back({m.Start(Key(s.midi), loudness), 1.0f});
        }
        m.Mix(out.data() + (size_t)f * kFrame * 2, kFrame);
    }
    return out;
}

// A fast chromatic run up from C3, a key every second frame (30 a second): 17 voices
// overlap from the 17th key on.
std::vector<Strike> ChromaticRun() {
    std::vector<Strike> run;
    for (int i = 0; i < 34; ++i) run.push_back({2 * i, 48 + i});
    return run;
}

// Ten keys struck together, so that their voices start in one block: C major over three
// octaves from C2.
std::vector<Strike> TenNoteChord() {
    std::vector<Strike> chord;
    for (int midi : {36, 40, 43, 48, 52, 55, 60, 64, 67, 72}) chord.push_back({0, midi});
    return chord;
}

}  // namespace

// The same passage at a quarter of the volume stays under the ceiling and so passes
// untouched: four times its peak is what the full passage sums to before the master
// stage.
class LoudPassage : public ::testing::TestWithParam<std::string> {};

TEST_P(LoudPassage, NeverReachesFullScale) {
    if (!HaveKeys()) GTEST_SKIP() << "no key clips in the built asset root";
    const std::vector<Strike> strikes = GetParam() == "ChromaticRun" ? ChromaticRun() : TenNoteChord();
    const int frames = 150;
    const float quarter = Peak(Play(strikes, 0.25f, frames));
    ASSERT_LT(quarter, kCeiling);
    const float unlimited = 4 * quarter;
    const float peak = Peak(Play(strikes, 1.0f, frames));
    RecordProperty("unlimited_peak_dbfs", std::to_string(Db(unlimited)));
    RecordProperty("peak_dbfs", std::to_string(Db(peak)));
    EXPECT_GT(unlimited, 1.0f) << "the passage should overload without the master stage";
    EXPECT_LE(peak, kCeiling);
    EXPECT_GT(peak, 0.9f * kCeiling) << "limited to the ceiling, not far below it";
}

INSTANTIATE_TEST_SUITE_P(Piano, LoudPassage, ::testing::Values("ChromaticRun", "TenNoteChord"),
                         [](const auto& info) { return info.param; });

// Every key alone, at volume 1 and without fading, to the end of its clip: the output's
// peak is the clip's own, within 1 dB.
TEST(MasterStage, EachSingleNoteKeepsItsClipsPeakLevel) {
    if (!HaveKeys()) GTEST_SKIP() << "no key clips in the built asset root";
    double largest = 0;
    for (int midi = 36; midi <= 95; ++midi) {
        const AudioClipHandle clip = Key(midi);
        ASSERT_TRUE(clip) << midi;
        float clipPeak = 0;
        for (int16_t s : clip->samples) clipPeak = std::max(clipPeak, std::fabs(s * kScale));
        const int frames = (int)(clip->frames / kFrame) + 1;
        const double change = Db(Peak(Play({{0, midi}}, 1.0f, frames, false)) / clipPeak);
        largest = std::max(largest, std::fabs(change));
        EXPECT_LE(std::fabs(change), 1.0) << "key " << midi;
    }
    RecordProperty("largest_level_change_db", std::to_string(largest));
}

// 17 keys without fading, softly and then as loud as stays under the ceiling: the output
// is the plain sum of the voices, sample for sample, added in the order they started.
TEST(MasterStage, APassageUnderTheCeilingPassesUntouched) {
    if (!HaveKeys()) GTEST_SKIP() << "no key clips in the built asset root";
    std::vector<Strike> strikes;
    for (int i = 0; i < 17; ++i) strikes.push_back({3 * i, 43 + 3 * i});
    const int frames = 120;
    for (float volume : {0.3f, 0.65f}) {
        const std::vector<float> out = Play(strikes, volume, frames, false);
        std::vector<float> sum(out.size(), 0.0f);
        for (const Strike& s : strikes) {
            const AudioClip& clip = *Key(s.midi);
            const size_t from = (size_t)s.frame * kFrame * 2;
            for (size_t j = 0; from + j < sum.size() && j < clip.samples.size(); ++j)
                sum[from + j] += clip.samples[j] * kScale * volume;
        }
        RecordProperty("peak_dbfs_at_" + std::to_string(volume), std::to_string(Db(Peak(sum))));
        ASSERT_GT(Peak(sum), volume * 1.2f) << "17 voices that sound together";
        ASSERT_LT(Peak(sum), kCeiling);
        for (size_t j = 0; j < out.size(); ++j) ASSERT_EQ(out[j], sum[j]) << "sample " << j << " at volume " << volume;
    }
}

namespace {

// A mono sine of `hz` at `amplitude` of full scale.
AudioClipHandle Sine(double hz, double amplitude, int64_t frames) {
    auto c = std::make_shared<AudioClip>();
    c->channels = 1;
    c->sampleRate = 48000;
    c->frames = frames;
    for (int64_t i = 0; i < frames; ++i)
        c->samples.push_back((int16_t)std::lround(32767 * amplitude * std::sin(2 * M_PI * hz * (double)i / 48000)));
    return c;
}

using testing_support::MixFrames;

}  // namespace

// A low tone at twice what full scale allows: past its first crest the output is the
// tone at one gain that puts its crests on the ceiling. A gain that recovered between
// crests would bend the wave.
TEST(MasterStage, UnderASteadyOverloadTheGainHoldsStill) {
    Mixer m(48000);
    const AudioClipHandle tone = Sine(65.4, 0.9, 48000);  // C2, a period of 734 frames
    m.Start(tone, 2.0f);
    const std::vector<float> out = MixFrames(m, 24000);
    float lowest = 1e9f, highest = 0;
    for (int i = 800; i < 24000; ++i) {
        const float x = tone->samples[i] * kScale * 2.0f;
        if (std::fabs(x) < 0.2f) continue;
        const float gain = out[2 * i] / x;
        lowest = std::min(lowest, gain);
        highest = std::max(highest, gain);
    }
    EXPECT_NEAR(highest, kCeiling / 1.8f, 0.001f);
    EXPECT_LT(highest - lowest, 1e-4f) << "the gain moved under a steady tone";
    EXPECT_LE(Peak(out), kCeiling);
}

// After a loud burst a soft tone goes on alone: the gain stays down a moment, then comes
// back to unity along a smooth curve, never a step, and from then on the tone passes
// untouched.
TEST(MasterStage, AfterAnOverloadTheGainReturnsSmoothlyToUnity) {
    Mixer m(48000);
    const AudioClipHandle soft = Sine(220, 0.3, 96000);
    const AudioClipHandle loud = Sine(65.4, 0.9, 4800);  // 0.1 s, then it ends
    m.Start(soft, 1.0f);
    m.Start(loud, 1.5f);
    const std::vector<float> out = MixFrames(m, 96000);
    float previous = 0, steepest = 0;
    int previousFrame = 0, unityFrom = -1;
    for (int i = 4800; i < 96000; ++i) {
        const float x = soft->samples[i] * kScale;
        if (std::fabs(x) < 0.1f) continue;
        const float gain = out[2 * i] / x;
        if (i < 4800 + 480) {
            ASSERT_LT(gain, 0.75f) << "let go at once, at frame " << i;  // held for 10 ms at least
        }
        if (previous > 0) {
            ASSERT_GE(gain, previous - 1e-6f) << "the gain fell back at frame " << i;
            steepest = std::max(steepest, (gain - previous) / (float)(i - previousFrame));
        }
        previous = gain;
        previousFrame = i;
        if (out[2 * i] == x && unityFrom < 0) unityFrom = i;
    }
    RecordProperty("unity_after_ms", std::to_string((unityFrom - 4800) / 48.0));
    RecordProperty("steepest_rise_per_ms", std::to_string(steepest * 48));
    EXPECT_LT(steepest, 5e-4f) << "the gain rises too fast (per frame)";
    ASSERT_GT(unityFrom, 0) << "never back to unity";
    EXPECT_LT(unityFrom, 4800 + 48000) << "back to unity within a second";
    for (int i = unityFrom; i < 96000; ++i) ASSERT_EQ(out[2 * i], soft->samples[i] * kScale) << "frame " << i;
}
