// The mixer pulled on its own thread, as the audio device does, while the main thread
// starts, fades and releases voices and reads the spectrum. Built with the thread
// sanitizer (the tsan preset) this shows every access the two threads share; in any
// build it checks what must hold whatever the interleaving.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "engine/audio/mixer.h"
#include "support/fixture.h"

using namespace engine;

namespace {

constexpr int kBlock = 256;  // the desktop device's block

// A mono sine that falls exactly on spectrum bin `bin`, amplitude 0.5.
AudioClipHandle SineClip(int bin, int64_t frames) {
    auto c = std::make_shared<AudioClip>();
    c->channels = 1;
    c->sampleRate = 48000;
    c->frames = frames;
    for (int64_t i = 0; i < frames; ++i)
        c->samples.push_back((int16_t)std::lround(16384 * std::sin(2 * M_PI * bin * (double)i / Mixer::kSpectrumSize)));
    return c;
}

// The audio device: pulls blocks until told to stop, and checks each one. Paced, it
// waits a millisecond after each block, so that a clip lasts a while.
class Device {
public:
    explicit Device(Mixer& m, bool paced = false) : paced_(paced), thread_([this, &m] { Run(m); }) {}
    ~Device() { Stop(); }

    int64_t Blocks() const { return blocks_.load(std::memory_order_acquire); }
    // Waits until the device has mixed `n` more whole blocks.
    void WaitBlocks(int n) const {
        const int64_t until = Blocks() + n + 1;  // +1: the block in progress may predate the call
        while (Blocks() < until) std::this_thread::yield();
    }
    // Stops the device; true if every sample it mixed was finite and within full scale.
    bool Stop() {
        if (thread_.joinable()) {
            stop_.store(true, std::memory_order_release);
            thread_.join();
        }
        return clean_;
    }

private:
    void Run(Mixer& m) {
        std::vector<float> out(2 * kBlock);
        while (!stop_.load(std::memory_order_acquire)) {
            m.Mix(out.data(), kBlock);
            for (float v : out) clean_ = clean_ && std::isfinite(v) && std::fabs(v) <= 1.0f;
            blocks_.fetch_add(1, std::memory_order_release);
            if (paced_) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    std::atomic<bool> stop_{false};
    std::atomic<int64_t> blocks_{0};
    const bool paced_;
    bool clean_ = true;  // device thread only until joined
    std::thread thread_;
};

}  // namespace

TEST(MixerThreads, SpectrumReadsWhileTheDeviceMixesShowTheSoundingSine) {
    Mixer m(48000);
    const int bin = 32;
    Device device(m, true);
    VoiceHandle v = m.Start(SineClip(bin, 48000 * 4), 1.0f);  // 750 blocks
    device.WaitBlocks(3);  // the window holds nothing but the sine
    const int64_t end = device.Blocks() + 100;
    float spectrum[Mixer::kSpectrumBins];
    for (int read = 0; device.Blocks() < end; ++read) {
        m.GetSpectrum(spectrum);
        ASSERT_NEAR(spectrum[bin], 0.5f, 0.001f) << "read " << read;
        for (int k = 0; k < Mixer::kSpectrumBins; ++k) {
            if (k == bin) continue;
            ASSERT_LT(spectrum[k], 0.001f) << "bin " << k << " of read " << read;
        }
        std::this_thread::yield();
    }
    EXPECT_TRUE(m.IsPlaying(v));
    EXPECT_TRUE(device.Stop());
}

TEST(MixerThreads, StartsFadesAndReleasesWhileTheDeviceMixes) {
    Mixer m(48000);
    // Clips that end on their own within a few blocks, long ones, a mono one and one at
    // another rate, so that both the whole-sample and the interpolating paths run.
    const std::vector<AudioClipHandle> clips = {
        testing_support::ConstantClip(300, 3000),
        testing_support::ConstantClip(48000, -2000),
        testing_support::ConstantClip(20000, 2500, 24000),
        SineClip(8, 30000),
    };
    Device device(m);
    std::vector<VoiceHandle> voices;
    std::vector<int64_t> positions;
    float spectrum[Mixer::kSpectrumBins];
    for (int round = 0; round < 3000; ++round) {
        const AudioClipHandle& clip = clips[round % clips.size()];
        VoiceHandle v = m.Start(clip, 0.2f + 0.05f * (round % 5));
        if (v.Valid()) {
            voices.push_back(v);
            positions.push_back(0);
        }
        for (size_t i = 0; i < voices.size(); ++i) {
            m.SetVolume(voices[i], 0.98f * 0.3f);
            // A voice's play position never goes back while its handle is held.
            int64_t p = m.Position(voices[i]);
            ASSERT_GE(p, positions[i]);
            positions[i] = p;
        }
        // Keep at most 17 voices, releasing the oldest, as the instrument does.
        while (voices.size() > 17) {
            m.Release(voices.front());
            EXPECT_FALSE(m.IsPlaying(voices.front()));
            voices.erase(voices.begin());
            positions.erase(positions.begin());
        }
        m.GetSpectrum(spectrum);
        for (float s : spectrum) ASSERT_TRUE(std::isfinite(s) && s >= 0.0f);
        if (round % 10 == 0) device.WaitBlocks(1);
    }
    for (VoiceHandle v : voices) m.Release(v);
    device.WaitBlocks(2);  // every release fade (240 frames) is over
    EXPECT_TRUE(device.Stop());
    EXPECT_EQ(m.ActiveVoices(), 0);
}
