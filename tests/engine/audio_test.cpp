// The mixer and audio players: volume, channels, rate conversion, stale handles, the
// de-click fade on removal, the spectrum.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "engine/audio/audio_player.h"
#include "support/files.h"
#include "support/fixture.h"
#include "support/media_files.h"

using namespace engine;

namespace {
using testing_support::MixFrames;

// A clip whose sample of channel c at frame i is level(c, i).
AudioClipHandle MadeClip(int channels, int rate, int64_t frames, const std::function<int16_t(int, int64_t)>& level) {
    auto c = std::make_shared<AudioClip>();
    c->channels = channels;
    c->sampleRate = rate;
    c->frames = frames;
    for (int64_t i = 0; i < frames; ++i)
        for (int ch = 0; ch < channels; ++ch) c->samples.push_back(level(ch, i));
    return c;
}

// Channels that differ everywhere: a slow rise on the left, a faster fall on the right.
int16_t Rising(int ch, int64_t i) { return (int16_t)(ch == 0 ? (i * 37) % 20000 - 10000 : 9000 - (i * 91) % 17000); }

float Sample(const AudioClip& c, int64_t frame, int ch) { return c.samples[(size_t)(frame * c.channels + ch)] / 32768.0f; }

// Pulls `frames` in blocks of the given sizes, repeated, as a device would.
std::vector<float> RenderInBlocks(Mixer& m, int frames, const std::vector<int>& blocks) {
    std::vector<float> out((size_t)frames * 2);
    for (int at = 0, b = 0; at < frames; ++b) {
        const int n = std::min(blocks[b % blocks.size()], frames - at);
        m.Mix(out.data() + 2 * at, n);
        at += n;
    }
    return out;
}
}  // namespace

TEST(Mixer, MixesVoicesAtTheirVolumeAndCountsPositionInClipSamples) {
    Mixer m(48000);
    auto a = testing_support::ConstantClip(1000, 8192);  // 0.25
    auto b = testing_support::ConstantClip(1000, 4096);  // 0.125
    VoiceHandle va = m.Start(a, 1.0f);
    m.Start(b, 0.5f);
    auto out = MixFrames(m, 100);
    EXPECT_FLOAT_EQ(out[0], 0.25f + 0.0625f);
    EXPECT_FLOAT_EQ(out[199], 0.25f + 0.0625f);
    EXPECT_EQ(m.Position(va), 100);
    MixFrames(m, 2000);
    EXPECT_EQ(m.Position(va), 1000);  // stays at the clip's length once ended
    EXPECT_FALSE(m.IsPlaying(va));
}

TEST(Mixer, KeepsTheLeftAndRightChannelsOfAStereoClipApart) {
    Mixer m(48000);
    auto clip = MadeClip(2, 48000, 3000, Rising);
    m.Start(clip, 0.5f);
    auto out = RenderInBlocks(m, 3000, {256, 100, 999});
    for (int i = 0; i < 3000; ++i) {
        ASSERT_EQ(out[2 * i], Sample(*clip, i, 0) * 0.5f) << "left, frame " << i;
        ASSERT_EQ(out[2 * i + 1], Sample(*clip, i, 1) * 0.5f) << "right, frame " << i;
    }
}

TEST(Mixer, PlaysAMonoClipOnBothChannels) {
    Mixer m(48000);
    auto clip = MadeClip(1, 48000, 1000, Rising);
    m.Start(clip, 0.75f);
    auto out = MixFrames(m, 1000);
    for (int i = 0; i < 1000; ++i) {
        ASSERT_EQ(out[2 * i], Sample(*clip, i, 0) * 0.75f) << "frame " << i;
        ASSERT_EQ(out[2 * i + 1], out[2 * i]) << "frame " << i;
    }
}

// A clip at another rate is read at the clip rate over the output rate clip samples per
// output frame, linearly interpolated between neighbours; past the last sample it holds.
class MixerRate : public ::testing::TestWithParam<std::tuple<int, int>> {};

TEST_P(MixerRate, InterpolatesLinearlyBetweenClipSamples) {
    const auto [rate, channels] = GetParam();
    Mixer m(48000);
    const int64_t length = 2000;
    auto clip = MadeClip(channels, rate, length, Rising);
    VoiceHandle v = m.Start(clip, 1.0f);
    const int frames = (int)(length * 48000 / rate) - 1;  // the whole clip, but for its very end
    auto out = RenderInBlocks(m, frames, {256, 77, 1000});
    for (int i = 0; i < frames; ++i) {
        const double at = (double)i * rate / 48000;
        const int64_t k = (int64_t)at;
        const double f = at - (double)k;
        for (int ch = 0; ch < 2; ++ch) {
            const int from = channels == 1 ? 0 : ch;
            const double a = Sample(*clip, k, from), b = Sample(*clip, std::min(k + 1, length - 1), from);
            ASSERT_NEAR(out[2 * i + ch], a + (b - a) * f, 2e-6) << "channel " << ch << ", frame " << i;
        }
    }
    EXPECT_EQ(m.Position(v), (int64_t)((double)frames * rate / 48000));
}

