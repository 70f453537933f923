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
#include "support/gpu.h"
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

// The intro on 1600 x 1000 with the generated textures and shaders, silent music.
struct IntroScene {
    Context ctx;
    ScopedContext scope{ctx};
    Zuvor::INTRO* intro = nullptr;

    IntroScene(int rings, bool faded) {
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
    IntroScene scene((int)state.range(0), state.range(1) != 0);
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
// rasteriser (to the finish), the draw calls and the draws skipped as invisible. The
// context is opened and ended within the one run, so that it never lives alongside
// another benchmark's context.
static void BM_IntroRepaintRender(benchmark::State& state) {
    testing_support::OffscreenGpu gpu;
    GlRenderer* opened = gpu.Open(1600, 1000);
    if (!opened) return state.SkipWithError(gpu.Error().c_str());
    GlRenderer& renderer = *opened;
    IntroScene scene((int)state.range(0), state.range(1) != 0);
    renderer.PrepareTextures(scene.ctx.resources.LoadedTextures());
    renderer.Render(scene.ctx.drawList, true);  // uploads the meshes once
    renderer.Finish();
    for (auto _ : state) {
        renderer.Render(scene.ctx.drawList, true);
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
// music through the mixer (the disc pulses and rings are emitted at its peaks), every
// frame drawn to the finish, from frame 60 on (the intro stands by then).
static void BM_IntroFrameAsPlayed(benchmark::State& state) {
    testing_support::OffscreenGpu gpu;
    GlRenderer* opened = gpu.Open(1600, 1000);
    if (!opened) return state.SkipWithError(gpu.Error().c_str());
    GlRenderer& renderer = *opened;
    Context ctx;
    ScopedContext scope{ctx};
    ctx.screenWidth = 1600;
    ctx.screenHeight = 1000;
    ctx.resources.SetRoot(TONVALE_BUILD_ASSET_DIR);
    Ostra::GFX::ResetSlots();
    app::RegisterScenes(ctx);
    ctx.StartSceneNow(app::kIntroScene);
    std::vector<PointerEvent> none;
    std::vector<float> audio(800 * 2);
    size_t prepared = 0;
    auto frame = [&] {
        ctx.RunFrame(none);
        if (ctx.resources.TextureCount() != prepared) {  // as the run loop does
            renderer.PrepareTextures(ctx.resources.LoadedTextures());
            prepared = ctx.resources.TextureCount();
        }
        renderer.Render(ctx.drawList, true);
        renderer.Finish();
        ctx.mixer.Mix(audio.data(), 800);
    };
    for (int i = 0; i < 60; ++i) frame();
    for (auto _ : state) frame();
    state.counters["draw_calls"] = renderer.Stats().drawCalls;
    Ostra::GFX::ResetSlots();
}
BENCHMARK(BM_IntroFrameAsPlayed)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(300);
