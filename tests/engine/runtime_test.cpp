// The window loop over a scripted window: what the user sees and hears when the sound
// device is missing or is lost mid-run, when the window is hidden while a key is held,
// and when the releases of many fingers never came; what F11 and Escape do to full screen
// and to the run; when the backend hears that a frame's update is over.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "app/scenes.h"
#include "engine/platform/platform.h"
#include "engine/runtime.h"
#include "keyboard/keyboard.h"
#include "sheetmusic/sheetmusic.h"
#include "support/scripted_window.h"
#include "support/warnings.h"

using namespace engine;

namespace {

using K = PointerEvent::Kind;

bool HaveAssets() { return std::filesystem::is_directory(TONVALE_BUILD_ASSET_DIR); }

// The frame at which a run of `config` over `platform` loads the game scene, or -1.
int GameSceneFrame(RunConfig config, Platform& platform, std::vector<std::string>* warnings = nullptr) {
    Context ctx;
    app::RegisterScenes(ctx);
    ctx.resources.SetRoot(TONVALE_BUILD_ASSET_DIR);
    int loaded = -1;
    config.platform = &platform;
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

// A 320 x 200 window of `frames` frames over `window`, in the game scene from the start.
RunConfig GameWindowConfig(Platform& window, int frames) {
    RunConfig config;
    config.width = 320, config.height = 200;
    config.frames = frames;
    config.startScene = app::kGameScene;
    config.platform = &window;
    return config;
}

RunConfig IntroConfig() {
    RunConfig config;
    config.width = 160, config.height = 100;
    config.frames = 3000;
    return config;
}

// Notes on the staff of the game scene.
size_t Notes(Context& c) { return c.ActiveScene()->Find("SheetMusic")->GetComponent<Tonvale::SHEETMUSIC>()->SheetList.size(); }

// A 320 x 200 window shows a fifth of the game's units: white key n at the starting zoom
// has its middle at (220 + (n - 7) * 107.14 + 53.57) / 5 pixels, its lower part at y 180.
float WhiteKeyX(int n) { return (220 + (float)(n - 7) * 107.142857f + 53.57f) / 5; }
constexpr float kKeyY = 180;

}  // namespace

TEST(WindowLoop, WithoutASoundDeviceTheMusicStillEndsTheIntroOnTime) {
    if (!HaveAssets()) GTEST_SKIP() << "no generated assets";
    const auto headless = CreateHeadlessPlatform();
    const int reference = GameSceneFrame(IntroConfig(), *headless);
    ASSERT_GT(reference, 60);  // the music plays for a while first

    testing_support::ScriptedWindow window;
    std::vector<std::string> warnings;
    EXPECT_EQ(GameSceneFrame(IntroConfig(), window, &warnings), reference);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("silent"), std::string::npos) << warnings[0];
}

TEST(WindowLoop, ASoundDeviceLostMidRunIsClosedBeforeTheFrameClockPullsTheMixer) {
    if (!HaveAssets()) GTEST_SKIP() << "no generated assets";
    testing_support::ScriptedWindow silent;
    const int reference = GameSceneFrame(IntroConfig(), silent);
    ASSERT_GT(reference, 60);

    // The device plays the intro's music for half a second, then is lost. Its thread would
    // go on pulling: two consumers would play the music at twice its speed (and race).
    testing_support::ScriptedWindow window;
    window.audioOpens = true;
    window.loseAudioAt = 30;
    std::vector<std::string> warnings;
    EXPECT_EQ(GameSceneFrame(IntroConfig(), window, &warnings), reference);
    EXPECT_EQ(window.audioClosedAt, window.loseAudioAt + 1);  // in the frame that found it lost
    EXPECT_EQ(window.PullsAfterLoss(), 0);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("lost"), std::string::npos) << warnings[0];
}