INSTANTIATE_TEST_SUITE_P(Rates, MixerRate,
                         ::testing::Values(std::make_tuple(24000, 2), std::make_tuple(44100, 2),
                                           std::make_tuple(44100, 1), std::make_tuple(32000, 2),
                                           std::make_tuple(96000, 2)),
                         [](const auto& info) {
                             return std::to_string(std::get<0>(info.param)) +
                                    (std::get<1>(info.param) == 1 ? "Mono" : "Stereo");
                         });

TEST(Mixer, ConvertsTheClipRateToTheOutputRate) {
    Mixer m(48000);
    auto c = testing_support::ConstantClip(24000, 1000, 24000);  // one second at 24 kHz
    VoiceHandle v = m.Start(c, 1.0f);
    MixFrames(m, 4800);
    EXPECT_EQ(m.Position(v), 2400);
    EXPECT_TRUE(m.IsPlaying(v));
    MixFrames(m, 48000);
    EXPECT_FALSE(m.IsPlaying(v));
}

TEST(Mixer, StaleHandlesDoNothing) {
    Mixer m(48000);
    auto c = testing_support::ConstantClip(48000, 8000);
    VoiceHandle old = m.Start(c, 1.0f);
    m.Release(old);
    MixFrames(m, 1000);  // the release fade ends, the slot is free again
    VoiceHandle fresh = m.Start(c, 1.0f);
    ASSERT_EQ(fresh.slot, old.slot);
    m.SetVolume(old, 0.0f);
    m.Release(old);
    EXPECT_FALSE(m.IsPlaying(old));
    EXPECT_EQ(m.Position(old), 0);
    auto out = MixFrames(m, 10);
    EXPECT_NEAR(out[0], 8000 / 32768.0f, 1e-6);  // the new voice is untouched
    EXPECT_TRUE(m.IsPlaying(fresh));
}

// A clip whose samples went to a mixer elsewhere (the browser's audio thread) keeps its
// length but no samples here: the local mixer starts no voice of it, rather than read
// past its end. Nor of one still being decoded.
TEST(Mixer, StartsNoVoiceOfAClipWithoutItsSamples) {
    Mixer m(48000);
    auto moved = testing_support::ConstantClip(48000, 8000);
    std::vector<int16_t>().swap(moved->samples);
    EXPECT_FALSE(m.Start(moved, 1).Valid());
    auto shortOne = testing_support::ConstantClip(100, 8000);
    shortOne->samples.resize(199);
    EXPECT_FALSE(m.Start(shortOne, 1).Valid());
    EXPECT_FALSE(m.Start(std::make_shared<AudioClip>(), 1).Valid());
    EXPECT_TRUE(m.Start(testing_support::ConstantClip(100, 8000), 1).Valid());
    EXPECT_EQ(m.ActiveVoices(), 1);
}

TEST(Mixer, ARemovedVoiceFadesOutOverFiveMillisecondsWithoutAStep) {
    testing_support::Engine e(1600, 1000, false);
    auto clip = testing_support::ConstantClip(48000, 16384);
    e.ctx.resources.Provide("Clip", clip);
    AudioPlayer* src = nullptr;
    e.Build([&](Scene& s) {
        src = s.CreateObject("Audio")->AddComponent<AudioPlayer>();
        src->clip = e.ctx.resources.LoadAudioClip("Clip");
        src->Play();
    });
    e.Step();
    e.Scene().Remove(&src->Object());
    e.Step();  // removed at the end of this frame; the frame's audio block has the fade
    const std::vector<float>& out = e.block;
    const int fade = e.ctx.mixer.ReleaseFadeFrames();
    EXPECT_EQ(fade, 240);
    float previous = 0.5f;
    for (int i = 0; i < fade; ++i) {
        EXPECT_LE(out[2 * i], previous);
        EXPECT_LT(previous - out[2 * i], 0.01f) << "a step at frame " << i;
        previous = out[2 * i];
    }
    EXPECT_EQ(out[2 * fade], 0.0f);
    EXPECT_EQ(e.ctx.mixer.ActiveVoices(), 0);
}

// The fade is 240 frames long however the device cuts its blocks (a web audio device
// pulls 128 frames at a time): blocks of 64 give the very fade of one whole block.
TEST(Mixer, AReleasedVoiceFadesOverTheSameFramesWhateverTheBlockSize) {
    auto clip = testing_support::ConstantClip(48000, 16384);
    std::vector<std::vector<float>> fades;
    for (int block : {800, 64, 100}) {
        Mixer m(48000);
        VoiceHandle v = m.Start(clip, 1.0f);
        MixFrames(m, 800);
        m.Release(v);
        fades.push_back(RenderInBlocks(m, 800, {block}));
        EXPECT_EQ(m.ActiveVoices(), 0) << "blocks of " << block;
    }
    for (size_t b = 1; b < fades.size(); ++b)
        for (int i = 0; i < 800; ++i) ASSERT_NEAR(fades[b][2 * i], fades[0][2 * i], 1e-6f) << "frame " << i;
    EXPECT_NEAR(fades[0][2 * 119], 0.25f, 0.002f);  // halfway down
    EXPECT_EQ(fades[0][2 * 240], 0.0f);
}

