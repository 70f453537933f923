// Renderer benchmarks on the headless context (SDL's offscreen driver, Mesa's software
// rasteriser): frames per second of the test scene at 1600 x 1000, draw calls per frame
// for 200 GUI texture draws over 10 textures with and without batching, the game scene's
// repaint, and a game-scene frame at rest as the program makes it.
#include <benchmark/benchmark.h>

#include <string>

#include "app/scenes.h"
#include "scene_fixture.h"
#include "sheetmusic/sheetmusic.h"

using namespace engine;

// Reports "fps": whole frames (scene, GUI passes, rendering, finish) per second.
static void BM_TestSceneFrame1600x1000(benchmark::State& state) {
    bench::SceneOnGpu s(1600, 1000);
    if (!s.Ok()) return state.SkipWithError(s.Error().c_str());
    s.Start(app::kTestScene);
    for (auto _ : state) s.Frame({}, true);  // drawn even when it equals the last
    state.counters["fps"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
    state.counters["draw_calls"] = s.Renderer().DrawCalls();
}
BENCHMARK(BM_TestSceneFrame1600x1000)->Unit(benchmark::kMillisecond)->UseRealTime();

// 200 draws of 40 x 25 pixels over 10 textures, in runs of 20 per texture (as a scene
// that draws its keys texture by texture does). Arg: batching on (1) or off (0).
static void BM_GuiDraws200Over10Textures(benchmark::State& state) {
    bench::SceneOnGpu s(1600, 1000);
    if (!s.Ok()) return state.SkipWithError(s.Error().c_str());
    std::vector<TextureHandle> textures;
    for (int i = 0; i < 10; ++i) {
        auto t = Resources::CreateTexture(64, 64);
        for (size_t k = 0; k < t->rgba.size(); k += 4) t->rgba[k] = (uint8_t)(i * 25);
        textures.push_back(t);
    }
    for (int i = 0; i < 200; ++i)
        s.ctx.gui.DrawTexture(Rect{(float)(i % 40) * 40, (float)(i / 40) * 25, 40, 25}, textures[i / 20]);
    GlRenderer& renderer = s.Renderer();
    renderer.SetBatching(state.range(0) != 0);
    for (auto _ : state) {
        renderer.Render(s.ctx.drawList, true);  // drawn even when it equals the last
        renderer.Finish();
    }
    state.counters["draw_calls_per_frame"] = renderer.DrawCalls();
    state.counters["fps"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_GuiDraws200Over10Textures)->Arg(0)->Arg(1)->ArgName("batching")->Unit(benchmark::kMillisecond)->UseRealTime();

// The game scene's repaint on the renderer, drawn in full every time: "draw_calls" per
// repaint after batching. Arg 0: everything at rest, an empty staff. Arg 1: a key held
// down, 22 notes on the staff (ledger lines and sharps among them) and the record lamp on.
static void BM_GameSceneRepaint(benchmark::State& state) {
    bench::SceneOnGpu s(1600, 1000);
    if (!s.Ok()) return state.SkipWithError(s.Error().c_str());
    s.Start(app::kGameScene);
    s.Frame();
    if (state.range(0) == 1) {
        auto* sheet = s.ctx.ActiveScene()->Find("SheetMusic")->GetComponent<Tonvale::SHEETMUSIC>();
        for (int i = 0; i < 22; ++i) {
            if (i % 3 == 0)
                sheet->PlayNoteBlack(i);
            else
                sheet->PlayNoteWhite(i);
        }
        // Hold C of the second octave (virtual (300, 850) = pixels on a 1600 x 1000 screen).
        s.Frame({{PointerEvent::Down, 300, 850, 0}});
    }
    for (auto _ : state) s.Frame({}, true);  // drawn even when it equals the last
    state.counters["draw_calls"] = s.Renderer().DrawCalls();
    state.counters["gui_draws"] = s.Renderer().Stats().guiDraws;
}
BENCHMARK(BM_GameSceneRepaint)->Arg(0)->Arg(1)->ArgName("busy")->Unit(benchmark::kMillisecond)->UseRealTime();

// A whole game-scene frame at rest as the run loop makes it (per-frame logic, GUI passes,
// then the renderer finding the list unchanged): what an idle piano costs per frame.
static void BM_GameSceneFrameAtRest(benchmark::State& state) {
    bench::SceneOnGpu s(1600, 1000);
    if (!s.Ok()) return state.SkipWithError(s.Error().c_str());
    s.Start(app::kGameScene);
    s.Frame();
    int drawn = 0;
    for (auto _ : state) drawn += s.Frame();
    state.counters["frames_drawn"] = drawn;
}
BENCHMARK(BM_GameSceneFrameAtRest)->Unit(benchmark::kMillisecond)->UseRealTime();
