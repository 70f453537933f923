// What the screen's pixels cost on the software rasteriser (run with LP_NUM_THREADS=1 for
// figures of one rasteriser thread), on the real game scene at 1600 x 1000:
//
// - BM_BusyGameFrameRepaint: a busy frame (a key held, a full staff, the record lamp on)
//   drawn whole, as a screenshot or a new window size draws it.
// - BM_TapFrames: the frames one tap draws (the press, the release, the key's return), as
//   the program draws them against the same frames each repainted whole (arg whole:1).
//   The manual time is those frames' alone; "cycle_ms" adds the frames at rest around
//   them (a tap every quarter of a second). Arg window:1 draws for a window's screen (the
//   surface's own framebuffer, which keeps nothing between frames), window:0 for the
//   headless screen.
// - BM_WindowCpuAtFourTapsASecond: the program's own frame loop as in a window paced at
//   60 frames a second, played at four taps a second for ten seconds, over the offscreen
//   surface: the process's CPU time over that wall time, in cores.
#include <benchmark/benchmark.h>

#include "alloc_counter.h"

#include <GLES3/gl3.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/scenes.h"
#include "engine/context.h"
#include "engine/render/gl_renderer.h"
#include "engine/runtime.h"
#include "sheetmusic/sheetmusic.h"
#include "scene_fixture.h"
#include "support/scripted_window.h"

namespace {

using namespace engine;
using Clock = std::chrono::steady_clock;

constexpr int kW = 1600, kH = 1000;
// A tap on C of the second octave, held a tenth of a second, one every 15 frames.
constexpr float kKeyX = 300, kKeyY = 850;
constexpr int kTapFrames = 15, kHeldFrames = 6;

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// The CPU time of the whole process, every thread (the rasteriser's among them).
double ProcessCpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return (double)u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6 + (double)u.ru_stime.tv_sec + u.ru_stime.tv_usec / 1e6;
}

// Whether two frames of the game scene (GUI texture draws and viewports) draw the same.
bool SameDraws(const std::vector<DrawCommand>& a, const std::vector<DrawCommand>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].type != b[i].type || a[i].texture != b[i].texture || !(a[i].rect == b[i].rect) ||
            !(a[i].texCoords == b[i].texCoords) || !(a[i].color == b[i].color))
            return false;
    return true;
}

// The game scene with the generated assets on the benchmarks' GPU (scene_fixture.h), its
// pictures up, a full staff, one frame drawn.
struct GameOnGpu {
    std::unique_ptr<bench::SceneOnGpu> scene;
    GlRenderer* renderer = nullptr;
    Context* ctx = nullptr;

    bool Open(bool asWindow) {
        scene = std::make_unique<bench::SceneOnGpu>(kW, kH);
        if (!scene->Ok()) return false;
        renderer = &scene->Renderer();
        ctx = &scene->ctx;
        // A window's screen: the surface's own framebuffer, as the run loop gives it.
        if (asWindow) renderer->SetScreenTarget(0, kW, kH);
        scene->Start(app::kGameScene);
        scene->Frame();
        auto* sheet = ctx->ActiveScene()->Find("SheetMusic")->GetComponent<Tonvale::SHEETMUSIC>();
        for (int i = 0; i < 22; ++i) i % 3 ? sheet->PlayNoteWhite(i % 20) : sheet->PlayNoteBlack(i % 14);
        Frame({}, true);
        return true;
    }
    const std::string& Error() const { return scene->Error(); }
    // One frame as the run loop makes it; true when it was drawn.
    bool Frame(const std::vector<PointerEvent>& events, bool whole = false) { return scene->Frame(events, whole); }
    // The frame's draw list rendered (whole: even where the last frame's pixels could
    // stay), then its audio.
    bool Draw(bool whole) { return scene->Draw(whole); }
    std::vector<PointerEvent> TapEvents(int frame) const {
        if (frame == 0) return {{PointerEvent::Down, kKeyX, kKeyY, 0}};
        if (frame == kHeldFrames) return {{PointerEvent::Up, kKeyX, kKeyY, 0}};
        return {};
    }
    void Close() { scene.reset(); }
};

}  // namespace

