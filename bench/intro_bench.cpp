// Intro benchmarks: the CPU cost of one intro repaint (background, disc, rings, logo,
// arrow: parameter sets and draw commands) with 1, 20 and 100 rings, and the same
// repaint rendered on the headless context. Each runs with the rings still visible and
// with the rings faded out: the renderer skips the draws that can change no pixel, so
// faded rings should cost next to nothing to render.
#include <benchmark/benchmark.h>

#include "alloc_counter.h"

#include <cstdlib>
#include <string>

#include "app/scenes.h"
#include "engine/audio/audio_player.h"
#include "engine/context.h"
#include "engine/render/gl_renderer.h"
#include "scene_fixture.h"
#include "gfx/gfx.h"
#include "intro/intro.h"

namespace Zuvor {
// Sets the intro's rings and holds them still, so that every iteration draws the same.
struct IntroProbe {
    static void Stand(INTRO& intro, int rings, bool faded) {
        intro.Alpha = 1;
        intro.CircleIncrement = 0;
        intro.CircleList.clear();
        for (int i = 0; i < rings; ++i) {
            intro.CircleList.emplace_back(Vec2{0, 0.095f}, 0.15f + 0.01f * (float)i);
            intro.CircleList.back().Color = faded ? -0.5f : 0.5f;
        }
    }
};
}  // namespace Zuvor

namespace {

using namespace engine;

// The intro on 1600 x 1000 with the generated textures and shaders, silent music, in the
// context `ctx` (a bench::SceneOnGpu's, or one of its own).
struct IntroScene {
    Context& ctx;
    Zuvor::INTRO* intro = nullptr;

    IntroScene(Context& context, int rings, bool faded) : ctx(context) {
        ctx.screenWidth = 1600;
        ctx.screenHeight = 1000;
        ctx.resources.SetRoot(TONVALE_BUILD_ASSET_DIR);
        Ostra::GFX::ResetSlots();
        auto clip = std::make_shared<AudioClip>();
        clip->channels = 2;
        clip->sampleRate = 48000;
        clip->frames = 48000 * 60;
        clip->samples.assign((size_t)clip->frames * 2, 0);
        ctx.RegisterScene("Intro Scene", [&, clip](Scene& s) {
            SceneObject* o = s.CreateObject("Intro");
            auto* music = o->AddComponent<AudioPlayer>();
            music->clip = clip;
            intro = o->AddComponent<Zuvor::INTRO>();
            intro->DuridaLogoTexture = ctx.resources.LoadTexture("Intro/Texture/LogoTexture");
            intro->DuridaRectangle = {420, 690, 560, 210};
            intro->ArrowRectangle = {1190, 800, 160, 160};
            music->Play();
        });
        ctx.StartSceneNow("Intro Scene");
        ctx.RunFrame(engine::FrameInput{});  // creation, and the first repaint makes the materials and meshes
        Zuvor::IntroProbe::Stand(*intro, rings, faded);
        Repaint();
    }
    ~IntroScene() { Ostra::GFX::ResetSlots(); }

    void Repaint() {
        ctx.drawList.Clear();  // keeps its capacity, as between frames
        ctx.gui.SetEvent({GuiEventKind::Paint, {}});
        intro->GuiPass();
        ctx.gui.SetEvent({});
    }
};

}  // namespace

// Args: rings, faded (1) or visible (0).
static void BM_IntroRepaintRecord(benchmark::State& state) {
    Context ctx;
    ScopedContext scope{ctx};
    IntroScene scene(ctx, (int)state.range(0), state.range(1) != 0);
    bench::g_allocations = 0;
    bench::g_counting = true;
    for (auto _ : state) {
        scene.Repaint();
        benchmark::DoNotOptimize(scene.ctx.drawList.commands.data());
    }
    bench::g_counting = false;
    state.counters["commands"] = (double)scene.ctx.drawList.commands.size();
    state.counters["allocs_per_iter"] = (double)bench::g_allocations / (double)state.iterations();
}
BENCHMARK(BM_IntroRepaintRecord)->ArgsProduct({{1, 20, 100}, {0, 1}})->ArgNames({"rings", "faded"});

// Reports "fps" of rendering one intro repaint at 1600 x 1000 on the software
// rasteriser (to the finish), drawn in full every time, the draw calls and the draws
// skipped as invisible.
static void BM_IntroRepaintRender(benchmark::State& state) {
    bench::SceneOnGpu s(1600, 1000);
    if (!s.Ok()) return state.SkipWithError(s.Error().c_str());
    IntroScene scene(s.ctx, (int)state.range(0), state.range(1) != 0);
    GlRenderer& renderer = s.Renderer();
    s.PrepareTextures();
    renderer.Render(s.ctx.drawList, true);  // uploads the meshes once
    renderer.Finish();
    for (auto _ : state) {
        renderer.Render(s.ctx.drawList, true);
        renderer.Finish();
    }
    state.counters["fps"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
    state.counters["draw_calls"] = renderer.Stats().drawCalls;
    state.counters["skipped"] = renderer.Stats().skipped;
}
BENCHMARK(BM_IntroRepaintRender)
    ->ArgsProduct({{1, 20, 100}, {0, 1}})
    ->ArgNames({"rings", "faded"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(10);

// Reports the mean intro frame as it is played at 1600 x 1000: the real intro scene, its
// music through the mixer (the disc pulses and rings are emitted at its peaks), each frame
// made as the run loop makes it, from frame 60 on (the intro stands by then).
static void BM_IntroFrameAsPlayed(benchmark::State& state) {
    bench::SceneOnGpu s(1600, 1000);
    if (!s.Ok()) return state.SkipWithError(s.Error().c_str());
    s.Start(app::kIntroScene);
    for (int i = 0; i < 60; ++i) s.Frame();
    int drawn = 0;
    for (auto _ : state) drawn += s.Frame();
    state.counters["draw_calls"] = s.Renderer().Stats().drawCalls;
    state.counters["frames_drawn"] = drawn;
}
BENCHMARK(BM_IntroFrameAsPlayed)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(300);
