// Game-scene benchmarks: one frame of keyboard work (pointer sampling and two GUI passes
// of key mechanics), the keyboard's sampling with one finger and with ten, the voice
// fade over 17 voices, and one full game-scene frame. Each
// also counts the heap allocations made inside its measured loop, through a counting
// global operator new, and reports them per iteration: the per-frame paths make none.
#include <benchmark/benchmark.h>

#include "alloc_counter.h"

#include <atomic>
#include <cstdlib>
#include <new>

#include "app/scenes.h"
#include "engine/audio/audio_player.h"
#include "engine/context.h"
#include "instrument/instrument.h"
#include "keyboard/keyboard.h"
#include "menu/menu.h"
#include "sheetmusic/sheetmusic.h"

using bench::g_allocations;
using bench::g_counting;

namespace Tonvale {
struct TestAccess {
    static void Animate(KEYBOARD& k) { k.KeysAnimationUpdate(); }
    static void Hammer(KEYBOARD& k) { k.HummerHitUpdate(); }
    static void Release(INSTRUMENT& i) { i.Release(); }
};
}  // namespace Tonvale

namespace {

using namespace engine;

// A game scene on 1600 x 1000 with constant clips and small textures, so that the
// figures do not depend on the generated assets.
struct GameScene {
    Context ctx;
    ScopedContext scope{ctx};
    std::vector<float> audio = std::vector<float>(800 * 2);

    GameScene() {
        auto clip = [] {
            auto c = std::make_shared<AudioClip>();
            c->channels = 2;
            c->sampleRate = 48000;
            c->frames = 48000 * 4;
            c->samples.assign((size_t)c->frames * 2, 4000);
            return c;
        };
        for (int i = 0; i < 35; ++i)
            ctx.resources.Provide(Tonvale::INSTRUMENT::ClipPath(Tonvale::INSTRUMENT::WhiteNoteNumber(i)), clip());
        for (int i = 0; i < 25; ++i)
            ctx.resources.Provide(Tonvale::INSTRUMENT::ClipPath(Tonvale::INSTRUMENT::BlackNoteNumber(i)), clip());
        for (const char* p : Tonvale::KEYBOARD::kTexturePaths) ctx.resources.Provide(p, Resources::CreateTexture(4, 4));
        for (const char* p : Tonvale::SHEETMUSIC::kTexturePaths) ctx.resources.Provide(p, Resources::CreateTexture(4, 4));
        for (const char* p : Tonvale::MENU::kTexturePaths) ctx.resources.Provide(p, Resources::CreateTexture(4, 4));
        ctx.RegisterScene(app::kGameScene, app::DefineGameScene);
        ctx.StartSceneNow(app::kGameScene);
        Frame({});
    }
    void Frame(const std::vector<PointerEvent>& events) {
        ctx.RunFrame(events);
        ctx.mixer.Mix(audio.data(), 800);
    }
    Tonvale::KEYBOARD& Keyboard() { return *ctx.ActiveScene()->Find("Keyboard")->GetComponent<Tonvale::KEYBOARD>(); }
    Tonvale::SHEETMUSIC& Sheet() { return *ctx.ActiveScene()->Find("SheetMusic")->GetComponent<Tonvale::SHEETMUSIC>(); }
    Tonvale::INSTRUMENT& Instrument() {
        return *ctx.ActiveScene()->Find("Instrument")->GetComponent<Tonvale::INSTRUMENT>();
    }
};

void Report(benchmark::State& state, long allocations) {
    state.counters["allocs_per_iter"] =
        benchmark::Counter((double)allocations / (double)state.iterations(), benchmark::Counter::kDefaults);
}

}  // namespace

// The pointer held on a key after its strike: pointer sampling, then two GUI passes of
// mechanics and hammers, without drawing.
static void BM_KeyboardFrameSamplingAndTwoMechanicsPasses(benchmark::State& state) {
    GameScene g;
    g.Frame({{PointerEvent::Down, 300, 850, 0}});
    g.Frame({});
    Tonvale::KEYBOARD& k = g.Keyboard();
    g_allocations = 0;
    g_counting = true;
    for (auto _ : state) {
        k.Update();
        Tonvale::TestAccess::Animate(k);
        Tonvale::TestAccess::Hammer(k);
        Tonvale::TestAccess::Animate(k);
        Tonvale::TestAccess::Hammer(k);
        benchmark::DoNotOptimize(k.WhiteKeyPosition.data());
    }
    g_counting = false;
    Report(state, g_allocations);
}
BENCHMARK(BM_KeyboardFrameSamplingAndTwoMechanicsPasses);

