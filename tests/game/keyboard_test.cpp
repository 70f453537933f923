// The keyboard: press samples and their keys and velocities, the band and zone edges,
// dragging while locked with its clamps, and the key mechanics with the hammer timing.
#include <vector>

#include "game/game_support.h"
#include "game/keyboard_cases.h"

using Tonvale::KEYBOARD;
using Tonvale::TestAccess;

namespace {

// Each test drives a freshly built scene, either through the engine's pointer, where Step samples
// the input and runs the GUI passes, or directly through TestAccess and Draw, where one Draw is
// one pass of key travel. A press sets a key's down flag and velocity; later passes move the key
// by that velocity until it reaches 6, where the hammer strikes and adds one note to SheetList.
// The tests read that list as their record of strikes.
struct Down {
    bool black;
    int index;
};

// Black keys come first, each group in index order. All 60 flags are read, so a second, unwanted
// key shows up in the size.
std::vector<Down> DownKeys(const KEYBOARD& k) {
    std::vector<Down> d;
    for (int i = 0; i < 25; ++i)
        if (k.BlackKeyIsDown[i]) d.push_back({true, i});
    for (int i = 0; i < 35; ++i)
        if (k.WhiteKeyIsDown[i]) d.push_back({false, i});
    return d;
}

}  // namespace

// Velocity falls linearly from 3 to 2 over the depth of a key's band. With keys from 520 to 960
// and the bands meeting at 784, y 850 on a white key gives 3 - 66/176 = 2.625, and y 600 on a
// black key gives 3 - 80/264 = 2.697.
TEST(KeyboardPress, SamplesSetTheKeyUnderThePointerWithItsDepthVelocity) {
    for (const keyboard_cases::Press& c : keyboard_cases::kPresses) {
        game_testing::Game g;
        KEYBOARD& k = g.Keyboard();
        // A key held before: any press sample clears its down flag but not its velocity.
        k.WhiteKeyIsDown[20] = true;
        k.WhiteKeyVelocity[20] = 2.5f;
        TestAccess::Press(k, c.x, c.y);
        std::vector<Down> d = DownKeys(k);
        SCOPED_TRACE(::testing::Message() << "(" << c.x << ", " << c.y << ")");
        EXPECT_EQ(k.WhiteKeyVelocity[20], 2.5f);
        if (!c.any) {
            // Key 20 was down before, so an empty list also shows that a press hitting no key
            // still clears it.
            EXPECT_TRUE(d.empty());
            continue;
        }
        ASSERT_EQ(d.size(), 1u);
        EXPECT_EQ(d[0].black, c.black);
        EXPECT_EQ(d[0].index, c.index);
        const float v = c.black ? k.BlackKeyVelocity[c.index] : k.WhiteKeyVelocity[c.index];
        if (keyboard_cases::NearEdge(c))
            EXPECT_NEAR(v, c.velocity, 1e-6);
        else
            EXPECT_EQ(v, c.velocity);
    }
}

TEST(KeyboardPress, NothingIsPressedBeforeTheKeyboardHasItsPlace) {
    testing_support::Engine e(1600, 1000, false);
    game_testing::ProvideTextures(e.ctx.resources);
    e.Build([](engine::Scene& s) {
        s.CreateObject("Keyboard")->AddComponent<KEYBOARD>();
        s.CreateObject("Instrument")->AddComponent<Tonvale::INSTRUMENT>();
        s.CreateObject("SheetMusic")->AddComponent<Tonvale::SHEETMUSIC>();
        s.CreateObject("AudioInstances");
    });
    // No Step has run yet, so this press meets a keyboard that has never been drawn. After a first
    // draw the same point is white key 7.
    e.Down(300, 850);
    e.Step();
    EXPECT_TRUE(DownKeys(*e.Find("Keyboard")->GetComponent<KEYBOARD>()).empty());
}

TEST(KeyboardPress, PointerSamplingMapsPixelsToVirtualUnitsEveryFrameTheButtonIsHeld) {
    // On 800 x 480, pixel (150, 408) is virtual (300, 850): white key 7.
    game_testing::Game g(800, 480);
    KEYBOARD& k = g.Keyboard();
    // The axes scale separately: 150 * 1600 / 800 = 300 and 408 * 1000 / 480 = 850.
    g.e.Down(150, 408);
    g.e.Step();
    ASSERT_EQ(DownKeys(k).size(), 1u);
    EXPECT_TRUE(k.WhiteKeyIsDown[7]);
    EXPECT_EQ(k.MouseXOld, 300);
    EXPECT_EQ(k.MouseYOld, 850);
    // Held without events: still sampled, the key stays down.
    g.e.Steps(3);
    EXPECT_TRUE(k.WhiteKeyIsDown[7]);
    g.e.Up(150, 408);
    g.e.Step();
    EXPECT_TRUE(DownKeys(k).empty());
}

