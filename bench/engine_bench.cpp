// Engine benchmarks: the mixer rendering 17 stereo voices, and building a draw list of
// 1,000 GUI texture draws in a repaint pass.
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/context.h"

using namespace engine;

static AudioClipHandle NoiseClip(int64_t frames) {
    auto c = std::make_shared<AudioClip>();
    c->channels = 2;
    c->sampleRate = 48000;
    c->frames = frames;
    c->samples.resize((size_t)frames * 2);
    uint32_t x = 1;
    for (auto& s : c->samples) {
        x = x * 1664525u + 1013904223u;
        s = (int16_t)(x >> 20);
    }
    return c;
}

// Reports "audio_s_per_cpu_s": seconds of 17-voice audio rendered per CPU second.
static void BM_Mixer17Voices(benchmark::State& state) {
    Mixer m(48000);
    auto clip = NoiseClip(48000 * 4);
    std::vector<VoiceHandle> voices;
    for (int i = 0; i < 17; ++i) voices.push_back(m.Start(clip, 0.9f - 0.02f * i));
    std::vector<float> out(256 * 2);
    int64_t frames = 0;
    int block = 0;
    for (auto _ : state) {
        m.Mix(out.data(), 256);
        frames += 256;
        // Keep the voices sounding: restart one when it would run out, as a player would.
        if (++block % 700 == 0)
            for (auto& v : voices) {
                m.Release(v);
                v = m.Start(clip, 0.8f);
            }
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["audio_s_per_cpu_s"] =
        benchmark::Counter((double)frames / 48000.0, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Mixer17Voices);

static void BM_DrawList1000TextureDraws(benchmark::State& state) {
    Context ctx;
    ScopedContext scope(ctx);
    std::vector<TextureHandle> textures;
    for (int i = 0; i < 10; ++i) textures.push_back(Resources::CreateTexture(4, 4));
    ctx.gui.SetEvent({GuiEventKind::Paint, {}});
    for (auto _ : state) {
        ctx.drawList.Clear();
        for (int i = 0; i < 1000; ++i) {
            ctx.gui.color = {1, 1, 1, (i % 2) ? 1.0f : 0.5f};
            ctx.gui.DrawTextureRegion(Rect{(float)i, 10, 20, 30}, textures[i / 100], Rect{0, -1, 0.1425f, 1});
        }
        benchmark::DoNotOptimize(ctx.drawList.commands.data());
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_DrawList1000TextureDraws);
