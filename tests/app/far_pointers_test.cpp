// Pointer positions far off the window, as a script or a faulty backend may send them,
// reach no component: the keyboard's integer sampling and the lock's drag sums stay in
// range (the sanitizer build aborts on the overflow otherwise), and the run goes on.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "engine/runtime.h"
#include "support/program.h"

namespace fs = std::filesystem;

TEST(FarPointers, AreClampedAroundTheSurface) {
    using K = engine::PointerEvent::Kind;
    struct Case {
        engine::PointerEvent in;
        float x, y;
    } cases[] = {
        {{K::Down, 1e30f, 500, 0}, 3200, 500},
        {{K::Move, -2.1e9f, -1e9f, 3}, -1600, -1000},
        {{K::Up, 800, 2e9f, 0}, 800, 2000},
        {{K::Move, 1599, 999, 0}, 1599, 999},  // on the surface: untouched
        {{K::Move, -1600, 3000, 0}, -1600, 2000},
    };
    for (const Case& c : cases) {
        engine::PointerEvent e = c.in;
        engine::ClampToSurface(e, 1600, 1000);
        EXPECT_EQ(e.x, c.x);
        EXPECT_EQ(e.y, c.y);
        EXPECT_EQ(e.kind, c.in.kind);
        EXPECT_EQ(e.id, c.in.id);
    }
}

TEST(FarPointers, ScriptedFarOffPositionsRunCleanly) {
    if (!fs::is_directory(TONVALE_BUILD_ASSET_DIR)) GTEST_SKIP() << "no generated assets";
    struct Case {
        const char* name;
        const char* size;
        const char* script;
    } cases[] = {
        {"a tap at 1e30", "1600x1000", "5 down 1e30 900\n8 up 1e30 900\n"},
        {"a tap at 1e9 on a small window", "160x100", "5 down 1e9 90\n8 up 1e9 90\n"},
        // Locked (the switch is at 90, 480 units), then dragged by about 2^31 both ways.
        {"locked drags past the integer range", "160x100",
         "2 down 9 48\n3 up 9 48\n5 down 80 90\n6 move 2.1e9 90\n7 move -2.1e9 -2.1e9\n8 move 2.1e9 2.1e9\n9 up 2.1e9 90\n"},
    };
    const testing_support::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path script = dir / "script.txt";
        std::ofstream(script) << c.script;
        const int status = testing_support::RunProgram(
            {"--headless", "--scene", "Game Scene", "--size", c.size, "--frames", "15", "--script", script.string()},
            dir / "out.txt", dir / "err.txt");
        EXPECT_EQ(status, 0) << testing_support::Slurp(dir / "err.txt");
    }
}
