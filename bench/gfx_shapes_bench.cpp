// Shape renderer benchmarks: the cost of recording one slice outline, slice fill,
// rotator, rectangle fill and rounded-rectangle fill (parameter sets and draw commands,
// the meshes already built), and whole Gallery frames rendered on the headless context.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "app/scenes.h"
#include "engine/context.h"
#include "engine/render/gl_renderer.h"
#include "scene_fixture.h"
#include "gfx/gfx.h"

using namespace engine;
using Ostra::GFX;

namespace {

const Color kInk{0.1f, 0.1f, 0.2f, 1};

template <class Draw>
void RecordShape(benchmark::State& state, Draw draw) {
    Context ctx;
    SetCurrent(&ctx);
    ctx.resources.SetRoot(TONVALE_BUILD_ASSET_DIR);
    GFX::ResetSlots();
    draw();  // the first call makes the material and the mesh
    for (auto _ : state) {
        ctx.drawList.Clear();  // keeps its capacity, as between frames
        draw();
        benchmark::DoNotOptimize(ctx.drawList.commands.data());
    }
    state.counters["commands"] = (double)ctx.drawList.commands.size();
    state.counters["immediate_vertices"] = (double)ctx.drawList.immediateVertices.size();
    GFX::ResetSlots();
    SetCurrent(nullptr);
}

}  // namespace

static void BM_RecordCircleSlice(benchmark::State& state) {
    RecordShape(state, [] { GFX::DrawCircleSlice({0.1f, 0.2f, 0}, kInk, 0.1f, 0.4f, 0.2f, 0.5f); });
}
BENCHMARK(BM_RecordCircleSlice);

static void BM_RecordCircleSliceFill(benchmark::State& state) {
    RecordShape(state, [] { GFX::DrawCircleSliceFill({0.1f, 0.2f, 0}, kInk, 0.1f, 0.4f, 0.2f, 0.5f); });
}
BENCHMARK(BM_RecordCircleSliceFill);

static void BM_RecordRotator(benchmark::State& state) {
    RecordShape(state, [] { GFX::DrawRotator({0, 0, 0}, kInk, 0.3f, 0.4f); });
}
BENCHMARK(BM_RecordRotator);

static void BM_RecordRectangleFill(benchmark::State& state) {
    RecordShape(state, [] { GFX::DrawRectangleFill({-0.5f, -0.25f, 1, 0.5f}, kInk); });
}
BENCHMARK(BM_RecordRectangleFill);

static void BM_RecordRectangleArcFill(benchmark::State& state) {
    RecordShape(state, [] { GFX::DrawRectangleArcFill({-0.5f, -0.25f, 1, 0.5f}, kInk, 0.1f); });
}
BENCHMARK(BM_RecordRectangleArcFill);

// Reports "fps": whole Gallery frames (GUI passes, rendering, finish) per second at
// 1600 x 1000 on the software rasteriser, drawn in full every time, and the draw calls
// of one frame.
static void BM_GalleryFrame1600x1000(benchmark::State& state) {
    bench::SceneOnGpu s(1600, 1000);
    if (!s.Ok()) return state.SkipWithError(s.Error().c_str());
    s.Start(app::kGalleryScene);
    for (auto _ : state) s.Frame({}, true);
    state.counters["fps"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
    state.counters["draw_calls"] = s.Renderer().DrawCalls();
}
BENCHMARK(BM_GalleryFrame1600x1000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(30);
