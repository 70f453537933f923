// Benchmarks of the program as a person starts it and of a game scene's first key press:
// the time from process start to the first game frame (the scene's pictures decoded and
// uploaded, its 60 clips loaded), the peak resident memory of headless runs (an intro of
// 60 and of 600 frames, a game scene with 17 sounding voices), and the frame of a first
// key press against an ordinary frame, both drawn on the software rasteriser.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/scenes.h"
#include "engine/context.h"
#include "engine/render/gl_renderer.h"
#include "support/gpu.h"
#include "support/program.h"

namespace {

using namespace engine;

// Runs the program headless on the build's assets with one rasteriser thread, its output
// thrown away; gives its peak resident memory in kilobytes (-1 when it failed).
long RunProgram(std::vector<std::string> args) {
    args.insert(args.begin(), {"--headless", "--assets", TONVALE_BUILD_ASSET_DIR});
    return testing_support::RunProgramPeakKb(args, {{"LP_NUM_THREADS", "1"}, {"SDL_VIDEODRIVER", "offscreen"}});
}

}  // namespace

// From process start to the end of the first game-scene frame, which exits; "peak_mb" the
// run's peak resident memory.
static void BM_GameReadyFromProcessStart(benchmark::State& state) {
    long peak = 0;
    for (auto _ : state) {
        peak = RunProgram({"--scene", "Game Scene", "--frames", "1"});
        if (peak < 0) return state.SkipWithError("the program failed");
    }
    state.counters["peak_mb"] = (double)peak / 1024.0;
}
BENCHMARK(BM_GameReadyFromProcessStart)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);

// Peak resident memory ("peak_mb") of headless runs: arg 0 an intro of 60 frames, 1 of
// 600 (it stays flat), 2 a game scene of 120 frames with 17 voices sounding.
static void BM_ProgramPeakMemory(benchmark::State& state) {
    std::string script;
    std::vector<std::string> args;
    switch (state.range(0)) {
        case 0: args = {"--frames", "60"}; break;
        case 1: args = {"--frames", "600"}; break;
        default:
            script = (std::filesystem::temp_directory_path() / ("tonvale-bench-" + std::to_string(getpid()) + ".txt")).string();
            testing_support::WriteSeventeenVoices(script);
            args = {"--scene", "Game Scene", "--frames", "120", "--script", script};
    }
    long peak = 0;
    for (auto _ : state) peak = RunProgram(args);
    if (!script.empty()) std::filesystem::remove(script);
    if (peak < 0) return state.SkipWithError("the program failed");
    state.counters["peak_mb"] = (double)peak / 1024.0;
}
BENCHMARK(BM_ProgramPeakMemory)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// One game-scene frame on a fresh scene, as the run loop makes it (per-frame logic, GUI
// passes, the frame drawn even when equal to the last, to the finish). Arg 0: an ordinary
// frame, nothing pressed; arg 1: the frame in which a key is first pressed. Each
// iteration loads the scene anew outside the measurement.
static void BM_GameSceneFirstPressFrame(benchmark::State& state) {
    testing_support::OffscreenGpu gpu;
    GlRenderer* opened = gpu.Open(1600, 1000);
    if (!opened) return state.SkipWithError(gpu.Error().c_str());
    GlRenderer& renderer = *opened;
    std::vector<float> audio(800 * 2);
    const bool press = state.range(0) != 0;
    double slowest = 0;
    for (auto _ : state) {
        Context ctx;
        ctx.screenWidth = 1600;
        ctx.screenHeight = 1000;
        ctx.resources.SetRoot(TONVALE_BUILD_ASSET_DIR);
        ctx.resources.deferTextureDecoding = true;
        app::RegisterScenes(ctx);
        ctx.StartSceneNow(app::kGameScene);
        std::vector<PointerEvent> none, down = {{PointerEvent::Down, 300, 850, 0}};
        ctx.RunFrame(none);
        renderer.PrepareTextures(ctx.resources.LoadedTextures(),
                                 [&](const auto& list, const auto& use) { ctx.resources.DecodeTextures(list, use); });
        for (int i = 0; i < 3; ++i) {
            renderer.Render(ctx.drawList, true);
            renderer.Finish();
            ctx.RunFrame(none);
            ctx.mixer.Mix(audio.data(), 800);
        }
        const auto t0 = std::chrono::steady_clock::now();
        ctx.RunFrame(press ? down : none);
        renderer.Render(ctx.drawList, true);
        renderer.Finish();
        ctx.mixer.Mix(audio.data(), 800);
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.SetIterationTime(s);
        slowest = std::max(slowest, s);
    }
    state.counters["slowest_ms"] = slowest * 1000;
}
BENCHMARK(BM_GameSceneFirstPressFrame)->Arg(0)->Arg(1)->ArgName("press")->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);
