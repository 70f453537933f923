// The menu panel: its three tap areas and their edges, the lock reaching the keyboard,
// and the drawing order with the knob at its two places and the indicators.
#include <string>
#include <vector>

#include "game/game_support.h"

using engine::Rect;

namespace {

// The panel's own pictures in drawing order, with the knob's x, staff excluded.
std::vector<std::string> PanelPictures(const engine::DrawList& dl, float* knobX) {
    std::vector<std::string> r;
    for (const auto& c : dl.commands) {
        const std::string& p = c.texture->path;
        if (p.rfind("Image/Menu/", 0) != 0) continue;
        r.push_back(p.substr(11));
        if (p == "Image/Menu/LockButton2") *knobX = c.rect.x;
    }
    return r;
}

}  // namespace

TEST(MenuTaps, OnlyReleasesStrictlyInsideAnAreaToggleIt) {
    struct Case {
        float x, y;
        int lock, record, play;
    } cases[] = {
        {100, 510, 1, 0, 0},   // below the drawn switch, inside the tap area
        {100, 430, 0, 0, 0},   // on the drawn switch, above the tap area
        {20, 480, 0, 0, 0},    // edges
        {160, 480, 0, 0, 0},
        {100, 440, 0, 0, 0},
        {100, 520, 0, 0, 0},
        {21, 441, 1, 0, 0},
        {1480, 90, 0, 0, 0},   // record's left edge
        {1500, 90, 0, 1, 0},
        {1500, 117, 0, 0, 0},
        {1365, 250, 0, 0, 1},
        {1390, 250, 0, 0, 0},
        {800, 700, 0, 0, 0},   // on the keys
    };
    for (const Case& c : cases) {
        game_testing::Game g;
        g.Tap(c.x, c.y);
        auto& m = g.Menu();
        SCOPED_TRACE(::testing::Message() << "(" << c.x << ", " << c.y << ")");
        EXPECT_EQ(m.LockButtonState, c.lock == 1);
        EXPECT_EQ(g.Keyboard().LockFlag, c.lock == 1);
        EXPECT_EQ(m.RecordButtonFlag, c.record == 1);
        EXPECT_EQ(m.PlayButtonFlag, c.play == 1);
    }
}

TEST(MenuTaps, TheTapAreaIsMappedFromPixels) {
    // 800 x 480: pixel (50, 244.8) is virtual (100, 510).
    game_testing::Game g(800, 480);
    g.Tap(50, 244.8f);
    EXPECT_TRUE(g.Menu().LockButtonState);
}

TEST(MenuTaps, HoldingTogglesNothingUntilTheRelease) {
    game_testing::Game g;
    g.e.Down(1500, 90);
    g.e.Steps(3);
    EXPECT_FALSE(g.Menu().RecordButtonFlag);
    g.e.Up(1500, 90);
    g.e.Step();
    EXPECT_TRUE(g.Menu().RecordButtonFlag);
    g.e.Steps(2);
    EXPECT_TRUE(g.Menu().RecordButtonFlag);
}

TEST(MenuTaps, AReleaseOnTheLockEndsTheDragBeforeTheUnlock) {
    game_testing::Game g;
    g.Tap(100, 510);
    auto& k = g.Keyboard();
    ASSERT_TRUE(k.LockFlag);
    g.e.Down(800, 600);
    g.e.Step();
    g.e.Move(700, 700);
    g.e.Step();
    EXPECT_EQ(k.KeyPositionX, -630);
    g.e.Move(100, 510);
    g.e.Up(100, 510);
    g.e.Step();
    EXPECT_FALSE(k.LockFlag);
    EXPECT_FALSE(k.LockPositionFlag);  // no stale drag for the next lock
    // Locked again, a fresh drag starts where the pointer goes down.
    g.Tap(100, 510);
    g.e.Down(400, 600);
    g.e.Step();
    EXPECT_EQ(k.LockPositionX, 400);
    EXPECT_TRUE(g.Sheet().SheetList.empty());
}