// The keyboard's per-frame sampling alone with N fingers held on N keys after their
// strikes: each finger's press sample, the let-go of what no finger holds, the lock
// and wheel checks. One finger against ten shows the cost of a finger.
static void BM_KeyboardSamplingFingers(benchmark::State& state) {
    GameScene g;
    const int fingers = (int)state.range(0);
    // The centres of white keys 7 to 11 (C to G of octave 1) and of its five black keys.
    const float at[10][2] = {{273, 900}, {380, 900}, {487, 900}, {593, 900}, {700, 900},
                             {313, 600}, {443, 600}, {634, 600}, {753, 600}, {873, 600}};
    std::vector<PointerEvent> downs;
    for (int i = 0; i < fingers; ++i) downs.push_back({PointerEvent::Down, at[i][0], at[i][1], i + 1});
    g.Frame(downs);
    g.Frame({});
    Tonvale::KEYBOARD& k = g.Keyboard();
    int down = 0;
    for (bool d : k.WhiteKeyIsDown) down += d;
    for (bool d : k.BlackKeyIsDown) down += d;
    if (down != fingers) state.SkipWithError("not every finger holds a key");
    g_allocations = 0;
    g_counting = true;
    for (auto _ : state) {
        k.Update();
        benchmark::DoNotOptimize(k.WhiteKeyIsDown.data());
    }
    g_counting = false;
    Report(state, g_allocations);
}
BENCHMARK(BM_KeyboardSamplingFingers)->Arg(1)->Arg(10);

// The per-frame fade and removal walk over 17 sounding voices. Volumes are put back to 1
// outside the measurement before any voice could fall below the removal level.
static void BM_ReleaseWith17Voices(benchmark::State& state) {
    GameScene g;
    Tonvale::INSTRUMENT& ins = g.Instrument();
    for (int i = 0; i < 17; ++i) ins.PlayWhiteVoice(i);
    g.Frame({});
    SceneObject* voices = g.ctx.ActiveScene()->Find("AudioInstances");
    long allocations = 0;
    int n = 0;
    g_allocations = 0;
    for (auto _ : state) {
        g_counting = true;
        Tonvale::TestAccess::Release(ins);
        g_counting = false;
        if (++n == 150) {
            state.PauseTiming();
            allocations += g_allocations.exchange(0);
            n = 0;
            for (int i = 0; i < voices->ChildCount(); ++i)
                voices->Child(i)->GetComponent<AudioPlayer>()->SetVolume(1);
            state.ResumeTiming();
        }
    }
    allocations += g_allocations.exchange(0);
    if (voices->ChildCount() != 17) state.SkipWithError("a voice was removed");
    Report(state, allocations);
}
BENCHMARK(BM_ReleaseWith17Voices);

// One full game-scene frame while a key is held and the pointer moves on it: pointer
// sampling, tap handling and the fade, four GUI passes (layout, the drag event, layout,
// repaint) with the mechanics in each, and the repaint's draw list built.
static void BM_GameSceneFrameFourPasses(benchmark::State& state) {
    GameScene g;
    for (int i = 0; i < 12; ++i) g.Sheet().PlayNoteWhite(10 + i);  // a staff with notes
    g.Frame({{PointerEvent::Down, 300, 850, 0}});
    g.Frame({});
    std::vector<PointerEvent> moves[2] = {{{PointerEvent::Move, 301, 850, 0}}, {{PointerEvent::Move, 300, 850, 0}}};
    int i = 0;
    g_allocations = 0;
    g_counting = true;
    for (auto _ : state) {
        g.ctx.RunFrame(moves[i ^= 1]);
        benchmark::DoNotOptimize(g.ctx.drawList.commands.data());
    }
    g_counting = false;
    state.counters["draws_per_repaint"] = (double)g.ctx.drawList.commands.size();
    Report(state, g_allocations);
}
BENCHMARK(BM_GameSceneFrameFourPasses);
