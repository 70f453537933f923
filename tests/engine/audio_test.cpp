// The mixer and audio players: volume, rate conversion, stale handles, the de-click
// fade on removal, the spectrum.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/audio/audio_player.h"
#include "support/fixture.h"

using namespace engine;

namespace {
std::vector<float> Render(Mixer& m, int frames) {
    std::vector<float> out((size_t)frames * 2);
    m.Mix(out.data(), frames);
    return out;
}
}  // namespace

TEST(Mixer, MixesVoicesAtTheirVolumeAndCountsPositionInClipSamples) {
    Mixer m(48000);
    auto a = testing_support::ConstantClip(1000, 8192);  // 0.25
    auto b = testing_support::ConstantClip(1000, 4096);  // 0.125
    VoiceHandle va = m.Start(a, 1.0f);
    m.Start(b, 0.5f);
    auto out = Render(m, 100);
    EXPECT_FLOAT_EQ(out[0], 0.25f + 0.0625f);
    EXPECT_FLOAT_EQ(out[199], 0.25f + 0.0625f);
    EXPECT_EQ(m.Position(va), 100);
    Render(m, 2000);
    EXPECT_EQ(m.Position(va), 1000);  // stays at the clip's length once ended
    EXPECT_FALSE(m.IsPlaying(va));
}

TEST(Mixer, ConvertsTheClipRateToTheOutputRate) {
    Mixer m(48000);
    auto c = testing_support::ConstantClip(24000, 1000, 24000);  // one second at 24 kHz
    VoiceHandle v = m.Start(c, 1.0f);
    Render(m, 4800);
    EXPECT_EQ(m.Position(v), 2400);
    EXPECT_TRUE(m.IsPlaying(v));
    Render(m, 48000);
    EXPECT_FALSE(m.IsPlaying(v));
}

TEST(Mixer, StaleHandlesDoNothing) {
    Mixer m(48000);
    auto c = testing_support::ConstantClip(48000, 8000);
    VoiceHandle old = m.Start(c, 1.0f);
    m.Release(old);
    Render(m, 1000);  // the release fade ends, the slot is free again
    VoiceHandle fresh = m.Start(c, 1.0f);
    ASSERT_EQ(fresh.slot, old.slot);
    m.SetVolume(old, 0.0f);
    m.Release(old);
    EXPECT_FALSE(m.IsPlaying(old));
    EXPECT_EQ(m.Position(old), 0);
    auto out = Render(m, 10);
    EXPECT_NEAR(out[0], 8000 / 32768.0f, 1e-6);  // the new voice is untouched
    EXPECT_TRUE(m.IsPlaying(fresh));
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
    Render(m, 1024);
    float spectrum[256];
    m.GetSpectrum(spectrum);
    int peak = 0;
    for (int k = 0; k < 256; ++k)
        if (spectrum[k] > spectrum[peak]) peak = k;
    EXPECT_EQ(peak, bin);
    EXPECT_NEAR(spectrum[bin], 0.5f, 0.001f);  // amplitude 0.5
    EXPECT_LT(spectrum[bin + 3], 0.001f);      // no leakage for a sine on a bin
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
