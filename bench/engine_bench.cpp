// Engine benchmarks: the mixer rendering 17 stereo voices (steady, fading, limited) next
// to a plain gain-add loop over the same samples, and building a draw list of 1,000 GUI
// texture draws in a repaint pass.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "engine/context.h"

using namespace engine;

// Four seconds of stereo noise with peaks of -24 dBFS, a different noise for each seed,
// so that 17 voices sum to about the level of a full passage (peaks near -6 dBFS)
// without reaching the master stage's limiter.
static AudioClipHandle NoiseClip(uint32_t seed) {
    const int64_t frames = 48000 * 4;
    auto c = std::make_shared<AudioClip>();
    c->channels = 2;
    c->sampleRate = 48000;
    c->frames = frames;
    c->samples.resize((size_t)frames * 2);
    uint32_t x = seed;
    for (auto& s : c->samples) {
        x = x * 1664525u + 1013904223u;
        s = (int16_t)(((int32_t)(x >> 16) - 32768) / 16);
    }
    return c;
}

namespace {

constexpr int kBlock = 256;    // the desktop device's block
constexpr int kVoices = 17;    // the most the instrument keeps sounding
constexpr int kRestart = 700;  // blocks before the 4-second clip would run out

float VoiceVolume(int i) { return 0.9f - 0.02f * (float)i; }

// One clip per voice, as 17 different keys would be.
std::vector<AudioClipHandle> VoiceClips() {
    std::vector<AudioClipHandle> clips;
    for (int i = 0; i < kVoices; ++i) clips.push_back(NoiseClip(1 + (uint32_t)i));
    return clips;
}

// 17 voices at their volumes times `loudness`, restarted before their clips run out.
struct Voices {
    Mixer m{48000};
    std::vector<AudioClipHandle> clips = VoiceClips();
    std::vector<VoiceHandle> voices;
    std::vector<float> volumes;
    int blocks = 0;
    explicit Voices(float loudness) {
        for (int i = 0; i < kVoices; ++i) {
            volumes.push_back(loudness * VoiceVolume(i));
            voices.push_back(m.Start(clips[i], volumes[i]));
        }
    }
    void Mix(float* out) {
        m.Mix(out, kBlock);
        if (++blocks % kRestart == 0)
            for (int i = 0; i < kVoices; ++i) {
                m.Release(voices[i]);
                voices[i] = m.Start(clips[i], volumes[i]);
            }
    }
};

// Reports seconds of audio rendered per CPU second as "audio_s_per_cpu_s"; the time
// column is per 256-frame block.
void ReportAudio(benchmark::State& state, int64_t frames) {
    state.counters["audio_s_per_cpu_s"] = benchmark::Counter((double)frames / 48000.0, benchmark::Counter::kIsRate);
}

}  // namespace

