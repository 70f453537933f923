// Benchmarks of the program as a person starts it and of a game scene's first key press:
// the time from process start to the first game frame drawn (the scene's pictures decoded
// and uploaded, its 60 clips loaded), the peak resident memory of headless runs (an intro
// of 60 and of 600 frames, a game scene with 17 sounding voices at three sizes), and the
// frame of a first key press against an ordinary frame, each as the program makes it.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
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
#include "scene_fixture.h"
#include "support/program.h"

extern char** environ;

namespace {

using namespace engine;
using Clock = std::chrono::steady_clock;

// The program: this build's, or another build's named by TONVALE_BENCH_PROGRAM (to set
// figures of two builds side by side in one session).
std::string Program() {
    const char* other = std::getenv("TONVALE_BENCH_PROGRAM");
    return other && *other ? other : TONVALE_PROGRAM;
}

// The headless program on the build's assets with one rasteriser thread.
std::vector<std::string> Headless(std::vector<std::string> args) {
    args.insert(args.begin(), {"--headless", "--assets", TONVALE_BUILD_ASSET_DIR});
    return args;
}

const std::vector<std::pair<std::string, std::string>> kEnvironment = {{"LP_NUM_THREADS", "1"},
                                                                       {"SDL_VIDEODRIVER", "offscreen"}};

std::filesystem::path TempFile(const char* what) {
    return std::filesystem::temp_directory_path() / ("tonvale-bench-" + std::to_string(getpid()) + "-" + what);
}

// Seconds from just before the program is started to the moment its first game frame has
// been drawn, to the finish: its trace comes through a pipe line by line as it happens,
// and a key tapped in frame 1 strikes in that frame's GUI passes, right after frame 0 was
// drawn (headless, a frame is drawn and finished before the next one runs). -1 when the
// program did not get there.
double SecondsToFirstGameFrame(const std::filesystem::path& script) {
    std::vector<std::string> args = Headless({"--scene", app::kGameScene, "--frames", "3", "--script", script.string(),
                                              "--trace", "/dev/stdout"});
    args.insert(args.begin(), Program());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    for (const auto& [name, value] : kEnvironment) env.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    int out[2];
    if (pipe(out) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const Clock::time_point start = Clock::now();
    pid_t pid = -1;
    // posix_spawn, not fork: copying this process's page tables would be timed too.
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    double seconds = -1;
    bool scene = false;
    std::string line;
    char c;
    for (ssize_t n; spawned == 0 && (n = read(out[0], &c, 1)) != 0;) {
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (c != '\n') {
            line += c;
            continue;
        }
        scene = scene || (line.find("\"scene\"") != std::string::npos && line.find(app::kGameScene) != std::string::npos);
        if (seconds < 0 && scene && line.find("\"voice_start\"") != std::string::npos &&
            line.find("\"frame\": 1,") != std::string::npos)
            seconds = std::chrono::duration<double>(Clock::now() - start).count();
        line.clear();
    }
    // Read to the end: the program writes on until it exits.
    close(out[0]);
    int status = 0;
    if (spawned != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return seconds;
}

}  // namespace

// From process start to the first game frame drawn; "peak_mb" the peak resident memory
// of a run that ends with that frame.
static void BM_GameReadyFromProcessStart(benchmark::State& state) {
    const std::filesystem::path script = TempFile("tap.txt");
    std::ofstream(script) << "1 down 300 850\n2 up 300 850\n";  // C of the second octave
    for (auto _ : state) {
        const double s = SecondsToFirstGameFrame(script);
        if (s < 0) {
            std::filesystem::remove(script);
            return state.SkipWithError("the program did not draw a game frame");
        }
        state.SetIterationTime(s);
    }
    std::filesystem::remove(script);
    const long peak = testing_support::RunProgramPeakKb(Headless({"--scene", app::kGameScene, "--frames", "1"}), kEnvironment, Program());
    if (peak > 0) state.counters["peak_mb"] = (double)peak / 1024.0;
}
BENCHMARK(BM_GameReadyFromProcessStart)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(8);

// Peak resident memory ("peak_mb") of headless runs, each measured by a small parent of
// its own (bench/peak): args (0, 0) an intro of 60 frames, (1, 0) of 600 (it stays flat);
// (2, width) a game scene of 120 frames with 17 voices sounding, at width x (width / 1.6).
static void BM_ProgramPeakMemory(benchmark::State& state) {
    const std::filesystem::path script = TempFile("voices.txt");
    std::vector<std::string> args;
    const int width = (int)state.range(1), height = width * 10 / 16;
    switch (state.range(0)) {
        case 0: args = {"--frames", "60"}; break;
        case 1: args = {"--frames", "600"}; break;
        default:
            testing_support::WriteSeventeenVoices(script, width, height);
            args = {"--scene", app::kGameScene, "--frames", "120", "--script", script.string(), "--size",
                    std::to_string(width) + "x" + std::to_string(height)};
    }
    long peak = 0;
    for (auto _ : state) peak = testing_support::RunProgramPeakKb(Headless(args), kEnvironment, Program());
    std::filesystem::remove(script);
    if (peak < 0) return state.SkipWithError("the program failed");
    state.counters["peak_mb"] = (double)peak / 1024.0;
}
BENCHMARK(BM_ProgramPeakMemory)
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({2, 800})
    ->Args({2, 1600})
    ->Args({2, 2560})
    ->ArgNames({"run", "width"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

// One game-scene frame on a fresh scene at 1600 x 1000, as the run loop makes it: the
// frame, then the render, which the program skips when the frame equals the last, and the
// finish when it drew. Arg 0: an ordinary frame, nothing pressed (nothing to draw); arg 1:
// the frame in which a key is first pressed. Each iteration loads the scene anew outside
// the measurement.
static void BM_GameSceneFirstPressFrame(benchmark::State& state) {
    const bool press = state.range(0) != 0;
    double slowest = 0;
    int drawn = 0;
    for (auto _ : state) {
        bench::SceneOnGpu s(1600, 1000);
        if (!s.Ok()) return state.SkipWithError(s.Error().c_str());
        s.Start(app::kGameScene);
        for (int i = 0; i < 3; ++i) s.Frame();
        const Clock::time_point t0 = Clock::now();
        drawn += s.Frame(press ? std::vector<PointerEvent>{{PointerEvent::Down, 300, 850, 0}} : std::vector<PointerEvent>{});
        const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
        state.SetIterationTime(seconds);
        slowest = std::max(slowest, seconds);
    }
    state.counters["slowest_ms"] = slowest * 1000;
    state.counters["frames_drawn"] = drawn;
}
BENCHMARK(BM_GameSceneFirstPressFrame)->Arg(0)->Arg(1)->ArgName("press")->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);