// A new volume is reached along a straight line over the next block, frame by frame,
// then held; for clips at the output rate and at another, mono and stereo.
class MixerRamp : public ::testing::TestWithParam<std::tuple<int, int>> {};

TEST_P(MixerRamp, AVolumeChangeMovesAlongALineOverTheNextBlock) {
    const auto [rate, channels] = GetParam();
    Mixer m(48000);
    auto clip = MadeClip(channels, rate, 4000, Rising);
    VoiceHandle v = m.Start(clip, 1.0f);
    MixFrames(m, 100);
    m.SetVolume(v, 0.5f);
    auto out = RenderInBlocks(m, 300, {100});
    for (int i = 0; i < 300; ++i) {
        const double at = (double)(100 + i) * rate / 48000;
        const int64_t k = (int64_t)at;
        const double f = at - (double)k;
        const double gain = i < 100 ? 1.0 - 0.5 * (i + 1) / 100.0 : 0.5;
        for (int ch = 0; ch < 2; ++ch) {
            const int from = channels == 1 ? 0 : ch;
            const double a = Sample(*clip, k, from), b = Sample(*clip, k + 1, from);
            ASSERT_NEAR(out[2 * i + ch], (a + (b - a) * f) * gain, 2e-6) << "channel " << ch << ", frame " << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Clips, MixerRamp,
                         ::testing::Values(std::make_tuple(48000, 2), std::make_tuple(48000, 1),
                                           std::make_tuple(44100, 2), std::make_tuple(44100, 1)),
                         [](const auto& info) {
                             return std::to_string(std::get<0>(info.param)) +
                                    (std::get<1>(info.param) == 1 ? "Mono" : "Stereo");
                         });

TEST(Mixer, SpectrumOfASinePeaksAtItsBin) {
    Mixer m(48000);
    const int bin = 32;  // 32 * 48000 / 512 = 3000 Hz
    auto clip = std::make_shared<AudioClip>();
    clip->channels = 1;
    clip->sampleRate = 48000;
    clip->frames = 4096;
    for (int i = 0; i < 4096; ++i)
        clip->samples.push_back((int16_t)std::lround(16384 * std::sin(2 * M_PI * bin * i / 512.0)));
    m.Start(clip, 1.0f);
    MixFrames(m, 1024);
    float spectrum[256];
    m.GetSpectrum(spectrum);
    int peak = 0;
    for (int k = 0; k < 256; ++k)
        if (spectrum[k] > spectrum[peak]) peak = k;
    EXPECT_EQ(peak, bin);
    EXPECT_NEAR(spectrum[bin], 0.5f, 0.001f);  // amplitude 0.5
    EXPECT_LT(spectrum[bin + 3], 0.001f);      // no leakage for a sine on a bin
}

// A player of a clip that its scene's bank is still reading in the background (played in
// the scene's own start) waits for the bank, as the load would have, and plays.
TEST(AudioPlayer, AClipOfABankStillBeingReadIsWaitedForWhenPlayed) {
    testing_support::TempDir root;
    root.Write("Bank/A.wav", testing_support::WavFile(1, 16, 1, 48000, std::vector<uint8_t>(600, 1)));
    testing_support::Engine e(1600, 1000, false);
    ASSERT_TRUE(e.ctx.resources.SetRoot(root.Dir().string()));
    e.ctx.resources.clipsInBackground = true;
    AudioPlayer* src = nullptr;
    e.Build([&](Scene& s) {
        src = s.CreateObject("Audio")->AddComponent<AudioPlayer>();
        src->clip = e.ctx.resources.LoadAudioClips({"Bank/A"})[0];
        src->Play();
    });
    ASSERT_TRUE(src);
    EXPECT_TRUE(src->clip->HasSamples());
    EXPECT_TRUE(src->IsPlaying());
    e.Step();
    EXPECT_GT(src->PlayPosition(), 0);
}

TEST(AudioPlayer, TracesStartAndEndWithFrameNumbers) {
    testing_support::Engine e(1600, 1000, false);
    e.ctx.trace.Capture(true);
    e.ctx.resources.Provide("Piano/C4", testing_support::ConstantClip(100));
    AudioPlayer* src = nullptr;
    e.Build([&](Scene& s) {
        src = s.CreateObject("Audio")->AddComponent<AudioPlayer>();
        src->clip = e.ctx.resources.LoadAudioClip("Piano/C4");
    });
    e.Step();
    src->Play();
    e.Step();
    EXPECT_EQ(src->PlayPosition(), 100);
    EXPECT_FALSE(src->IsPlaying());
    e.Scene().Remove(&src->Object());
    e.Step();
    auto& lines = e.ctx.trace.Lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1], R"({"frame": 1, "event": "voice_start", "clip": "Piano/C4", "object": "Audio"})");
    EXPECT_EQ(lines[2], R"({"frame": 2, "event": "voice_end", "clip": "Piano/C4"})");
}