// Mix with 17 stereo voices at the output rate and a steady volume: the work of a
// played chord between volume changes. Compare with BM_GainAdd17Voices below, the same
// samples summed by the plainest loop: their time ratio is the mixer's overhead.
static void BM_Mixer17Voices(benchmark::State& state) {
    Voices v(1.0f);
    std::vector<float> out(kBlock * 2);
    for (auto _ : state) {
        v.Mix(out.data());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    ReportAudio(state, state.iterations() * kBlock);
}
BENCHMARK(BM_Mixer17Voices);

// 17 voices of the piano's own clips (four seconds each, C3 upwards), as a chord of 17
// keys sounds, the clips kept as they come (arg 0) or packed (arg 1, as the program
// keeps them): the price of unpacking a block at a time. "clip_mb" is what the 17 clips
// take in memory.
static void BM_Mixer17PianoVoices(benchmark::State& state) {
    Resources resources;
    resources.packClips = state.range(0) != 0;
    if (!resources.SetRoot(TONVALE_BUILD_ASSET_DIR)) return state.SkipWithError("no assets");
    std::vector<std::string> paths;
    for (int i = 0; i < kVoices; ++i)
        paths.push_back("Instrument/Key Seasoned/Keys-Seasoned RodAduza 0" + std::to_string(48 + i));
    const std::vector<AudioClipHandle> clips = resources.LoadAudioClips(paths);
    double bytes = 0;
    for (const AudioClipHandle& c : clips) {
        if (!c || !c->HasSamples()) return state.SkipWithError("a clip did not load");
        bytes += (double)(c->samples.size() * sizeof(int16_t) + c->packed.Bytes());
    }
    Mixer m(48000);
    std::vector<VoiceHandle> voices(kVoices);
    std::vector<float> out(kBlock * 2);
    int blocks = 0;
    for (auto _ : state) {
        if (blocks++ % kRestart == 0)
            for (int i = 0; i < kVoices; ++i) {
                m.Release(voices[i]);
                voices[i] = m.Start(clips[i], VoiceVolume(i) * 0.3f);
            }
        m.Mix(out.data(), kBlock);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    ReportAudio(state, state.iterations() * kBlock);
    state.counters["clip_mb"] = bytes / 1e6;
}
BENCHMARK(BM_Mixer17PianoVoices)->Arg(0)->Arg(1)->ArgName("packed");

// Packing one of the piano's clips (four seconds of stereo), as the program does with each
// clip it loads; "samples_per_s" is what one thread packs.
static void BM_PackPianoClip(benchmark::State& state) {
    Resources resources;
    if (!resources.SetRoot(TONVALE_BUILD_ASSET_DIR)) return state.SkipWithError("no assets");
    const AudioClipHandle clip = resources.LoadAudioClip("Instrument/Key Seasoned/Keys-Seasoned RodAduza 060");
    if (!clip || clip->samples.empty()) return state.SkipWithError("the clip did not load");
    for (auto _ : state) benchmark::DoNotOptimize(PackSamples(clip->samples.data(), clip->channels, clip->frames));
    state.counters["samples_per_s"] =
        benchmark::Counter((double)clip->samples.size(), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_PackPianoClip)->Unit(benchmark::kMillisecond);

// The yardstick: the same 17 voices' samples, each converted from 16 bits and scaled by
// its gain (one factor, the conversion folded in) and added into the block: one multiply
// and one add a sample, with nothing else.
static void BM_GainAdd17Voices(benchmark::State& state) {
    const std::vector<AudioClipHandle> clips = VoiceClips();
    std::vector<float> out(kBlock * 2);
    int64_t position = 0;
    for (auto _ : state) {
        std::fill(out.begin(), out.end(), 0.0f);
        for (int v = 0; v < kVoices; ++v) {
            const int16_t* src = clips[v]->samples.data() + 2 * position;
            const float gain = VoiceVolume(v) * (1.0f / 32768.0f);
            for (int j = 0; j < 2 * kBlock; ++j) out[j] += src[j] * gain;
        }
        position = (position + kBlock) % ((int64_t)kRestart * kBlock);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    ReportAudio(state, state.iterations() * kBlock);
}
BENCHMARK(BM_GainAdd17Voices);

// 17 voices whose volume changes before every block, as the instrument's fade does once
// per frame: every voice ramps over the whole block.
static void BM_Mixer17VoicesFading(benchmark::State& state) {
    Voices v(1.0f);
    std::vector<float> out(kBlock * 2);
    for (auto _ : state) {
        for (int i = 0; i < kVoices; ++i) {
            v.volumes[i] = v.volumes[i] > 0.05f ? v.volumes[i] * 0.98f : VoiceVolume(i);
            v.m.SetVolume(v.voices[i], v.volumes[i]);
        }
        v.Mix(out.data());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    ReportAudio(state, state.iterations() * kBlock);
}
BENCHMARK(BM_Mixer17VoicesFading);

// 17 voices eight times as loud: the master stage's limiter works on every block.
static void BM_Mixer17VoicesLimiting(benchmark::State& state) {
    Voices v(8.0f);
    std::vector<float> out(kBlock * 2);
    for (auto _ : state) {
        v.Mix(out.data());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    ReportAudio(state, state.iterations() * kBlock);
}
BENCHMARK(BM_Mixer17VoicesLimiting);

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
