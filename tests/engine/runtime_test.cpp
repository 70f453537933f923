// The desktop frame loop's handling of a click that goes down and up within one frame.
#include <gtest/gtest.h>

#include <vector>

#include "engine/runtime.h"

using namespace engine;

TEST(Runtime, AReleaseInTheFrameOfItsPressWaitsForTheNextFrame) {
    using K = PointerEvent::Kind;
    struct Case {
        const char* name;
        std::vector<PointerEvent> events;
        size_t kept;  // events that stay in this frame; the rest are carried
    } cases[] = {
        {"click", {{K::Down, 1, 1, 0}, {K::Up, 1, 1, 0}}, 1},
        {"click, then another", {{K::Down, 1, 1, 0}, {K::Up, 1, 1, 0}, {K::Down, 5, 5, 0}}, 1},
        {"release of an earlier press", {{K::Move, 2, 2, 0}, {K::Up, 2, 2, 0}}, 2},
        {"another finger's release", {{K::Down, 1, 1, 1}, {K::Up, 9, 9, 2}}, 2},
        {"tap of a finger among moves", {{K::Move, 0, 0, 0}, {K::Down, 3, 3, 4}, {K::Move, 4, 3, 4}, {K::Up, 4, 3, 4}}, 3},
    };
    for (const Case& c : cases) {
        std::vector<PointerEvent> events = c.events, carried;
        CarryQuickReleases(events, carried);
        ASSERT_EQ(events.size(), c.kept) << c.name;
        ASSERT_EQ(events.size() + carried.size(), c.events.size()) << c.name;
        for (size_t i = 0; i < carried.size(); ++i) {
            EXPECT_EQ(carried[i].kind, c.events[c.kept + i].kind) << c.name;
            EXPECT_EQ(carried[i].x, c.events[c.kept + i].x) << c.name;
        }
    }
}
