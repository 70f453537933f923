// The program in the browser. main() runs once the page has downloaded the asset bundle:
// it registers the scenes, plans the decoding of the bundle and tells the page it is
// ready. The start overlay's tap (which also starts the page's audio) runs the frame loop
// from the intro on, as the desktop program does. The trace goes to the page line by line.
//
// Decoding never holds up the page: pictures and clips are decoded a few milliseconds at
// a time, between frames, from the moment the bundle is there (see app/prefetch.h). What
// the intro needs first is decoded first, and is finished before the intro starts. The
// rest goes to the decoders the platform offers beyond the page's one thread (its
// OffloadDecode); where it has none, or they cannot, the engine's own decode here.
#include <memory>
#include <string>
#include <vector>

#include "app/prefetch.h"
#include "app/scenes.h"
#include "engine/context.h"
#include "engine/platform/platform.h"
#include "engine/platform/web/page.h"
#include "engine/runtime.h"

namespace {

constexpr const char* kRoot = "/assets";
// Decoding time per animation frame while the loop runs, and per slice before it does.
constexpr double kFrameBudgetMs = 4.0;
constexpr double kIdleBudgetMs = 12.0;

// They live as long as the page: the browser calls the frames after main has returned.
engine::Context* g_ctx = nullptr;
std::unique_ptr<engine::Platform> g_platform;
engine::RunConfig g_config;
engine::RunResult g_result;
app::Prefetch g_prefetch;
size_t g_traceSent = 0;
bool g_started = false;

void SendTrace() {
    const std::vector<std::string>& lines = g_ctx->trace.Lines();
    for (; g_traceSent < lines.size(); ++g_traceSent) engine::page::Trace(lines[g_traceSent]);
}

// Decodes for `budgetMs`, and tells the page how far decoding has come.
void Decode(double budgetMs) {
    static int told = -1;
    if (g_prefetch.Decoded() + g_prefetch.Away() < g_prefetch.Total()) g_prefetch.Step(g_ctx->resources, budgetMs);
    if (g_prefetch.Decoded() != told) engine::page::Decoded(told = g_prefetch.Decoded(), g_prefetch.Total());
}

// Before the tap: decode in slices, giving the page back between them; then wait for the
// decoders elsewhere. Once the page's audio worklet is there, every clip that has its
// samples goes to it, and each one decoded from then on: the program's heap never holds
// them all at once.
void DecodeWhileIdle() {
    if (g_started) return;  // the frames decode from now on
    static bool linked = false;
    if (!linked)
        if (engine::MixerFront* front = g_platform->RemoteFront()) {
            g_ctx->UseMixer(*front);
            linked = true;
        }
    Decode(kIdleBudgetMs);
    // Once all is decoded, only the worklet is waited for, now and then.
    if (!g_prefetch.Done() || !linked) engine::page::Later(g_prefetch.Done() ? 20 : g_prefetch.Away() ? 10 : 0, DecodeWhileIdle);
}

void Start() {
    g_started = true;
    // What the intro shows and plays in its first frame is there before it starts.
    g_prefetch.FinishFirst(g_ctx->resources);
    g_config.platform = g_platform.get();
    g_config.fontPath = std::string(kRoot) + "/Fonts/DejaVuSans.ttf";
    g_config.hook = [](engine::Context&, engine::FrameRequests&) {
        SendTrace();
        Decode(kFrameBudgetMs);
    };
    if (!engine::Run(*g_ctx, g_config, g_result)) engine::page::Failed(g_result.error);
    SendTrace();
}

}  // namespace

int main() {
    g_ctx = new engine::Context;
    app::RegisterScenes(*g_ctx);
    std::string error;
    if (!g_ctx->resources.SetRoot(kRoot, &error)) {
        engine::page::Failed(error);
        return 0;
    }
    g_ctx->trace.Capture(true);
    g_platform = engine::CreateWindowPlatform();
    // The pictures decoded ahead are for the surface the page shows.
    int width = 0, height = 0;
    g_platform->SurfaceSize(width, height);
    g_ctx->resources.SetSurface(width, height);
    g_prefetch.SetOffload(g_platform->OffloadDecode());
    g_prefetch.Plan(g_ctx->resources, {"Intro/", "UI/"});
    engine::page::Later(0, DecodeWhileIdle);
    engine::page::Ready(g_prefetch.Total(), Start);
    return 0;
}