TEST(WindowLoop, AKeyHeldWhileTheWindowHidesIsLetGoAndTheNextClickPlays) {
    if (!HaveAssets()) GTEST_SKIP() << "no generated assets";
    const float keyA = WhiteKeyX(6), keyB = WhiteKeyX(9);
    testing_support::ScriptedWindow window;
    window.polls[2] = {PlatformEvent::Mouse(K::Down, keyA, kKeyY)};
    window.polls[8] = {PlatformEvent::Of(PlatformEvent::Hidden)};  // the button goes up unseen
    window.polls[20] = {PlatformEvent::Of(PlatformEvent::Shown)};
    window.polls[30] = {PlatformEvent::Mouse(K::Down, keyB, kKeyY)};
    window.polls[36] = {PlatformEvent::Mouse(K::Up, keyB, kKeyY)};

    Context ctx;
    app::RegisterScenes(ctx);
    ctx.resources.SetRoot(TONVALE_BUILD_ASSET_DIR);
    RunConfig config = GameWindowConfig(window, 40);
    int downAfterShow = -1;
    size_t notesBefore = 0, notesAfter = 0;
    config.hook = [&](Context& c, FrameRequests&) {
        auto& k = *c.ActiveScene()->Find("Keyboard")->GetComponent<Tonvale::KEYBOARD>();
        if (window.pollCount == 22) {
            downAfterShow = 0;
            for (bool d : k.WhiteKeyIsDown) downAfterShow += d;
            notesBefore = Notes(c);
        }
        if (window.pollCount == 40) notesAfter = Notes(c);
    };
    RunResult result;
    ASSERT_TRUE(engine::Run(ctx, config, result)) << result.error;
    EXPECT_EQ(downAfterShow, 0);
    EXPECT_EQ(notesBefore, 1u);  // the held key struck once
    EXPECT_EQ(notesAfter, 2u);   // the first click after showing sounds
    EXPECT_EQ(window.pollCount, 40 + 12);  // no frame ran while hidden
}

// A remote mixer's commands may go once the frame's update is over, ahead of its drawing:
// the backend hears of it once a frame, after the frame's input has struck its key and
// before the frame is shown.
TEST(WindowLoop, TheBackendHearsOfEachFrameUpdateBeforeTheFrameIsShown) {
    if (!HaveAssets()) GTEST_SKIP() << "no generated assets";
    testing_support::ScriptedWindow window;
    window.polls[3] = {PlatformEvent::Mouse(K::Down, WhiteKeyX(6), kKeyY)};
    window.polls[6] = {PlatformEvent::Mouse(K::Up, WhiteKeyX(6), kKeyY)};
    Context ctx;
    app::RegisterScenes(ctx);
    ctx.resources.SetRoot(TONVALE_BUILD_ASSET_DIR);
    struct Heard {
        int poll;
        size_t notes;
    };
    std::vector<Heard> heard;
    window.onFrameUpdated = [&] { heard.push_back({window.pollCount, Notes(ctx)}); };
    RunConfig config = GameWindowConfig(window, 10);
    RunResult result;
    ASSERT_TRUE(engine::Run(ctx, config, result)) << result.error;
    ASSERT_EQ(heard.size(), 10u);
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(heard[i].poll, i + 1);                // after the frame's poll
        EXPECT_EQ(heard[i].notes, i >= 3 ? 1u : 0u);  // the click struck in its own frame
    }
    // A frame that draws is shown after the backend heard of its update.
    ASSERT_GE(window.presented.size(), 2u);
    for (const auto& [poll, updates] : window.presented) EXPECT_EQ(updates, poll) << "the present after poll " << poll;
}

TEST(WindowLoop, SixteenLostReleasesLockNeitherTheMouseNorNewFingersOut) {
    if (!HaveAssets()) GTEST_SKIP() << "no generated assets";
    // Sixteen fingers touch one key and their releases never come, with ids as a platform
    // may give them: large, and one of them 2^32 - 1, whose low 32 bits plus one are 0.
    testing_support::ScriptedWindow window;
    for (uint64_t i = 0; i < 16; ++i) {
        const uint64_t id = i == 0 ? 0xFFFFFFFFu : (i << 40) + 7;
        window.polls[2].push_back(PlatformEvent::Finger(K::Down, id, WhiteKeyX(6), kKeyY));
    }
    window.polls[10] = {PlatformEvent::Mouse(K::Down, WhiteKeyX(9), kKeyY)};
    window.polls[16] = {PlatformEvent::Mouse(K::Up, WhiteKeyX(9), kKeyY)};
    // Two new fingers whose ids differ only above their low 32 bits: each its own key.
    window.polls[22] = {PlatformEvent::Finger(K::Down, (1ull << 63) + 3, WhiteKeyX(12), kKeyY),
                        PlatformEvent::Finger(K::Down, 3, WhiteKeyX(14), kKeyY)};
    window.polls[28] = {PlatformEvent::Finger(K::Up, (1ull << 63) + 3, WhiteKeyX(12), kKeyY),
                        PlatformEvent::Finger(K::Up, 3, WhiteKeyX(14), kKeyY)};

    Context ctx;
    app::RegisterScenes(ctx);
    ctx.resources.SetRoot(TONVALE_BUILD_ASSET_DIR);
    RunConfig config = GameWindowConfig(window, 36);
    std::vector<size_t> notes;  // after the stuck fingers, the mouse tap and the new fingers
    config.hook = [&](Context& c, FrameRequests&) {
        if (c.frame == 9 || c.frame == 21 || c.frame == 35) notes.push_back(Notes(c));
    };
    RunResult result;
    ASSERT_TRUE(engine::Run(ctx, config, result)) << result.error;
    EXPECT_EQ(notes, (std::vector<size_t>{1, 2, 4}));
}

