// Every pointer down in a frame reaches the components with its id: listed in the order
// they went down, with what happened to each in the frame, once more in the frame of
// its release, and all let go on a focus loss. A full table takes every new pointer, in
// the place of the one heard from longest ago.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fixture.h"

namespace {

using engine::Input;

// A pointer as "id:flags", flags p(ressed) r(eleased) m(oved) * (primary), for compact
// expectations.
std::vector<std::string> Listed(const Input& input) {
    std::vector<std::string> out;
    for (const Input::Pointer& p : input.Pointers()) {
        std::string s = std::to_string(p.id) + ":";
        if (p.pressed) s += "p";
        if (p.released) s += "r";
        if (p.moved) s += "m";
        if (p.primary) s += "*";
        out.push_back(s);
    }
    return out;
}

using V = std::vector<std::string>;

}  // namespace

TEST(InputPointers, EachFrameListsThePointersDownWithTheirIds) {
    testing_support::Engine e(1600, 1000, false);
    e.Build([](engine::Scene&) {});
    const Input& in = e.ctx.input;

    e.Move(1, 1);  // the mouse hovering is no pointer down
    e.Down(10, 10, 3);
    e.Down(20, 20, 1);
    e.Step();
    EXPECT_EQ(Listed(in), (V{"3:p*", "1:p"}));

    e.Move(15, 16, 3);
    e.Step();
    EXPECT_EQ(Listed(in), (V{"3:m*", "1:"}));
    EXPECT_EQ(in.Pointers()[0].position.x, 15.0f);
    EXPECT_EQ(in.Pointers()[0].position.y, 16.0f);

    e.Up(22, 20, 1);
    e.Down(5, 5, 0);  // the mouse button: one more pointer
    e.Step();
    EXPECT_EQ(Listed(in), (V{"3:*", "1:r", "0:p"}));
    EXPECT_EQ(in.Pointers()[1].position.x, 22.0f);  // where it was let go

    e.Step();
    EXPECT_EQ(Listed(in), (V{"3:*", "0:"}));

    // Down and up within a frame: listed once with both; events of pointers that are not
    // down change nothing.
    e.Down(40, 40, 7);
    e.Up(41, 40, 7);
    e.Move(50, 50, 8);
    e.Up(50, 50, 9);
    e.Step();
    EXPECT_EQ(Listed(in), (V{"3:*", "0:", "7:pr"}));

    // Lifted and put back within a frame, a finger has been down all along.
    e.Up(15, 16, 3);
    e.Down(30, 30, 3);
    e.Step();
    EXPECT_EQ(Listed(in), (V{"3:p*", "0:"}));
    e.Step();
    EXPECT_EQ(Listed(in), (V{"3:*", "0:"}));
}

TEST(InputPointers, ANewPointerBeyondSixteenTakesThePlaceOfTheOneHeardFromLongestAgo) {
    testing_support::Engine e(1600, 1000, false);
    e.Build([](engine::Scene&) {});
    const Input& in = e.ctx.input;
    auto down = [&] {
        int n = 0;
        for (const Input::Pointer& p : in.Pointers()) n += !p.released;
        return n;
    };
    // Sixteen fingers whose releases never come; then finger 1 moves (it is still held).
    for (int id = 1; id <= Input::kMaxPointers; ++id) e.Down((float)id, 0, id);
    e.Step();
    ASSERT_EQ(down(), Input::kMaxPointers);
    e.Move(5, 5, 1);
    e.Step();

    // The mouse goes down: finger 2, heard from longest ago, is let go in this frame.
    e.Down(100, 100, 0);
    e.Step();
    EXPECT_EQ(down(), Input::kMaxPointers);
    std::vector<std::string> listed = Listed(in);
    ASSERT_EQ(listed.size(), 17u);
    EXPECT_EQ(listed[0], "1:*");  // the first finger down stays the primary pointer
    EXPECT_EQ(listed[1], "2:r");
    EXPECT_EQ(listed.back(), "0:p");
    e.Step();
    EXPECT_EQ(Listed(in)[1], "3:");

    // Twenty more in one frame: each takes a place, none is lost; the frame lists the
    // sixteen down and as many of those let go as it can hold.
    for (int id = 20; id < 40; ++id) e.Down((float)id, 0, id);
    e.Step();
    EXPECT_EQ(down(), Input::kMaxPointers);
    EXPECT_LE((int)in.Pointers().size(), Input::kListedPointers);
    EXPECT_EQ(in.Pointers().back().id, 39);
    EXPECT_TRUE(in.Pointers().back().pressed);
    // The primary pointer gave way too: its release shows.
    EXPECT_TRUE(in.Released());
    EXPECT_LE(in.Touches().size(), (size_t)Input::kMaxPointers);
}

TEST(InputPointers, AFocusLossLetsGoOfAll) {
    testing_support::Engine e(1600, 1000, false);
    e.Build([](engine::Scene&) {});
    const Input& in = e.ctx.input;
    for (int id = 1; id <= Input::kMaxPointers; ++id) e.Down((float)id, 0, id);
    e.Step();
    ASSERT_EQ((int)in.Pointers().size(), Input::kMaxPointers);
    EXPECT_FALSE(in.LetGo());

    e.Step(/*focusLost=*/true);
    EXPECT_TRUE(in.LetGo());
    ASSERT_EQ((int)in.Pointers().size(), Input::kMaxPointers);
    for (const Input::Pointer& p : in.Pointers()) EXPECT_TRUE(p.released);
    e.Step();
    EXPECT_TRUE(in.Pointers().empty());
    EXPECT_FALSE(in.LetGo());
}
