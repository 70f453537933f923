// The web program's side of its page: the calls go to tonvale_library.js, and the start
// overlay's tap comes back through tonvale_start.
#include "engine/platform/web/page.h"

#include <emscripten.h>

#include <memory>

#include "engine/platform/web/library.h"

namespace engine::page {

namespace {
// The program's start, kept from Ready until the tap.
std::function<void()> g_start;
}  // namespace

void Ready(int items, std::function<void()> start) {
    g_start = std::move(start);
    tonvale_page_ready(items);
}

void Failed(const std::string& message) { tonvale_page_failed(message.c_str()); }

void Trace(const std::string& line) { tonvale_page_trace(line.c_str()); }

void Decoded(int done, int total) { tonvale_page_decoded(done, total); }

void Later(int milliseconds, std::function<void()> task) {
    auto* held = new std::function<void()>(std::move(task));
    emscripten_async_call(
        [](void* p) {
            std::unique_ptr<std::function<void()>> task(static_cast<std::function<void()>*>(p));
            (*task)();
        },
        held, milliseconds);
}

}  // namespace engine::page

extern "C" EMSCRIPTEN_KEEPALIVE void tonvale_start() {
    // The page may call it again (a second tap before the first was taken): once only.
    std::function<void()> start = std::move(engine::page::g_start);
    engine::page::g_start = nullptr;
    if (start) start();
}