TEST(KeyboardPress, AReleaseWhileUnlockedClearsEveryKeyAndVelocity) {
    game_testing::Game g;
    KEYBOARD& k = g.Keyboard();
    k.BlackKeyIsDown[3] = k.WhiteKeyIsDown[30] = true;
    // White key 2 gets a velocity without being down, so the release must clear the whole array,
    // not just the pressed keys.
    k.BlackKeyVelocity[3] = k.WhiteKeyVelocity[30] = k.WhiteKeyVelocity[2] = 2.5f;
    TestAccess::Released(k);
    EXPECT_TRUE(DownKeys(k).empty());
    for (float v : k.BlackKeyVelocity) EXPECT_EQ(v, 0);
    for (float v : k.WhiteKeyVelocity) EXPECT_EQ(v, 0);
}

// Zoom changes by the vertical move divided by 800, position by the horizontal move, and then both
// are clamped. Dragging from (800, 600) to (0, 0) gives zoom 1.25 - 0.75 = 0.5, raised to 0.5333,
// and position -530 - 800 = -1330, raised to -800, where the 1600-wide keyboard ends at 800.
TEST(KeyboardLock, DraggingScrollsAndZoomsWithinTheClamps) {
    for (const keyboard_cases::Drag& c : keyboard_cases::kDrags) {
        game_testing::Game g;
        KEYBOARD& k = g.Keyboard();
        k.KeyPositionX = c.startPosition;
        k.KeyZoomX = c.startZoom;
        k.Lock();
        // Through the real pointer: on 1600 x 1000 pixels are virtual units.
        g.e.Down((float)c.fromX, (float)c.fromY);
        g.e.Step();
        EXPECT_TRUE(k.LockPositionFlag);
        g.e.Move((float)c.toX, (float)c.toY);
        g.e.Step();
        SCOPED_TRACE(::testing::Message() << "to (" << c.toX << ", " << c.toY << ")");
        EXPECT_EQ(k.KeyZoomX, c.zoom);
        EXPECT_EQ(k.KeyPositionX, c.position);
        g.e.Up((float)c.toX, (float)c.toY);
        g.e.Step();
        EXPECT_FALSE(k.LockPositionFlag);
        EXPECT_EQ(k.KeyZoomX, c.zoom);
        EXPECT_EQ(k.KeyPositionX, c.position);
        EXPECT_TRUE(g.Sheet().SheetList.empty());  // nothing played while locked
    }
}

TEST(KeyboardLock, PressSamplesStartOneDragAndLeaveTheKeysAlone) {
    game_testing::Game g;
    KEYBOARD& k = g.Keyboard();
    k.WhiteKeyIsDown[3] = true;
    k.WhiteKeyVelocity[3] = 2.5f;
    k.Lock();
    TestAccess::Press(k, 300, 850);
    // A held pointer is sampled every frame, so a later sample must not replace the drag's
    // starting point.
    TestAccess::Press(k, 700, 600);
    EXPECT_TRUE(k.LockPositionFlag);
    EXPECT_EQ(k.LockPositionX, 300);
    EXPECT_EQ(k.LockPositionY, 850);
    TestAccess::Released(k);
    EXPECT_FALSE(k.LockPositionFlag);
    std::vector<Down> d = DownKeys(k);
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0].index, 3);
    EXPECT_EQ(k.WhiteKeyVelocity[3], 2.5f);
    // Moves without a drag change nothing.
    TestAccess::Moved(k, 0, 0);
    EXPECT_EQ(k.KeyPositionX, -530);
    EXPECT_EQ(k.KeyZoomX, 1.25f);
    // Unlocked, moves never scroll.
    k.Unlock();
    TestAccess::Press(k, 800, 600);
    TestAccess::Moved(k, 0, 0);
    EXPECT_EQ(k.KeyPositionX, -530);
}

TEST(KeyMechanics, TheHammerStrikesInThePassTheKeyReachesTheBottom) {
    for (const keyboard_cases::Strike& c : keyboard_cases::kStrikes) {
        game_testing::Game g;
        KEYBOARD& k = g.Keyboard();
        TestAccess::Press(k, c.x, c.y);
        int struckIn = 0;
        for (int pass = 1; pass <= 8; ++pass) {
            size_t before = g.Sheet().SheetList.size();
            k.Draw(520, 440);
            // The list grows only on a strike. Every case strikes by pass 3, so the remaining
            // passes show that a held key stays silent.
            if (g.Sheet().SheetList.size() != before) {
                EXPECT_EQ(struckIn, 0) << "struck twice while held";
                struckIn = pass;
            }
        }
        SCOPED_TRACE(::testing::Message() << "(" << c.x << ", " << c.y << ")");
        EXPECT_EQ(struckIn, c.strikePass);
        ASSERT_EQ(g.Sheet().SheetList.size(), 1u);
        EXPECT_EQ(g.Sheet().SheetList[0].Note, c.logged);
        EXPECT_EQ(g.Sheet().SheetList[0].HalfFlag, c.black);
        EXPECT_EQ(g.VoiceCount(), 1);
    }
}

