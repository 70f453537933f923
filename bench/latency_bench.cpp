// Press to sound through the real window loop: presses arrive at random moments, wait
// for the loop's next poll, strike in that frame's GUI passes, and start a voice that a
// device thread with the period the desktop asks for (128 frames at 48 kHz, one period
// queued; 256 for comparison) mixes at its next callback. The figure is from the press to the moment that
// block leaves for the speaker. The surface is an offscreen 1600 x 1000, a desktop
// window's size, so the press's frame costs what drawing it costs there.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "app/scenes.h"
#include "engine/audio/audio_player.h"
#include "engine/audio/mixer.h"
#include "engine/platform/platform.h"
#include "engine/runtime.h"

namespace {

using namespace engine;
using Clock = std::chrono::steady_clock;

constexpr int kRate = 48000;

// A window whose presses come at set moments and whose sound device is a thread that
// pulls the mixer every period and notes when a new voice is first mixed.
class ProbeWindow : public Platform {
public:
    std::vector<double> pressAt;  // seconds after Open
    std::vector<double> soundAt;  // when each new voice's first block left for the speaker
    size_t delivered = 0;
    float x = 0, y = 0;
    int period = 128;  // device frames per callback

    ~ProbeWindow() override {
        running_ = false;
        if (device_.joinable()) device_.join();
    }
    PlatformTraits Traits() const override { return {}; }
    Status Open(const SurfaceRequest& r, std::string* error) override {
        t0_ = Now();
        return surface_->Open(r, error);
    }
    bool IsGles() const override { return surface_->IsGles(); }
    void SurfaceSize(int& w, int& h) const override { surface_->SurfaceSize(w, h); }
    void SetFullscreen(bool) override {}
    bool Fullscreen() const override { return false; }
    void Poll(PolledInput& in) override {
        const double now = Now() - t0_;
        while (delivered < pressAt.size() && pressAt[delivered] <= now) {
            in.events.push_back(PlatformEvent::Mouse(PointerEvent::Down, x, y));
            in.events.push_back(PlatformEvent::Mouse(PointerEvent::Up, x, y));
            ++delivered;
        }
        if (delivered == pressAt.size() && now > pressAt.back() + 0.5) in.quit = true;
    }
    void WaitForEvent(int) override {}
    void Present() override {}
    bool PresentPaces60() const override { return false; }
    bool OpenAudio(Mixer& mixer, std::string*) override {
        running_ = true;
        device_ = std::thread([this, &mixer] {
            std::vector<float> block(period * 2);
            auto next = Clock::now();
            int voices = 0;
            while (running_) {
                next += std::chrono::nanoseconds(1000000000LL * period / kRate);
                std::this_thread::sleep_until(next);
                const int now = mixer.ActiveVoices();
                mixer.Mix(block.data(), period);
                // The voice is mixed into this block, which plays after the one queued
                // before it: one period from now.
                if (now > voices) soundAt.push_back(Now() - t0_ + (double)period / kRate);
                voices = mixer.ActiveVoices();
            }
        });
        return true;
    }
    bool AudioRunning() const override { return true; }
    void CloseAudio() override {}
    double Now() const override { return std::chrono::duration<double>(Clock::now().time_since_epoch()).count(); }
    void SleepUntil(double t) override {
        const double d = t - Now();
        if (d > 0) std::this_thread::sleep_for(std::chrono::duration<double>(d));
    }

private:
    std::unique_ptr<Platform> surface_ = CreateHeadlessPlatform();
    std::thread device_;
    std::atomic<bool> running_{false};
    double t0_ = 0;
};

void BM_PressToSound(benchmark::State& state) {
    if (!std::filesystem::is_directory(TONVALE_BUILD_ASSET_DIR)) {
        state.SkipWithError("no generated assets");
        return;
    }
    std::vector<double> latencies;
    for (auto _ : state) {
        Context ctx;
        app::RegisterScenes(ctx);
        ctx.resources.SetRoot(TONVALE_BUILD_ASSET_DIR);
        ProbeWindow window;
        window.period = (int)state.range(0);
        // One white key in the middle, struck at random moments 0.2 to 0.4 s apart.
        window.x = 1600.0f * 17 / 35 + 20, window.y = 1000.0f * 0.9f;
        std::mt19937 rng(7);
        double t = 1.5;  // the scene has loaded by then
        for (int i = 0; i < 40; ++i) window.pressAt.push_back(t += 0.2 + (rng() % 1000) / 5000.0);
        RunConfig config;
        config.width = 1600, config.height = 1000;
        config.startScene = app::kGameScene;
        config.platform = &window;
        RunResult result;
        if (!Run(ctx, config, result)) {
            state.SkipWithError(result.error.c_str());
            return;
        }
        // Pair each press with the first sound after it.
        size_t s = 0;
        for (double p : window.pressAt) {
            while (s < window.soundAt.size() && window.soundAt[s] < p) ++s;
            if (s < window.soundAt.size()) latencies.push_back(window.soundAt[s] - p);
        }
    }
    if (latencies.empty()) return;
    std::sort(latencies.begin(), latencies.end());
    state.counters["presses"] = (double)latencies.size();
    state.counters["median_ms"] = latencies[latencies.size() / 2] * 1000;
    state.counters["worst_ms"] = latencies.back() * 1000;
}
// The period the desktop asks for, and the 256 frames it asked for before.
BENCHMARK(BM_PressToSound)->Arg(128)->Arg(256)->Iterations(1)->Unit(benchmark::kMillisecond);

// What the voice pool reads of a new voice's play position, frame by frame from the frame
// after its strike, with the desktop's device mixing 128-frame periods on its own thread
// (the label lists them; the browser's worklet reports after each 128-frame quantum, and
// its figures are in the web report). One white key, struck at random moments.
void BM_PlayPositionsSeen(benchmark::State& state) {
    if (!std::filesystem::is_directory(TONVALE_BUILD_ASSET_DIR)) {
        state.SkipWithError("no generated assets");
        return;
    }
    constexpr int kFrames = 12, kPresses = 8;
    std::vector<std::vector<int64_t>> seen;
    for (auto _ : state) {
        Context ctx;
        app::RegisterScenes(ctx);
        ctx.resources.SetRoot(TONVALE_BUILD_ASSET_DIR);
        ProbeWindow window;
        window.period = 128;
        window.x = 320.0f * 17 / 35 + 4, window.y = 200.0f * 0.9f;
        std::mt19937 rng(11);
        double t = 1.5;
        for (int i = 0; i < kPresses; ++i) window.pressAt.push_back(t += 0.35 + (rng() % 1000) / 10000.0);
        RunConfig config;
        config.width = 320, config.height = 200;
        config.startScene = app::kGameScene;
        config.platform = &window;
        // Each frame, before its components run: the newest voice's position, for the
        // frames after the one that started it.
        const AudioPlayer* newest = nullptr;
        config.hook = [&](Context& c, FrameRequests&) {
            SceneObject* voices = c.ActiveScene() ? c.ActiveScene()->Find("AudioInstances") : nullptr;
            const int n = voices ? voices->ChildCount() : 0;
            const AudioPlayer* last = n ? voices->Child(n - 1)->GetComponent<AudioPlayer>() : nullptr;
            if (last != newest) {
                newest = last;
                if (last) seen.emplace_back();
            }
            if (newest && !seen.empty() && seen.back().size() < (size_t)kFrames) seen.back().push_back(newest->PlayPosition());
        };
        RunResult result;
        if (!Run(ctx, config, result)) {
            state.SkipWithError(result.error.c_str());
            return;
        }
    }
    if (seen.empty()) return;
    std::string label;
    for (int f = 0; f < kFrames; ++f) {
        std::vector<int64_t> at;
        for (const auto& s : seen)
            if ((int)s.size() > f) at.push_back(s[f]);
        std::sort(at.begin(), at.end());
        label += (f ? " " : "median positions by frame: ") + std::to_string(at[at.size() / 2]);
    }
    state.SetLabel(label);
}
BENCHMARK(BM_PlayPositionsSeen)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
