// The run loop: a click that goes down and up within one frame, and, over a scripted
// window, a missing sound device and a window hidden while a key is held.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "app/scenes.h"
#include "engine/runtime.h"
#include "keyboard/keyboard.h"
#include "sheetmusic/sheetmusic.h"
#include "support/scripted_window.h"
#include "support/warnings.h"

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

// The window loop over a scripted window: what the user sees and hears when the sound
// device is missing, and when the window is hidden while a key is held.
namespace {

bool HaveAssets() { return std::filesystem::is_directory(TONVALE_BUILD_ASSET_DIR); }

// The frame at which a run of `config` over `platform` (null: headless) loads the game
// scene, or -1.
int GameSceneFrame(RunConfig config, Platform* platform, std::vector<std::string>* warnings = nullptr) {
    Context ctx;
    app::RegisterScenes(ctx);
    ctx.resources.SetRoot(TONVALE_BUILD_ASSET_DIR);
    int loaded = -1;
    config.platform = platform;
    config.hook = [&](Context& c, FrameRequests& r) {
        if (c.ActiveScene()->Name() == app::kGameScene) {
            loaded = c.frame;
            r.stop = true;
        }
    };
    testing_support::Warnings said;
    RunResult result;
    EXPECT_TRUE(engine::Run(ctx, config, result)) << result.error;
    if (warnings) *warnings = said.messages;
    return loaded;
}

}  // namespace

TEST(WindowLoop, WithoutASoundDeviceTheMusicStillEndsTheIntroOnTime) {
    if (!HaveAssets()) GTEST_SKIP() << "no generated assets";
    RunConfig config;
    config.width = 160, config.height = 100;
    config.frames = 3000;
    config.headless = true;
    const int headless = GameSceneFrame(config, nullptr);
    ASSERT_GT(headless, 60);  // the music plays for a while first

    testing_support::ScriptedWindow window;
    config.headless = false;
    std::vector<std::string> warnings;
    EXPECT_EQ(GameSceneFrame(config, &window, &warnings), headless);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("silent"), std::string::npos) << warnings[0];
}

TEST(WindowLoop, AKeyHeldWhileTheWindowHidesIsLetGoAndTheNextClickPlays) {
    if (!HaveAssets()) GTEST_SKIP() << "no generated assets";
    // A 320 x 200 window: a fifth of the game's units; the keys lie below 520 units.
    const float keyA = (1600.0f * 3 / 35 + 20) / 5, keyB = (1600.0f * 10 / 35 + 20) / 5, y = 900 / 5;
    testing_support::ScriptedWindow window;
    using K = PointerEvent::Kind;
    window.polls[2].input.pointers = {{K::Down, keyA, y, 0}};
    window.polls[8].input.releaseAll = true;  // hidden; the button goes up unseen
    window.polls[8].hidden = true;
    window.polls[20].shown = true;
    window.polls[30].input.pointers = {{K::Down, keyB, y, 0}};
    window.polls[36].input.pointers = {{K::Up, keyB, y, 0}};

    Context ctx;
    app::RegisterScenes(ctx);
    ctx.resources.SetRoot(TONVALE_BUILD_ASSET_DIR);
    RunConfig config;
    config.headless = false;
    config.width = 320, config.height = 200;
    config.frames = 40;
    config.startScene = app::kGameScene;
    config.platform = &window;
    int downAfterShow = -1, notesBefore = -1, notesAfter = -1;
    config.hook = [&](Context& c, FrameRequests&) {
        auto& k = *c.ActiveScene()->Find("Keyboard")->GetComponent<Tonvale::KEYBOARD>();
        auto& sheet = *c.ActiveScene()->Find("SheetMusic")->GetComponent<Tonvale::SHEETMUSIC>();
        if (window.pollCount == 22) {
            downAfterShow = 0;
            for (bool d : k.WhiteKeyIsDown) downAfterShow += d;
            notesBefore = (int)sheet.SheetList.size();
        }
        if (window.pollCount == 40) notesAfter = (int)sheet.SheetList.size();
    };
    RunResult result;
    ASSERT_TRUE(engine::Run(ctx, config, result)) << result.error;
    EXPECT_EQ(downAfterShow, 0);
    EXPECT_EQ(notesBefore, 1);  // the held key struck once
    EXPECT_EQ(notesAfter, 2);   // the first click after showing sounds
    EXPECT_EQ(window.pollCount, 40 + 12);  // no frame ran while hidden
}
