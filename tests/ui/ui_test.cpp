// The intro screen mapping: virtual rectangles and points to pixels and back, texture
// and label draws placed in virtual units, the pointer-release test with its strict
// edges, and zoom about a centre.
#include <gtest/gtest.h>

#include <vector>

#include "support/expect.h"
#include "support/fixture.h"
#include "ui/ui.h"

using namespace engine;
using Zuvor::UI;

namespace {

using testing_support::ExpectRect;

// Records what ControlTest says in every GUI pass of a frame.
struct ControlProbe : Component {
    Rect area;
    std::vector<std::pair<GuiEventKind, bool>> seen;
    void GuiPass() override { seen.push_back({Ctx().gui.CurrentEvent().type, UI::ControlTest(area)}); }
    int Hits() const {
        int n = 0;
        for (auto& s : seen) n += s.second;
        return n;
    }
};

}  // namespace

TEST(IntroScreen, MapsVirtualUnitsToPixelsOnAnyScreen) {
    struct Case {
        int w, h;
        Rect in, out;
    };
    const Case cases[] = {
        {2800, 2000, {700, 500, 140, 100}, {1400, 1000, 280, 200}},
        {1920, 1080, {1400, 1000, 0, 0}, {1920, 1080, 0, 0}},
        {1920, 1080, {350, 250, 700, 500}, {480, 270, 960, 540}},
        {700, 2000, {100, 100, -20, 50}, {50, 200, -10, 100}},  // stretched independently
    };
    for (const Case& k : cases) {
        testing_support::Engine e(k.w, k.h, false);
        ExpectRect(UI::Coord(k.in), k.out);
        ExpectRect(UI::GetControlRectangle(k.in), k.out);
        Vec2 p = UI::Coord(Vec2{k.in.x, k.in.y});
        EXPECT_FLOAT_EQ(p.x, k.out.x);
        EXPECT_FLOAT_EQ(p.y, k.out.y);
    }
}

TEST(IntroScreen, PixelPositionMapsBackToTheVirtualPoint) {
    testing_support::Engine e(1366, 768, false);
    for (Vec2 v : {Vec2{0, 0}, Vec2{1400, 1000}, Vec2{123.25f, 987.5f}, Vec2{700, 3}}) {
        Vec2 back = UI::GetControlPosition(UI::Coord(v));
        EXPECT_NEAR(back.x, v.x, 1e-3f);
        EXPECT_NEAR(back.y, v.y, 1e-3f);
    }
    // A resize reaches the very next call.
    e.ctx.screenWidth = 700;
    EXPECT_FLOAT_EQ(UI::GetControlPosition({350, 0}).x, 700);
}

TEST(IntroScreen, TextureAndLabelDrawsLandOnTheMappedRectangleWithTheCurrentTint) {
    testing_support::Engine e(2800, 2000, false);
    auto texture = Resources::CreateTexture(2, 2);
    e.ctx.gui.color = {0.5f, 1, 1, 0.25f};
    UI::DrawTexture({700, 500, 140, 100}, texture);
    LabelStyle style;
    style.fontSize = 31;
    style.align = TextAlign::Right;
    UI::Label({14, 10, 28, 20}, "C4", style);
    const auto& commands = e.Draws().commands;
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[0].type, CommandType::GuiTexture);
    EXPECT_EQ(commands[0].texture, texture.get());
    EXPECT_EQ(commands[0].rect, (Rect{1400, 1000, 280, 200}));
    EXPECT_EQ(commands[0].texCoords, (Rect{0, 0, 1, 1}));
    EXPECT_EQ(commands[0].color, (Color{0.5f, 1, 1, 0.25f}));
    EXPECT_EQ(e.ctx.gui.color, (Color{0.5f, 1, 1, 0.25f}));  // the tint is the caller's to set
    EXPECT_EQ(commands[1].type, CommandType::Label);
    EXPECT_EQ(commands[1].rect, (Rect{28, 20, 56, 40}));
    EXPECT_EQ(e.Draws().TextOf(commands[1]), "C4");
    EXPECT_EQ(commands[1].style.fontSize, 31);
    EXPECT_EQ(commands[1].style.align, TextAlign::Right);
}

// Only a pointer release strictly inside counts; every other pass says false, even
// with the pointer inside.
TEST(IntroScreen, ControlTestIsTrueOnlyForAReleaseStrictlyInside) {
    // On a 2800 x 2000 screen (350, 250, 350, 250) is pixels 700..1400 by 500..1000, the
    // quarter and the half of the screen, where pixels map back to units without rounding.
    struct Case {
        const char* name;
        std::vector<PointerEvent> events;
        int hits;
    };
    const Case cases[] = {
        {"release inside", {{PointerEvent::Down, 1000, 700}, {PointerEvent::Up, 1000, 700}}, 1},
        {"release just inside the corner", {{PointerEvent::Down, 701, 501}, {PointerEvent::Up, 701, 501}}, 1},
        {"press only", {{PointerEvent::Down, 1000, 700}}, 0},
        {"drag inside", {{PointerEvent::Down, 900, 700}, {PointerEvent::Move, 1000, 700}}, 0},
        {"release on the left edge", {{PointerEvent::Down, 700, 700}, {PointerEvent::Up, 700, 700}}, 0},
        {"release on the right edge", {{PointerEvent::Down, 1400, 700}, {PointerEvent::Up, 1400, 700}}, 0},
        {"release on the top edge", {{PointerEvent::Down, 1000, 500}, {PointerEvent::Up, 1000, 500}}, 0},
        {"release on the bottom edge", {{PointerEvent::Down, 1000, 1000}, {PointerEvent::Up, 1000, 1000}}, 0},
        {"release outside", {{PointerEvent::Down, 1000, 700}, {PointerEvent::Up, 1500, 700}}, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        testing_support::Engine e(2800, 2000, false);
        ControlProbe* probe = nullptr;
        e.Build([&](Scene& s) {
            probe = s.CreateObject("Probe")->AddComponent<ControlProbe>();
            probe->area = {350, 250, 350, 250};
        });
        e.events = k.events;
        e.Step();
        EXPECT_EQ(probe->Hits(), k.hits);
        for (auto& [type, hit] : probe->seen) {
            if (hit) {
                EXPECT_EQ(type, GuiEventKind::PointerRelease);
            }
        }
        // The repaint after the release is not a release.
        ASSERT_FALSE(probe->seen.empty());
        EXPECT_EQ(probe->seen.back().first, GuiEventKind::Paint);
        EXPECT_FALSE(probe->seen.back().second);
    }
}

TEST(IntroScreen, ZoomScalesAboutTheCentre) {
    struct Case {
        Rect in;
        float ratio;
        Rect out;
    };
    const Case own[] = {
        {{100, 100, 200, 100}, 2, {0, 50, 400, 200}},
        {{100, 100, 200, 100}, 1, {100, 100, 200, 100}},
        {{100, 100, 200, 100}, 0, {200, 150, 0, 0}},
        {{100, 100, 200, 100}, -1, {300, 200, -200, -100}},
        {{100, 100, 200, 100}, 0.5f, {150, 125, 100, 50}},
    };
    for (const Case& k : own) ExpectRect(UI::Zoom(k.in, k.ratio), k.out);
    // About another centre both corners move away from it.
    ExpectRect(UI::Zoom(Vec2{0, 0}, {100, 100, 200, 100}, 2), {200, 200, 400, 200});
    ExpectRect(UI::Zoom(Vec2{100, 100}, {100, 100, 200, 100}, 3), {100, 100, 600, 300});
}
