// The core's reading of the backends' facts, the same for every backend: the engine's
// finger ids, everything let go on a focus loss or a hide (and no frame while hidden),
// keys by their place, Ctrl with the wheel, quick releases held over a frame, and
// pointers far off the surface let go.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "engine/input_policy.h"
#include "engine/platform/platform.h"

using namespace engine;

namespace {

using K = PointerEvent::Kind;
using E = PlatformEvent;

// A frame's pointers as "kind id" words ("d1", "m0", "u3").
std::string Words(const std::vector<PointerEvent>& events) {
    std::string s;
    for (const PointerEvent& e : events) {
        if (!s.empty()) s += ' ';
        s += "dmu"[e.kind];
        s += std::to_string(e.id);
    }
    return s;
}

}  // namespace

TEST(QuickReleases, AReleaseInTheFrameOfItsPressWaitsForTheNextFrame) {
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

TEST(FingerIds, AreSmallNeverTheMouseAndNeverShared) {
    FingerIds ids;
    // However the platform numbers its touches: 0, addresses, 64-bit ids alike in their low
    // 32 bits, and 2^32 - 1, whose low half plus one is the mouse's 0.
    const uint64_t platform[] = {0, 1, 0xFFFFFFFFu, 1ull << 32, ~0ull, (1ull << 32) + 1};
    std::set<int> seen;
    for (uint64_t p : platform) {
        const int id = ids.Down(p);
        EXPECT_GE(id, 1) << p;
        EXPECT_LE(id, FingerIds::kCapacity) << p;
        EXPECT_TRUE(seen.insert(id).second) << "id " << id << " given twice";
    }
    EXPECT_EQ(seen, (std::set<int>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(ids.Down(0xFFFFFFFFu), 3);  // down again: its own id
    EXPECT_EQ(ids.Find(1ull << 32), 4);
    EXPECT_EQ(ids.Find(12345), 0);  // not down
    ids.Up(1);
    EXPECT_EQ(ids.Find(1), 0);
    EXPECT_EQ(ids.Down(777), 2);  // the lowest free id
    ids.Clear();
    EXPECT_EQ(ids.Find(777), 0);
    EXPECT_EQ(ids.Down(888), 1);
}

TEST(FingerIds, AFullTableGivesTheIdHeardFromLongestAgoToANewFinger) {
    FingerIds ids;
    for (uint64_t p = 0; p < (uint64_t)FingerIds::kCapacity; ++p) ids.Down(1000 + p);
    EXPECT_EQ(ids.Find(1000), 1);  // the first is still heard from: it is held
    // The second was heard from longest ago (its release was lost): its id goes.
    EXPECT_EQ(ids.Down(5000), 2);
    EXPECT_EQ(ids.Find(1001), 0);
    EXPECT_EQ(ids.Find(1000), 1);
    EXPECT_EQ(ids.Down(6000), 3);
}

TEST(InputPolicy, AFocusLossLetsGoOfAllAndDropsWhatCameBeforeIt) {
    InputPolicy policy;
    policy.Take({E::Finger(K::Down, 77, 10, 10), E::KeyAt(0x1D, true), E::Turn(0, 1)});
    EXPECT_EQ(Words(policy.Frame().pointers), "d1");
    policy.Settle(100, 100);

    // What came before the loss belongs to the window that went away.
    policy.Take({E::Finger(K::Move, 77, 12, 10), E::KeyAt(0x1B, true), E::Of(E::FocusLost), E::Mouse(K::Down, 5, 5)});
    const FrameInput& f = policy.Frame();
    EXPECT_TRUE(f.releaseAll);
    EXPECT_EQ(Words(f.pointers), "d0");
    EXPECT_TRUE(f.keys.empty());
    policy.Settle(100, 100);

    // The finger was let go with the rest: its moves and its release mean nothing now.
    policy.Take({E::Finger(K::Move, 77, 14, 10), E::Finger(K::Up, 77, 14, 10), E::Finger(K::Down, 78, 1, 1)});
    EXPECT_FALSE(policy.Frame().releaseAll);
    EXPECT_EQ(Words(policy.Frame().pointers), "d1");
}

TEST(InputPolicy, NoFrameRunsWhileHiddenAndTheReleaseWaitsForTheNextThatDoes) {
    InputPolicy policy;
    policy.Take({E::Mouse(K::Down, 5, 5), E::Of(E::Hidden), E::Mouse(K::Move, 6, 6)});
    EXPECT_TRUE(policy.Hidden());
    policy.Skip();
    policy.Take({});
    EXPECT_TRUE(policy.Hidden());
    policy.Skip();
    policy.Take({E::Of(E::Shown), E::Mouse(K::Down, 7, 7)});
    EXPECT_FALSE(policy.Hidden());
    EXPECT_TRUE(policy.Frame().releaseAll);
    EXPECT_EQ(Words(policy.Frame().pointers), "d0");
    policy.Settle(100, 100);
    policy.Take({});
    EXPECT_FALSE(policy.Frame().releaseAll);

    // Hidden and shown again within one poll: still everything is let go.
    policy.Take({E::Of(E::Hidden), E::Of(E::Shown)});
    EXPECT_FALSE(policy.Hidden());
    EXPECT_TRUE(policy.Frame().releaseAll);
}

TEST(InputPolicy, KeysGoByTheirPlaceAndCtrlTurnsTheWheelIntoAZoom) {
    InputPolicy policy;
    policy.Take({E::KeyAt(0x1D, true), E::KeyAt(0x2A, true),  // Z, and Backspace, which plays nothing
                 E::Turn(0, 1), E::KeyAt(0xE0, true), E::Turn(0, 1), E::KeyAt(0xE0, false),
                 E::Turn(0, 1, /*ctrl=*/true),  // a touchpad pinch: the page's Ctrl, no key
                 E::Turn(0, -1), E::KeyAt(0x29, false, true)});
    const FrameInput& f = policy.Frame();
    ASSERT_EQ(f.keys.size(), 2u);  // Ctrl is no key for the components
    EXPECT_EQ(f.keys[0].key, 'z');
    EXPECT_TRUE(f.keys[0].down);
    EXPECT_EQ(f.keys[1].key, KeyEvent::Escape);
    EXPECT_FALSE(f.keys[1].down);
    EXPECT_TRUE(f.keys[1].repeat);
    std::vector<bool> zooms;
    for (const WheelEvent& w : f.wheels) zooms.push_back(w.ctrl);
    EXPECT_EQ(zooms, (std::vector<bool>{false, true, true, false}));

    // A focus loss lets go of Ctrl too: its release went to another window.
    policy.Take({E::KeyAt(0xE4, true), E::Of(E::FocusLost), E::Turn(0, 1)});
    ASSERT_EQ(policy.Frame().wheels.size(), 1u);
    EXPECT_FALSE(policy.Frame().wheels[0].ctrl);
}

TEST(InputPolicy, ATapWithinAFrameIsHeldOverAndAPointerFarOffIsLetGo) {
    InputPolicy policy;
    policy.Take({E::Mouse(K::Down, 10, 10), E::Mouse(K::Up, 10, 10)});
    policy.Settle(100, 100);
    EXPECT_EQ(Words(policy.Frame().pointers), "d0");
    policy.Take({E::Finger(K::Down, 9, 150, 50), E::Finger(K::Move, 9, 1e9f, 50)});
    // The release comes first: it was held over from the last frame.
    policy.Settle(100, 100);
    const std::vector<PointerEvent>& p = policy.Frame().pointers;
    EXPECT_EQ(Words(p), "u0 d1 u1");  // just past the edge it plays; far off it is let go
    EXPECT_EQ(p[1].x, 150);
    EXPECT_EQ(p[2].x, 200);
}
