// Fuzzes the --script parser: any text gives events in frame order with sane values,
// or a one-line error that names the script line.
#include <cmath>
#include <string_view>

#include "app/options.h"
#include "fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<engine::ScriptEvent> events;
    std::string error;
    if (!app::ParseScript(text, events, error)) {
        FUZZ_CHECK(error.rfind("script:", 0) == 0);
        for (char c : error) FUZZ_CHECK((unsigned char)c >= 0x20);
        return 0;
    }
    for (size_t i = 0; i < events.size(); ++i) {
        FUZZ_CHECK(events[i].frame >= 0);
        FUZZ_CHECK(i == 0 || events[i - 1].frame <= events[i].frame);
        FUZZ_CHECK(std::isfinite(events[i].event.x) && std::isfinite(events[i].event.y));
    }
    return 0;
}
