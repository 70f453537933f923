// Renderer benchmarks on the headless context (the headless backend, Mesa's software
// rasteriser): frames per second of the test scene at 1600 x 1000, and draw calls per
// frame for 200 GUI texture draws over 10 textures with and without batching.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "app/scenes.h"
#include "engine/context.h"
#include "engine/platform/platform.h"
#include "engine/render/gl_renderer.h"
#include "sheetmusic/sheetmusic.h"

using namespace engine;

namespace {

// One offscreen context for every renderer benchmark of the run.
struct Gpu {
    std::unique_ptr<Platform> platform = CreateHeadlessPlatform();
    GlRenderer renderer;
    bool ok = false;
    Gpu() {
        std::string error;
        ok = platform->Open({1600, 1000}, &error) == Platform::Status::Ok &&
             renderer.Init(platform->IsGles(), &error);
        if (!ok) std::fprintf(stderr, "render bench: %s\n", error.c_str());
    }
};

Gpu& TheGpu() {
    static Gpu gpu;
    return gpu;
}

}  // namespace

// Reports "fps": whole frames (scene, GUI passes, rendering, finish) per second.
static void BM_TestSceneFrame1600x1000(benchmark::State& state) {
    Gpu& gpu = TheGpu();
    if (!gpu.ok) return state.SkipWithError("no offscreen GL context");
    Context ctx;
    ctx.screenWidth = 1600;
    ctx.screenHeight = 1000;
    app::RegisterScenes(ctx);
    ctx.StartSceneNow(app::kTestScene);
    gpu.renderer.UseOffscreenScreen(1600, 1000);
    std::vector<PointerEvent> none;
    std::vector<float> audio(800 * 2);
    for (auto _ : state) {
        ctx.RunFrame(none);
        gpu.renderer.Render(ctx.drawList, true);  // drawn even when it equals the last
        gpu.renderer.Finish();
        ctx.mixer.Mix(audio.data(), 800);
    }
    state.counters["fps"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
    state.counters["draw_calls"] = gpu.renderer.DrawCalls();
}
BENCHMARK(BM_TestSceneFrame1600x1000)->Unit(benchmark::kMillisecond)->UseRealTime();

// 200 draws of 40 x 25 pixels over 10 textures, in runs of 20 per texture (as a scene
// that draws its keys texture by texture does). Arg: batching on (1) or off (0).
static void BM_GuiDraws200Over10Textures(benchmark::State& state) {
    Gpu& gpu = TheGpu();
    if (!gpu.ok) return state.SkipWithError("no offscreen GL context");
    Context ctx;
    ctx.screenWidth = 1600;
    ctx.screenHeight = 1000;
    SetCurrent(&ctx);
    std::vector<TextureHandle> textures;
    for (int i = 0; i < 10; ++i) {
        auto t = Resources::CreateTexture(64, 64);
        for (size_t k = 0; k < t->rgba.size(); k += 4) t->rgba[k] = (uint8_t)(i * 25);
        textures.push_back(t);
    }
    for (int i = 0; i < 200; ++i)
        ctx.gui.DrawTexture(Rect{(float)(i % 40) * 40, (float)(i / 40) * 25, 40, 25}, textures[i / 20]);
    gpu.renderer.UseOffscreenScreen(1600, 1000);
    gpu.renderer.SetBatching(state.range(0) != 0);
    for (auto _ : state) {
        gpu.renderer.Render(ctx.drawList, true);  // drawn even when it equals the last
        gpu.renderer.Finish();
    }
    state.counters["draw_calls_per_frame"] = gpu.renderer.DrawCalls();
    state.counters["fps"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
    gpu.renderer.SetBatching(true);
    SetCurrent(nullptr);
}
BENCHMARK(BM_GuiDraws200Over10Textures)->Arg(0)->Arg(1)->ArgName("batching")->Unit(benchmark::kMillisecond)->UseRealTime();

// The game scene's repaint on the renderer: "draw_calls" per repaint after batching.
// Arg 0: everything at rest, an empty staff. Arg 1: a key held down, 22 notes on the
// staff (ledger lines and sharps among them) and the record lamp on.
static void BM_GameSceneRepaint(benchmark::State& state) {
    Gpu& gpu = TheGpu();
    if (!gpu.ok) return state.SkipWithError("no offscreen GL context");
    Context ctx;
    ctx.screenWidth = 1600;
    ctx.screenHeight = 1000;
    ctx.resources.SetRoot(TONVALE_BUILD_ASSET_DIR);
    app::RegisterScenes(ctx);
    ctx.StartSceneNow(app::kGameScene);
    gpu.renderer.UseOffscreenScreen(1600, 1000);
    std::vector<PointerEvent> none;
    ctx.RunFrame(none);
    if (state.range(0) == 1) {
        auto* sheet = ctx.ActiveScene()->Find("SheetMusic")->GetComponent<Tonvale::SHEETMUSIC>();
        for (int i = 0; i < 22; ++i) {
            if (i % 3 == 0)
                sheet->PlayNoteBlack(i);
            else
                sheet->PlayNoteWhite(i);
        }
        // Hold C of the second octave (virtual (300, 850) = pixels on a 1600 x 1000 screen).
        std::vector<PointerEvent> press = {{PointerEvent::Down, 300, 850, 0}};
        ctx.RunFrame(press);
    }
    std::vector<float> audio(800 * 2);
    gpu.renderer.PrepareTextures(ctx.resources.LoadedTextures());  // as the run loop does
    gpu.renderer.Render(ctx.drawList, true);
    gpu.renderer.Finish();
    for (auto _ : state) {
        ctx.RunFrame(none);
        gpu.renderer.Render(ctx.drawList, true);  // drawn even when it equals the last
        gpu.renderer.Finish();
        ctx.mixer.Mix(audio.data(), 800);
    }
    state.counters["draw_calls"] = gpu.renderer.DrawCalls();
    state.counters["gui_draws"] = gpu.renderer.Stats().guiDraws;
}
BENCHMARK(BM_GameSceneRepaint)->Arg(0)->Arg(1)->ArgName("busy")->Unit(benchmark::kMillisecond)->UseRealTime();

// A whole game-scene frame at rest as the run loop makes it (per-frame logic, GUI passes,
// then the renderer finding the list unchanged): what an idle piano costs per frame.
static void BM_GameSceneFrameAtRest(benchmark::State& state) {
    Gpu& gpu = TheGpu();
    if (!gpu.ok) return state.SkipWithError("no offscreen GL context");
    Context ctx;
    ctx.screenWidth = 1600;
    ctx.screenHeight = 1000;
    ctx.resources.SetRoot(TONVALE_BUILD_ASSET_DIR);
    app::RegisterScenes(ctx);
    ctx.StartSceneNow(app::kGameScene);
    gpu.renderer.UseOffscreenScreen(1600, 1000);
    std::vector<PointerEvent> none;
    ctx.RunFrame(none);
    gpu.renderer.PrepareTextures(ctx.resources.LoadedTextures());
    gpu.renderer.Render(ctx.drawList);
    gpu.renderer.Finish();
    std::vector<float> audio(800 * 2);
    int drawn = 0;
    for (auto _ : state) {
        ctx.RunFrame(none);
        drawn += gpu.renderer.Render(ctx.drawList);
        ctx.mixer.Mix(audio.data(), 800);
    }
    state.counters["frames_drawn"] = drawn;
}
BENCHMARK(BM_GameSceneFrameAtRest)->Unit(benchmark::kMillisecond)->UseRealTime();