TEST(KeyMechanics, AReleasedKeyRisesAndReArmsInItsFirstRisingPass) {
    game_testing::Game g;
    KEYBOARD& k = g.Keyboard();
    TestAccess::Press(k, 370, 600);
    k.Draw(520, 440);
    k.Draw(520, 440);
    k.Draw(520, 440);  // held at the bottom: hit set again, play keeps the hammer still
    EXPECT_TRUE(k.WhiteKeyHit[8]);
    EXPECT_TRUE(k.WhiteKeyPlay[8]);
    EXPECT_EQ(g.Sheet().SheetList.size(), 1u);

    TestAccess::Released(k);
    std::vector<float> travel;
    for (int i = 0; i < 7; ++i) {
        k.Draw(520, 440);
        travel.push_back(k.WhiteKeyPosition[8]);
        // Both flags clear at travel 5, so the key can strike again without first returning to 0.
        if (i == 0) {
            EXPECT_FALSE(k.WhiteKeyHit[8]);
            EXPECT_FALSE(k.WhiteKeyPlay[8]);
        }
    }
    EXPECT_EQ(travel, (std::vector<float>{5, 4, 3, 2, 1, 0, 0}));

    // Pressed again on its way up, it strikes again.
    TestAccess::Press(k, 370, 600);
    // Puts the key partway up by hand: 4 + 3 goes past the bottom at 6, so a single pass strikes.
    k.WhiteKeyPosition[8] = 4;
    k.Draw(520, 440);
    EXPECT_EQ(g.Sheet().SheetList.size(), 2u);
}

TEST(KeyMechanics, APressReleasedBeforeTheBottomNeverStrikes) {
    game_testing::Game g;
    KEYBOARD& k = g.Keyboard();
    TestAccess::Press(k, 300, 850);
    k.Draw(520, 440);
    TestAccess::Released(k);
    // From 2.625 the key rises by 1 a pass, to 1.625 and 0.625, and then stops at 0 instead of
    // going negative.
    for (int i = 0; i < 5; ++i) k.Draw(520, 440);
    EXPECT_EQ(k.WhiteKeyPosition[7], 0);
    EXPECT_TRUE(g.Sheet().SheetList.empty());
}

TEST(KeyMechanics, MovingTheHeldPointerOntoTheNextKeyPlaysItInTurn) {
    game_testing::Game g;
    KEYBOARD& k = g.Keyboard();
    g.e.Down(300, 850);  // white 7
    g.e.Steps(4);
    g.e.Move(400, 850);  // white 8
    // Four passes in the frame of the move and two in each of the next three make ten, more than
    // the six that key 7 needs to rise fully.
    g.e.Steps(4);
    const auto& log = g.Sheet().SheetList;
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].Note, -9);
    EXPECT_EQ(log[1].Note, -8);
    EXPECT_FALSE(k.WhiteKeyIsDown[7]);
    EXPECT_TRUE(k.WhiteKeyIsDown[8]);
    EXPECT_FALSE(k.WhiteKeyPlay[7]);  // it rose and re-armed
    // Back onto the first key: it strikes again.
    g.e.Move(300, 850);
    g.e.Steps(2);
    EXPECT_EQ(log.size(), 3u);
}

TEST(KeyMechanics, KeysAdvanceOncePerGuiPass) {
    // A frame with a pointer event runs four GUI passes: a key pressed at velocity 3 in
    // that frame strikes within it; a frame without events runs two.
    game_testing::Game g;
    KEYBOARD& k = g.Keyboard();
    // Near the slowest press: travel is 2.011, 4.023, then 6 in the third of this frame's four
    // passes.
    g.e.Down(300, 958);  // velocity 2.0113637
    g.e.Step();
    EXPECT_EQ(k.WhiteKeyPosition[7], 6);
    EXPECT_EQ(g.Sheet().SheetList.size(), 1u);
    g.e.Up(300, 958);
    g.e.Step();
    // The release is an event too, so four passes bring the key from 6 to 2; the next frame has no
    // event and its two passes finish the rise.
    EXPECT_EQ(k.WhiteKeyPosition[7], 2);
    g.e.Step();
    EXPECT_EQ(k.WhiteKeyPosition[7], 0);
}

TEST(KeyboardCreation, StartsWithItsValues) {
    game_testing::Game g;
    KEYBOARD& k = g.Keyboard();
    EXPECT_EQ(k.OctaveCount, 5);
    EXPECT_EQ(k.KeyPositionX, -530);
    EXPECT_EQ(k.KeyZoomX, 1.25f);
    // At zoom 1 the five octaves are 3000 units wide. The smallest zoom, 1600 / 3000, fits them
    // all on the 1600-unit screen; the largest, 8000 / 3000, fills it with one octave.
    EXPECT_EQ(k.KeyZoomXMin, 0.53333336f);
    EXPECT_EQ(k.KeyZoomXMax, 2.6666667f);
    EXPECT_EQ(k.Instrument, &g.Instrument());
    for (const auto& t : k.KeyboardTexture) EXPECT_TRUE(t);
    // The same 520 and 440 that the tests above pass to Draw.
    EXPECT_EQ(k.PositionY, 520);
    EXPECT_EQ(k.Height, 440);
}