// A key held down, a full staff and the record lamp on; every frame drawn whole. Arg
// opaque:0 blends every picture, opaque:1 draws the opaque ones without blending, as the
// program does. Reports "cpu_ms", the process's CPU time per frame, and "draw_calls".
static void BM_BusyGameFrameRepaint(benchmark::State& state) {
    GameOnGpu g;
    if (!g.Open(false)) return state.SkipWithError(g.Error().c_str());
    g.renderer->SetOpaqueDraws(state.range(0) != 0);
    g.Frame({{PointerEvent::Down, 1500, 97, 1}});
    g.Frame({{PointerEvent::Up, 1500, 97, 1}, {PointerEvent::Down, kKeyX, kKeyY, 0}});
    for (int i = 0; i < 5; ++i) g.Frame({});
    const double cpu0 = ProcessCpuSeconds();
    for (auto _ : state) g.Frame({}, true);
    state.counters["cpu_ms"] = (ProcessCpuSeconds() - cpu0) / (double)state.iterations() * 1000;
    state.counters["draw_calls"] = g.renderer->DrawCalls();
    g.Close();
}
BENCHMARK(BM_BusyGameFrameRepaint)->Arg(0)->Arg(1)->ArgName("opaque")->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// The time is that of a tap's drawn frames alone (their per-frame work, rendering and
// finish); reports "frames_drawn" per tap, "cycle_ms" and "cycle_cpu_ms", the wall and
// the process's CPU time of the tap's fifteen frames, and "allocs_per_tap", the heap
// allocations made in them.
static void BM_TapFrames(benchmark::State& state) {
    const bool window = state.range(0) != 0, whole = state.range(1) != 0;
    GameOnGpu g;
    if (!g.Open(window)) return state.SkipWithError(g.Error().c_str());
    for (int f = 0; f < kTapFrames; ++f) g.Frame(g.TapEvents(f));
    int frames = 0;
    double cycles = 0;
    std::vector<DrawCommand> last = g.ctx->drawList.commands;
    const double cpu0 = ProcessCpuSeconds();
    bench::g_allocations = 0;
    bench::g_counting = true;
    for (auto _ : state) {
        double drawing = 0;
        const Clock::time_point start = Clock::now();
        for (int f = 0; f < kTapFrames; ++f) {
            const Clock::time_point t0 = Clock::now();
            // Whole: a frame whose draws differ from the last frame's is drawn whole.
            g.ctx->RunFrame(g.TapEvents(f));
            const bool changed = !SameDraws(last, g.ctx->drawList.commands);
            last = g.ctx->drawList.commands;
            const bool drew = g.Draw(whole && changed);
            if (drew) drawing += Seconds(t0, Clock::now());
            frames += drew;
        }
        cycles += Seconds(start, Clock::now());
        state.SetIterationTime(drawing);
    }
    bench::g_counting = false;
    const double taps = (double)state.iterations();
    state.counters["allocs_per_tap"] = (double)bench::g_allocations / taps;
    state.counters["frames_drawn"] = frames / taps;
    state.counters["cycle_ms"] = cycles / taps * 1000;
    state.counters["cycle_cpu_ms"] = (ProcessCpuSeconds() - cpu0) / taps * 1000;
    g.Close();
}
BENCHMARK(BM_TapFrames)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->ArgNames({"window", "whole"})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->MinTime(2.0);

namespace {

// The scripted window with the program's own pacing: presents do not wait for a display,
// so the frame loop sleeps to the next 60th of a second itself, in real time. A present
// waits for the frame to be rasterised, as a window's buffer swap does (without it the
// software rasteriser would leave the frames queued, and a whole-screen clear of the next
// frame would drop them undrawn). A finger taps four keys in turn, four taps a second in
// real time, from two seconds after the window opens (the scene has loaded by then) for
// ten seconds; then the window closes. The process's CPU time is read at both ends. Its
// clock is the real one (Now), as a window's is.
class PacedWindow : public testing_support::ScriptedWindow {
public:
    static constexpr double kLoad = 2, kPlay = 10, kTapEvery = 0.25, kHeld = 0.1;

    Status Open(const SurfaceRequest& r, std::string* error) override {
        width_ = r.width, height_ = r.height;
        opened_ = Now();
        return ScriptedWindow::Open(r, error);
    }
    void Poll(PolledInput& in) override {
        ScriptedWindow::Poll(in);
        const double t = Now() - opened_ - kLoad;
        if (t < 0) return;
        if (taps_ == 0 && !down_) cpu0 = ProcessCpuSeconds(), wall0 = Now(), presents0 = presents;
        if (t >= kPlay) {
            cpu1 = ProcessCpuSeconds(), wall1 = Now(), presents1 = presents;
            in.quit = true;
            return;
        }
        const float keys[4] = {300, 407, 514, 621};
        const float x = keys[taps_ % 4] * width_ / 1600, y = kKeyY * height_ / 1000;
        if (!down_ && t >= taps_ * kTapEvery) {
            in.events.push_back(PlatformEvent::Mouse(PointerEvent::Down, x, y));
            down_ = true;
        } else if (down_ && t >= taps_ * kTapEvery + kHeld) {
            in.events.push_back(PlatformEvent::Mouse(PointerEvent::Up, x, y));
            down_ = false;
            ++taps_;
        }
    }
    void Present() override {
        glFinish();
        ScriptedWindow::Present();
    }
    bool PresentPaces60() const override { return false; }
    // Real time: the surface underneath is the headless one, whose clock moves a 60th of
    // a second at each of its own polls, which this window never makes; on that clock
    // the ten seconds would never pass.
    double Now() const override { return std::chrono::duration<double>(Clock::now().time_since_epoch()).count(); }
    void SleepUntil(double seconds) override {
        const double wait = seconds - Now();
        if (wait > 0) std::this_thread::sleep_for(std::chrono::duration<double>(wait));
    }

    double cpu0 = 0, cpu1 = 0, wall0 = 0, wall1 = 0;
    int presents0 = 0, presents1 = 0;
    int Taps() const { return taps_; }

private:
    int width_ = 0, height_ = 0;
    double opened_ = 0;
    int taps_ = 0;
    bool down_ = false;
};

}  // namespace

// Reports "cores" (the process's CPU seconds per wall second over the ten seconds
// played), "taps" and "frames_presented" in them.
static void BM_WindowCpuAtFourTapsASecond(benchmark::State& state) {
    for (auto _ : state) {
        PacedWindow window;
        Context ctx;
        ctx.resources.SetRoot(TONVALE_BUILD_ASSET_DIR);
        app::RegisterScenes(ctx);
        RunConfig config;
        config.width = kW, config.height = kH;
        config.startScene = app::kGameScene;
        config.platform = &window;
        RunResult result;
        if (!engine::Run(ctx, config, result)) return state.SkipWithError(result.error.c_str());
        const double wall = window.wall1 - window.wall0;
        if (wall <= 0) return state.SkipWithError("the window closed before it was played");
        state.SetIterationTime(wall);
        state.counters["cores"] = (window.cpu1 - window.cpu0) / wall;
        state.counters["taps"] = window.Taps();
        state.counters["frames_presented"] = window.presents1 - window.presents0;
    }
}
BENCHMARK(BM_WindowCpuAtFourTapsASecond)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
