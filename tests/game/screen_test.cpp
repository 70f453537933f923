// The virtual screen: the mapping to pixels, the texture-coordinate flip, the viewport
// helpers, and the order of the game scene's GUI pass.
#include "game/game_support.h"

using Tonvale::USERINTERFACE;
using engine::Rect;

// Compares what the virtual-screen helpers return and record with values worked out by hand, then
// runs the whole game scene to see its GUI pass in the draw list. The virtual screen is 1600 x
// 1000 units; Coord scales x and width by screenWidth / 1600, y and height by screenHeight / 1000,
// so at 1920 x 1080 a y of 520 becomes 520 * 1.08 = 561.6. The expected rectangles rest on that
// scale, the expected indices on the order of the draws.
TEST(VirtualScreen, CoordStretchesTheVirtualScreenOverTheRealOne) {
    struct Case {
        int w, h;
        Rect in, out;
    } cases[] = {
        {1920, 1080, {0, 520, 1600, 440}, {0, 561.6f, 1920, 475.2f}},
        {1920, 1080, {800, 500, 160, 100}, {960, 540, 192, 108}},
        {800, 480, {800, 500, 160, 100}, {400, 240, 80, 48}},
        {1280, 800, {0, 0, 1600, 570}, {0, 0, 1280, 456}},
        {333, 777, {1600, 1000, 0, 0}, {333, 777, 0, 0}},
        {1024, 1366, {1600, 1000, 1600, 1000}, {1024, 1366, 1024, 1366}},
    };
    for (const Case& c : cases) {
        testing_support::Engine e(c.w, c.h, false);
        EXPECT_EQ(USERINTERFACE::Coord(c.in), c.out) << c.w << "x" << c.h;
    }
    // The size is read at every call.
    testing_support::Engine e(1920, 1080, false);
    // The engine stays and only its size changes, so a scale kept from 1920 x 1080 would give x
    // 960 here instead of 400.
    e.ctx.screenWidth = 800;
    e.ctx.screenHeight = 480;
    EXPECT_EQ(USERINTERFACE::Coord({800, 500, 160, 100}), (Rect{400, 240, 80, 48}));
}

// The y passed on is -(y + height), the other three stay: y 0.25 with height 0.5 gives -0.75. At
// 1600 x 1000 a virtual unit is one pixel, so the rectangle comes back unchanged.
TEST(VirtualScreen, DrawTexturePassesFlippedTexCoordsAndLeavesTheTintSet) {
    testing_support::Engine e(1600, 1000, false);
    auto tex = engine::Resources::CreateTexture(2, 2);
    struct Case {
        Rect texCoords, passed;
    } cases[] = {
        {{0, 0, 0.1425f, 1}, {0, -1, 0.1425f, 1}},             // the full height
        {{0.09f, 0, 0.0694f, 0.6f}, {0.09f, -0.6f, 0.0694f, 0.6f}},  // the top 60%
        {{0.5f, 0.25f, 0.5f, 0.5f}, {0.5f, -0.75f, 0.5f, 0.5f}},
    };
    for (const Case& c : cases) {
        e.ctx.drawList.Clear();
        USERINTERFACE::DrawTexture({1, 0, 0, 0.5f}, tex, {800, 500, 160, 100}, c.texCoords);
        ASSERT_EQ(e.ctx.drawList.commands.size(), 1u);
        const auto& cmd = e.ctx.drawList.commands[0];
        EXPECT_EQ(cmd.texCoords, c.passed);
        EXPECT_EQ(cmd.rect, (Rect{800, 500, 160, 100}));
        EXPECT_EQ(cmd.color, (engine::Color{1, 0, 0, 0.5f}));
    }
    EXPECT_EQ(e.ctx.gui.color, (engine::Color{1, 0, 0, 0.5f}));
    e.ctx.drawList.Clear();
    // Called without texture coordinates, the whole picture is passed unflipped.
    USERINTERFACE::DrawTexture({1, 1, 1, 1}, tex, {0, 0, 1600, 1000});
    EXPECT_EQ(e.ctx.drawList.commands[0].texCoords, (Rect{0, 0, 1, 1}));
}

TEST(VirtualScreen, ViewportHelpers) {
    testing_support::Engine e(1600, 1000, false);
    USERINTERFACE::Viewport({100, 50, 400, 300});
    ASSERT_EQ(e.ctx.drawList.commands.size(), 1u);
    EXPECT_EQ(e.ctx.drawList.commands[0].type, engine::CommandType::Viewport);
    // The recorded y counts from the bottom edge: 1000 - 50 - 300 = 650.
    EXPECT_EQ(e.ctx.drawList.commands[0].rect, (Rect{100, 650, 400, 300}));
    // The scale is screen over viewport: 1600 / 400 = 4 and 1000 / 300 = 3.33.
    EXPECT_EQ(e.ctx.graphics.ModelView(), engine::Mat4::Scale(4, 3.3333333f, 1));
    USERINTERFACE::Viewport();
    EXPECT_EQ(e.ctx.drawList.commands[1].rect, (Rect{0, 0, 1600, 1000}));
    EXPECT_EQ(e.ctx.graphics.ModelView(), engine::Mat4::Identity());
}

TEST(GameGuiPass, DrawsPanelThenKeyboardThenRedLineAndRecordsTheScreenAtCreation) {
    game_testing::Game g(1000, 700);
    auto& ui = *g.e.Find("UserInterface")->GetComponent<USERINTERFACE>();
    EXPECT_EQ(ui.Keyboard, &g.Keyboard());
    EXPECT_EQ(ui.Menu, &g.Menu());
    EXPECT_EQ(ui.Width, 1000);
    EXPECT_EQ(ui.Height, 700);
    // The four positions lie a fifth of the screen in from its edges: 1000 / 5 = 200, 700 / 5 =
    // 140.
    EXPECT_EQ(ui.LeftPosition, 200);
    EXPECT_EQ(ui.RightPosition, 800);
    EXPECT_EQ(ui.UpperPosition, 140);
    EXPECT_EQ(ui.BottomPosition, 560);

    const auto& cmds = g.e.Draws().commands;
    // Leather, 15 staff lines, 8 more panel pictures (no indicators, no notes), 70 name
    // glyphs, 35 white and 25 black strips, the red line.
    ASSERT_EQ(cmds.size(), 1u + 15 + 8 + 70 + 35 + 25 + 1);
    EXPECT_EQ(cmds.front().texture->path, "Image/Menu/Leather");
    // Leather, staff and panel fill indices 0 to 23, the 70 glyphs 24 to 93, so the white strips
    // start at 94.
    EXPECT_EQ(cmds[23].texture->path, "Image/Menu/VolumeButton");
    EXPECT_EQ(cmds[24].texture->path, "Image/Keyboard/KeyNameChars");
    EXPECT_EQ(cmds[94].texture->path, "Image/Keyboard/Key0");
    EXPECT_EQ(cmds.back().texture->path, "Image/Keyboard/Redline");
    EXPECT_EQ(cmds.back().rect, USERINTERFACE::Coord({0, 510, 1600, 200}));

    // A changed screen size is used from the next pass; the recorded fields stay.
    g.e.ctx.screenWidth = 500;
    g.e.Step();
    EXPECT_EQ(g.e.Draws().commands.front().rect.width, 500);
    EXPECT_EQ(ui.Width, 1000);
}