// While one finger holds a key (the primary pointer), another finger's tap works the
// panel; its edges are the same strict ones, and letting everything go is no tap.
TEST(MenuTaps, ASecondFingerWorksThePanelWhileTheFirstHoldsAKey) {
    struct Case {
        float x, y;
        bool letGo;
        int lock, record, play;
    } cases[] = {
        {100, 510, false, 1, 0, 0},
        {100, 430, false, 0, 0, 0},  // on the drawn switch, above the tap area
        {20, 480, false, 0, 0, 0},   // the lock area's edge
        {1500, 90, false, 0, 1, 0},
        {1365, 250, false, 0, 0, 1},
        {100, 510, true, 0, 0, 0},   // the focus went with both fingers down
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "(" << c.x << ", " << c.y << ")" << (c.letGo ? " let go" : ""));
        game_testing::Game g;
        g.e.Down(800, 850, 1);  // a white key's lower part
        g.e.Step();
        g.e.Down(c.x, c.y, 2);
        g.e.Step();
        if (c.letGo) {
            g.e.Step(true);
        } else {
            g.e.Up(c.x, c.y, 2);
            g.e.Step();
        }
        auto& m = g.Menu();
        EXPECT_EQ(m.LockButtonState, c.lock == 1);
        EXPECT_EQ(g.Keyboard().LockFlag, c.lock == 1);
        EXPECT_EQ(m.RecordButtonFlag, c.record == 1);
        EXPECT_EQ(m.PlayButtonFlag, c.play == 1);
    }
}

// The primary pointer's release taps once; the same frame's release of another finger
// elsewhere on the panel taps its own area.
TEST(MenuTaps, TwoFingersLiftedInOneFrameEachTapTheirArea) {
    game_testing::Game g;
    g.e.Down(100, 510, 1);
    g.e.Down(1500, 90, 2);
    g.e.Step();
    g.e.Up(100, 510, 1);
    g.e.Up(1500, 90, 2);
    g.e.Step();
    EXPECT_TRUE(g.Menu().LockButtonState);
    EXPECT_TRUE(g.Menu().RecordButtonFlag);
    g.e.Steps(2);
    EXPECT_TRUE(g.Menu().LockButtonState);
    EXPECT_TRUE(g.Menu().RecordButtonFlag);
}

TEST(MenuDrawing, PanelOrderKnobPlacesAndIndicators) {
    game_testing::Game g;
    float knob = -1;
    const std::vector<std::string> idle = {"Leather",  "InstrumentZuvor", "Texture/ZuvorTexture",
                                           "Logo",     "LeftWheel",       "RightWheel",
                                           "LockButton", "LockButton2",   "VolumeButton"};
    EXPECT_EQ(PanelPictures(g.e.Draws(), &knob), idle);
    EXPECT_EQ(knob, 20);
    EXPECT_EQ(g.e.Draws().commands[0].rect, (Rect{0, 0, 1600, 570}));
    // The staff comes right after the leather.
    EXPECT_EQ(g.e.Draws().commands[1].texture->path, "Image/SheetMusic/Line");

    g.Tap(100, 510);   // lock
    g.Tap(1500, 90);   // record
    g.Tap(1365, 250);  // play
    const std::vector<std::string> all = {"Leather",      "InstrumentZuvor", "Texture/ZuvorTexture", "Logo",
                                          "LeftWheel",    "RightWheel",      "RecordTexture",        "PlayTexture",
                                          "LockButton",   "LockButton2",     "VolumeButton"};
    EXPECT_EQ(PanelPictures(g.e.Draws(), &knob), all);
    EXPECT_EQ(knob, 90);
    for (const auto& c : g.e.Draws().commands) {
        if (c.texture->path == "Image/Menu/RecordTexture") {
            EXPECT_EQ(c.rect, (Rect{1480, 77, 40, 40}));
        }
        if (c.texture->path == "Image/Menu/PlayTexture") {
            EXPECT_EQ(c.rect, (Rect{1340, 210, 50, 90}));
        }
    }
    // Two taps on the lock return switch, knob and keyboard to their first state.
    g.Tap(100, 510);
    EXPECT_FALSE(g.Menu().LockButtonState);
    EXPECT_FALSE(g.Keyboard().LockFlag);
    PanelPictures(g.e.Draws(), &knob);
    EXPECT_EQ(knob, 20);
}

TEST(MenuDrawing, LeatherOn1280x800) {
    game_testing::Game g(1280, 800);
    EXPECT_EQ(g.e.Draws().commands[0].rect, (Rect{0, 0, 1280, 456}));
}
