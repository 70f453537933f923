// Benchmarks of the program as a person starts it and of a game scene's first key press:
// the time from process start to the first game frame (the scene's pictures decoded and
// uploaded, its 60 clips loaded), the peak resident memory of headless runs (an intro of
// 60 and of 600 frames, a game scene with 17 sounding voices), and the frame of a first
// key press against an ordinary frame, both drawn on the software rasteriser.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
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
#include "engine/platform/platform.h"
#include "engine/render/gl_renderer.h"

namespace {

using namespace engine;

// Runs the program headless on the build's assets with one rasteriser thread, its output
// thrown away; gives its peak resident memory in kilobytes (-1 when it failed).
long RunProgram(std::vector<std::string> args) {
    std::vector<std::string> argv{TONVALE_PROGRAM, "--headless", "--assets", TONVALE_BUILD_ASSET_DIR};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> raw;
    for (std::string& a : argv) raw.push_back(a.data());
    raw.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        setenv("LP_NUM_THREADS", "1", 1);
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        execv(raw[0], raw.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return usage.ru_maxrss;
}

// Seventeen taps four frames apart on white and black keys of a 1600 x 1000 screen.
std::string SeventeenVoices() {
    const std::string path = (std::filesystem::temp_directory_path() / ("tonvale-bench-" + std::to_string(getpid()) + ".txt")).string();
    std::ofstream s(path);
    for (int i = 0; i < 17; ++i) {
        const bool white = i < 12;
        const float x = white ? 220 + (float)(i - 2) * 107.142857f + 53.5f : 220 + (float)(i - 12) * 107.142857f + 107;
        const int y = white ? 900 : 650, at = 10 + 4 * i;
        s << at << " down " << x << " " << y << "\n" << at + 2 << " up " << x << " " << y << "\n";
    }
    return path;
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
            script = SeventeenVoices();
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
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    std::unique_ptr<Platform> platform = CreatePlatform();
    GlRenderer renderer;
    std::string error;
    if (platform->Open({true, 1600, 1000}, &error) != Platform::Status::Ok || !renderer.Init(platform->IsGles(), &error))
        return state.SkipWithError(("no offscreen GL context: " + error).c_str());
    renderer.UseOffscreenScreen(1600, 1000);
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
