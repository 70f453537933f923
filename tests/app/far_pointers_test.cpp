// Pointer positions far off the window, as a script or a faulty backend may send them,
// reach no component: the keyboard's integer sampling and the lock's drag sums stay in
// range (the sanitizer build aborts on the overflow otherwise), the run goes on, and a
// pointer from beyond a surface's size around the surface is let go, so that it plays
// nothing; one just past the edge plays as on the surface.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "app/scenes.h"
#include "engine/input_policy.h"
#include "engine/platform/platform.h"
#include "engine/runtime.h"
#include "sheetmusic/sheetmusic.h"
#include "support/program.h"

namespace fs = std::filesystem;

TEST(FarPointers, AreClampedAroundTheSurface) {
    using K = engine::PointerEvent::Kind;
    struct Case {
        engine::PointerEvent in;
        float x, y;
        bool near;  // within a surface's size around the surface
    } cases[] = {
        {{K::Down, 1e30f, 500, 0}, 3200, 500, false},
        {{K::Move, -2.1e9f, -1e9f, 3}, -1600, -1000, false},
        {{K::Up, 800, 2e9f, 0}, 800, 2000, false},
        {{K::Move, 1599, 999, 0}, 1599, 999, true},  // on the surface: untouched
        {{K::Move, -1600, 2000, 0}, -1600, 2000, true},
        {{K::Move, -1600.5f, 20, 0}, -1600, 20, false},
        {{K::Down, 10, std::nanf(""), 0}, 10, 0, false},
    };
    for (const Case& c : cases) {
        engine::PointerEvent e = c.in;
        EXPECT_EQ(engine::ClampToSurface(e, 1600, 1000), c.near) << c.in.x << ", " << c.in.y;
        EXPECT_EQ(e.x, c.x);
        EXPECT_EQ(e.y, c.y);
        EXPECT_EQ(e.kind, c.in.kind);
        EXPECT_EQ(e.id, c.in.id);
    }
}

TEST(FarPointers, ATapFarOffPlaysNothingAndOneJustPastTheEdgePlaysAsBefore) {
    if (!fs::is_directory(TONVALE_BUILD_ASSET_DIR)) GTEST_SKIP() << "no generated assets";
    // A 160 x 100 window at the starting zoom: the keyboard reaches past the right edge,
    // to twice the width, where its top key ends.
    struct Case {
        const char* name;
        float x;
        size_t notes;
    } cases[] = {
        {"on the surface", 80, 1},
        {"just past the edge, on the next key", 164, 1},
        {"at twice the width, on the top key", 320, 1},
        {"at 1e9", 1e9f, 0},
        {"at -1e9", -1e9f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine::Context ctx;
        app::RegisterScenes(ctx);
        ctx.resources.SetRoot(TONVALE_BUILD_ASSET_DIR);
        const auto headless = engine::CreateHeadlessPlatform();
        engine::RunConfig config;
        config.platform = headless.get();
        config.width = 160, config.height = 100;
        config.frames = 30;
        config.startScene = app::kGameScene;
        using K = engine::PointerEvent::Kind;
        config.script.resize(2);
        config.script[0].frame = 5, config.script[0].event = {K::Down, c.x, 90, 0};
        config.script[1].frame = 8, config.script[1].event = {K::Up, c.x, 90, 0};
        size_t notes = 0;
        config.hook = [&](engine::Context& x, engine::FrameRequests&) {
            notes = x.ActiveScene()->Find("SheetMusic")->GetComponent<Tonvale::SHEETMUSIC>()->SheetList.size();
        };
        engine::RunResult result;
        ASSERT_TRUE(engine::Run(ctx, config, result)) << result.error;
        EXPECT_EQ(notes, c.notes);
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
