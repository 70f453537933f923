// The program in the browser. main() runs once the page has downloaded the asset bundle:
// it registers the scenes, plans the decoding of the bundle and tells the page to show
// its start overlay. The overlay's tap makes the page's AudioContext (audio may start
// only from a gesture) and calls tonvale_start, which runs the frame loop from the intro
// on, as the desktop program does. The trace goes to the page line by line.
//
// Decoding never holds up the page: pictures and clips are decoded a few milliseconds at
// a time, between frames, from the moment the bundle is there (see app/prefetch.h). What the
// intro needs first is decoded first, and is finished before the intro starts.
#include <emscripten.h>

#include <string>

#include "app/scenes.h"
#include "app/prefetch.h"
#include "engine/context.h"
#include "engine/runtime.h"

namespace {

constexpr const char* kRoot = "/assets";
// Decoding time per animation frame while the loop runs, and per slice before it does.
constexpr double kFrameBudgetMs = 4.0;
constexpr double kIdleBudgetMs = 12.0;

// They live as long as the page: the browser calls the frames after main has returned.
engine::Context* g_ctx = nullptr;
engine::RunConfig g_config;
engine::RunResult g_result;
app::Prefetch g_prefetch;
size_t g_traceSent = 0;
bool g_started = false;

}  // namespace

EM_JS(void, tonvale_page_ready, (int items), {
    if (Module.tonvaleReady) Module.tonvaleReady(items);
});
EM_JS(void, tonvale_page_failed, (const char* message), {
    if (Module.tonvaleFailed) Module.tonvaleFailed(UTF8ToString(message));
});
EM_JS(void, tonvale_page_trace, (const char* line), {
    if (Module.tonvaleTrace) Module.tonvaleTrace(UTF8ToString(line));
});
EM_JS(void, tonvale_page_decoded, (int done, int total), {
    if (Module.tonvaleDecoded) Module.tonvaleDecoded(done, total);
});

namespace {

void SendTrace() {
    const std::vector<std::string>& lines = g_ctx->trace.Lines();
    for (; g_traceSent < lines.size(); ++g_traceSent) tonvale_page_trace(lines[g_traceSent].c_str());
}

void Decode(double budgetMs) {
    if (g_prefetch.Done()) return;
    g_prefetch.Step(g_ctx->resources, budgetMs);
    tonvale_page_decoded(g_prefetch.Decoded(), g_prefetch.Total());
}

// Before the tap: decode in slices, giving the page back between them.
void DecodeWhileIdle(void*) {
    if (g_started) return;  // the frames decode from now on
    Decode(kIdleBudgetMs);
    if (!g_prefetch.Done()) emscripten_async_call(DecodeWhileIdle, nullptr, 0);
}

}  // namespace

extern "C" EMSCRIPTEN_KEEPALIVE void tonvale_start() {
    if (g_started || !g_ctx) return;
    g_started = true;
    // What the intro shows and plays in its first frame is there before it starts.
    g_prefetch.FinishFirst(g_ctx->resources);
    g_config.headless = false;
    g_config.fontPath = std::string(kRoot) + "/Fonts/DejaVuSans.ttf";
    g_config.hook = [](engine::Context&, engine::FrameRequests&) {
        SendTrace();
        Decode(kFrameBudgetMs);
    };
    if (!engine::Run(*g_ctx, g_config, g_result)) tonvale_page_failed(g_result.error.c_str());
    SendTrace();
}

int main() {
    g_ctx = new engine::Context;
    app::RegisterScenes(*g_ctx);
    std::string error;
    if (!g_ctx->resources.SetRoot(kRoot, &error)) {
        tonvale_page_failed(error.c_str());
        return 0;
    }
    g_ctx->trace.Capture(true);
    g_prefetch.Plan(g_ctx->resources, {"Intro/", "UI/"});
    emscripten_async_call(DecodeWhileIdle, nullptr, 0);
    tonvale_page_ready(g_prefetch.Total());
    return 0;
}