namespace {

// A run of the test scene in a 64 x 40 window of a 200 x 120 display, its keys coming at
// the polls given. `sizes` gets a letter for each frame run: w drawn at the window's
// size, F at the display's; `traced`, the frame of each full-screen line of the trace.
RunResult RunKeys(testing_support::ScriptedWindow& window, bool fullscreen, std::string& sizes,
                  std::vector<int>& traced) {
    Context ctx;
    app::RegisterScenes(ctx);
    ctx.trace.Capture(true);
    RunConfig config;
    config.width = 64, config.height = 40;
    config.fullscreen = fullscreen;
    config.frames = 16;
    config.startScene = app::kTestScene;
    config.platform = &window;
    // A frame's size is read as the next one starts, and the last one's after the run.
    auto size = [](const Context& c) { return c.screenWidth == 200 && c.screenHeight == 120 ? 'F' : 'w'; };
    config.hook = [&](Context& c, FrameRequests&) {
        if (c.frame > 0) sizes += size(c);
    };
    RunResult result;
    EXPECT_TRUE(engine::Run(ctx, config, result)) << result.error;
    if ((int)sizes.size() < result.frames) sizes += size(ctx);
    for (const std::string& line : ctx.trace.Lines())
        if (line.find("\"event\": \"fullscreen\"") != std::string::npos) {
            traced.push_back(std::stoi(line.substr(line.find(':') + 1)));
            const bool on = traced.size() % 2 == (fullscreen ? 0u : 1u);  // they alternate
            EXPECT_NE(line.find(on ? "\"on\": true}" : "\"on\": false}"), std::string::npos) << line;
        }
    return result;
}

constexpr int kF11 = 0x44, kEscape = 0x29;
PlatformEvent Press(int usage) { return PlatformEvent::KeyAt(usage, true); }
PlatformEvent Release(int usage) { return PlatformEvent::KeyAt(usage, false); }
PlatformEvent Repeat(int usage) { return PlatformEvent::KeyAt(usage, true, true); }

}  // namespace

TEST(WindowLoop, F11TogglesFullScreenAndEscapeLeavesItBeforeItQuits) {
    testing_support::ScriptedWindow window;
    window.polls[2] = {Press(kF11)};                   // full screen
    window.polls[3] = {Repeat(kF11), Release(kF11)};   // held a moment: nothing more
    window.polls[5] = {Press(kEscape)};                // back to the window
    window.polls[6] = {Repeat(kEscape)};               // held: it does not go on to quit
    window.polls[8] = {Press(kF11), Press(kEscape)};   // there and back in one frame
    window.polls[11] = {Press(kEscape)};               // in a window: quits
    std::string sizes;
    std::vector<int> traced;
    const RunResult result = RunKeys(window, false, sizes, traced);
    EXPECT_EQ(result.frames, 11);
    EXPECT_EQ(window.fullscreenAsked, (std::vector<bool>{true, false, true, false}));
    // The size follows from the frame after each change, as after any resize.
    EXPECT_EQ(sizes, "wwwFFFwwwww");
    EXPECT_EQ(traced, (std::vector<int>{2, 5, 8, 8}));
}

TEST(WindowLoop, StartedFullScreenTheFirstEscapeLeavesItAndTheSecondQuits) {
    testing_support::ScriptedWindow window;
    window.polls[3] = {Press(kEscape)};
    window.polls[4] = {Release(kEscape)};
    window.polls[7] = {Press(kEscape)};
    std::string sizes;
    std::vector<int> traced;
    const RunResult result = RunKeys(window, true, sizes, traced);
    EXPECT_EQ(result.frames, 7);
    EXPECT_EQ(window.fullscreenAsked, (std::vector<bool>{false}));
    EXPECT_EQ(sizes, "FFFFwww");
    EXPECT_EQ(traced, (std::vector<int>{3}));
}

TEST(WindowLoop, ABackendWithoutFullScreenLeavesEscapeToQuit) {
    testing_support::ScriptedWindow window;
    window.canFullscreen = false;
    window.polls[2] = {Press(kF11)};
    window.polls[4] = {Press(kEscape)};
    std::string sizes;
    std::vector<int> traced;
    const RunResult result = RunKeys(window, true, sizes, traced);  // asked to, it could not
    EXPECT_EQ(result.frames, 4);
    EXPECT_EQ(window.fullscreenAsked, (std::vector<bool>{true}));
    EXPECT_EQ(sizes, "wwww");
    EXPECT_TRUE(traced.empty());
}
