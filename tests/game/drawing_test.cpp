// What the game scene draws in a repaint pass: the key strips and their pictures by
// travel, the name labels, the staff lines and notes with their ledger lines.
#include <string>
#include <vector>

#include "game/game_support.h"
#include "support/expect.h"

using engine::DrawCommand;
using engine::Rect;
using testing_support::ExpectRect;

namespace {

std::vector<const DrawCommand*> WithTexture(const engine::DrawList& dl, const std::string& path) {
    std::vector<const DrawCommand*> r;
    for (const auto& c : dl.commands)
        if (c.texture && c.texture->path == path) r.push_back(&c);
    return r;
}

// The keyboard's commands: 70 glyphs, then 35 white and 25 black strips.
const DrawCommand& KeyboardCommand(const engine::DrawList& dl, int i) {
    size_t first = 0;
    while (dl.commands[first].texture->path != "Image/Keyboard/KeyNameChars") ++first;
    return dl.commands[first + i];
}

}  // namespace

TEST(KeyDrawing, StripsAtTheStartingZoomCutFromThePictureOfTheirTravel) {
    struct Case {
        bool black;
        int index;
        float travel;
        Rect rect, texCoords;
        const char* picture;
    } cases[] = {
        {false, 7, 0, {220, 520, 106.875f, 440}, {0, -1, 0.1425f, 1}, "Image/Keyboard/Key0"},
        {false, 13, 2.5f, {861.25f, 520, 107.25f, 440}, {0.855f, -1, 0.1425f, 1}, "Image/Keyboard/Key2"},
        {true, 5, 5.999f, {287.8f, 520, 52.083f, 264}, {0.09f, -0.6f, 0.0694f, 0.6f}, "Image/Keyboard/Key5"},
        {false, 20, 6, {1611.25f, 520, 107.25f, 440}, {0.855f, -1, 0.1425f, 1}, "Image/Keyboard/Key6"},
    };
    for (const Case& c : cases) {
        game_testing::Game g;
        auto& k = g.Keyboard();
        // Held down at zero speed, the key keeps its travel through the passes.
        (c.black ? k.BlackKeyIsDown[c.index] : k.WhiteKeyIsDown[c.index]) = true;
        (c.black ? k.BlackKeyVelocity[c.index] : k.WhiteKeyVelocity[c.index]) = 0;
        (c.black ? k.BlackKeyPosition[c.index] : k.WhiteKeyPosition[c.index]) = c.travel;
        g.e.Step();
        const DrawCommand& cmd = KeyboardCommand(g.e.Draws(), 70 + (c.black ? 35 : 0) + c.index);
        SCOPED_TRACE(::testing::Message() << (c.black ? "black " : "white ") << c.index);
        ExpectRect(cmd.rect, c.rect, 0.001f);
        EXPECT_EQ(cmd.texCoords.x, c.texCoords.x);
        EXPECT_EQ(cmd.texCoords.y, c.texCoords.y);
        EXPECT_EQ(cmd.texCoords.width, c.texCoords.width);
        EXPECT_EQ(cmd.texCoords.height, c.texCoords.height);
        EXPECT_EQ(cmd.texture->path, c.picture);
        EXPECT_EQ(cmd.color, (engine::Color{1, 1, 1, 1}));
    }
}

TEST(KeyDrawing, AllAtRestShowsKey0StripsAndAGapBeforeEachC) {
    game_testing::Game g;
    const auto& dl = g.e.Draws();
    for (int i = 0; i < 60; ++i) EXPECT_EQ(KeyboardCommand(dl, 70 + i).texture->path, "Image/Keyboard/Key0");
    // Octave 1's white keys end at 968.5; octave 2's C begins at 970.
    const Rect b = KeyboardCommand(dl, 70 + 13).rect;
    EXPECT_FLOAT_EQ(b.x + b.width, 968.5f);
    EXPECT_EQ(KeyboardCommand(dl, 70 + 14).rect.x, 970);
}

TEST(KeyDrawing, PressedKeyIsSeenToGoDown) {
    // Through the pointer: the pressed key's strip comes from deeper pictures pass by
    // pass, its neighbours stay at Key0.
    game_testing::Game g;
    g.e.Down(300, 850);  // white 7 at 2.625 per pass
    g.e.Step();          // four passes: the repaint shows the bottom
    const auto& dl = g.e.Draws();
    EXPECT_EQ(KeyboardCommand(dl, 70 + 7).texture->path, "Image/Keyboard/Key6");
    EXPECT_EQ(KeyboardCommand(dl, 70 + 6).texture->path, "Image/Keyboard/Key0");
    EXPECT_EQ(KeyboardCommand(dl, 70 + 8).texture->path, "Image/Keyboard/Key0");
    g.e.Up(300, 850);
    g.e.Step();  // four rising passes: 2
    EXPECT_EQ(KeyboardCommand(g.e.Draws(), 70 + 7).texture->path, "Image/Keyboard/Key2");
}

TEST(KeyNames, LabelsFollowTheKeyboardAndLightUpWithTheStrike) {
    game_testing::Game g;
    struct Case {
        int white;
        float letterX, digitX, letterU, digitU;
    } cases[] = {
        {0, -496.43f, -478.43f, 0, 0.61f},
        {16, 1217.86f, 1235.86f, 0.158f, 0.73f},
        {19, 1539.29f, 1559.29f, 0.41f, 0.73f},  // A: the digit touches the wider letter
    };
    const auto& dl = g.e.Draws();
    for (const Case& c : cases) {
        const DrawCommand& letter = KeyboardCommand(dl, 2 * c.white);
        const DrawCommand& digit = KeyboardCommand(dl, 2 * c.white + 1);
        SCOPED_TRACE(c.white);
        ExpectRect(letter.rect, {c.letterX, 970, 20, 20}, 0.01f);
        ExpectRect(digit.rect, {c.digitX, 970, 20, 20}, 0.01f);
        EXPECT_FLOAT_EQ(letter.texCoords.x, c.letterU);
        EXPECT_FLOAT_EQ(digit.texCoords.x, c.digitU);
        EXPECT_EQ(letter.texCoords.y, -1);
        EXPECT_EQ(letter.color.a, 0.5f);
        EXPECT_EQ(digit.color.a, 0.5f);
    }
    // Glyphs keep their size at every zoom; at the smallest zoom a label starts 2.86
    // units inside its key, at the largest 94.29.
    for (float zoom : {0.53333336f, 2.6666667f}) {
        g.Keyboard().KeyZoomX = zoom;
        g.Keyboard().KeyPositionX = 0;
        g.e.Step();
        const DrawCommand& letter = KeyboardCommand(g.e.Draws(), 0);
        EXPECT_NEAR(letter.rect.x, zoom < 1 ? 2.86f : 94.29f, 0.01f);
        EXPECT_EQ(letter.rect.width, 20);
    }

    // A struck key's label is opaque from the pass of the strike until it rises.
    game_testing::Game h;
    Tonvale::TestAccess::Press(h.Keyboard(), 370, 600);  // white 8 at 3: strikes in the repaint
    h.e.Step();
    EXPECT_EQ(h.Sheet().SheetList.size(), 1u);
    EXPECT_EQ(KeyboardCommand(h.e.Draws(), 16).color.a, 1.0f);
    EXPECT_EQ(KeyboardCommand(h.e.Draws(), 17).color.a, 1.0f);
    EXPECT_EQ(KeyboardCommand(h.e.Draws(), 14).color.a, 0.5f);
    h.e.Step();
    EXPECT_EQ(KeyboardCommand(h.e.Draws(), 16).color.a, 1.0f);  // held at the bottom
    Tonvale::TestAccess::Released(h.Keyboard());
    h.e.Step();
    EXPECT_EQ(KeyboardCommand(h.e.Draws(), 16).color.a, 0.5f);
}

TEST(Staff, FifteenOnePixelLinesAt1920x1080) {
    game_testing::Game g(1920, 1080);
    auto lines = WithTexture(g.e.Draws(), "Image/SheetMusic/Line");
    ASSERT_EQ(lines.size(), 15u);  // an empty log draws only the staff
    const float ys[15] = {204, 191, 178, 165, 152, 230, 243, 256, 269, 282, 308, 321, 334, 347, 360};
    for (int i = 0; i < 15; ++i) {
        EXPECT_EQ(lines[i]->rect, (Rect{324, 1080.0f * ys[i] / 1000.0f, 1200, 1})) << i;
        EXPECT_EQ(lines[i]->color, (engine::Color{0.5f, 0.5f, 0.5f, 1}));
    }
    EXPECT_TRUE(WithTexture(g.e.Draws(), "Image/SheetMusic/Voice").empty());
}

TEST(Staff, TheNewest22NotesStandOnTheStaffTheNewestWhite) {
    for (int count : {1, 22, 23}) {
        game_testing::Game g;
        for (int i = 0; i < count; ++i) g.Sheet().PlayNoteWhite(i % 2 ? 20 : 19);
        g.Sheet().PlayNoteBlack(19);  // the newest, with a sharp
        g.e.Step();
        auto notes = WithTexture(g.e.Draws(), "Image/SheetMusic/Voice");
        auto sharps = WithTexture(g.e.Draws(), "Image/SheetMusic/Cross");
        const size_t shown = std::min(count + 1, 22);
        ASSERT_EQ(notes.size(), shown) << count;
        EXPECT_EQ(notes.front()->rect.x, 1060.0f - 40.0f * (float)(shown - 1));
        EXPECT_EQ(notes.back()->rect.x, 1060);
        EXPECT_EQ(notes.back()->color, (engine::Color{1, 1, 1, 1}));
        EXPECT_EQ(notes.front()->color, (engine::Color{0.75f, 0.75f, 0.75f, 1}));
        ASSERT_EQ(sharps.size(), 1u);
        // Position 3: the sign's top 49 units above its line.
        EXPECT_EQ(sharps[0]->rect, (Rect{1055, 226.5f, 30, 30}));
        EXPECT_EQ(sharps[0]->color, (engine::Color{1, 1, 1, 1}));
    }
}

TEST(Staff, LedgerLinesAndNoteHeights) {
    struct Case {
        int position;
        std::vector<float> ledgers;
        float top;
    } cases[] = {
        {0, {295}, 236},       {-14, {373, 386}, 327}, {-13, {373}, 320.5f}, {-12, {373}, 314},
        {12, {217}, 158},      {11, {}, 164.5f},       {13, {}, 151.5f},     {-11, {}, 307.5f},
        {18, {}, 119},         {-15, {373, 386}, 333.5f}, {-16, {373, 386, 399}, 340},
    };
    for (const Case& c : cases) {
        game_testing::Game g;
        g.Sheet().PlayNoteWhite(c.position + 16);
        g.e.Step();
        auto lines = WithTexture(g.e.Draws(), "Image/SheetMusic/Line");
        auto notes = WithTexture(g.e.Draws(), "Image/SheetMusic/Voice");
        SCOPED_TRACE(c.position);
        ASSERT_EQ(lines.size(), 15 + c.ledgers.size());
        for (size_t i = 0; i < c.ledgers.size(); ++i)
            EXPECT_EQ(lines[15 + i]->rect, (Rect{1063, c.ledgers[i], 30, 1}));
        ASSERT_EQ(notes.size(), 1u);
        EXPECT_EQ(notes[0]->rect, (Rect{1060, c.top, 45, 90}));
    }
}

TEST(Staff, ANoteLoggedInAPassShowsFromTheNextPass) {
    game_testing::Game g;
    Tonvale::TestAccess::Press(g.Keyboard(), 370, 600);  // strikes in this frame's repaint
    g.e.Step();
    ASSERT_EQ(g.Sheet().SheetList.size(), 1u);
    EXPECT_TRUE(WithTexture(g.e.Draws(), "Image/SheetMusic/Voice").empty());
    g.e.Step();
    EXPECT_EQ(WithTexture(g.e.Draws(), "Image/SheetMusic/Voice").size(), 1u);
}

TEST(Staff, UncalledHelpersDrawBarsAndClefs) {
    game_testing::Game g(1920, 1080);
    g.e.ctx.drawList.Clear();
    g.Sheet().DrawVerticalLines();
    g.Sheet().DrawViolin();
    g.Sheet().DrawBass();
    const auto& cmds = g.e.ctx.drawList.commands;
    ASSERT_EQ(cmds.size(), 17u);
    EXPECT_EQ(cmds[0].rect, (Rect{276, 1080.0f * 152 / 1000, 1, 1080.0f * 53 / 1000}));
    EXPECT_EQ(cmds[14].rect.x, 1920.0f * 630 / 1600);
    EXPECT_EQ(cmds[15].rect, Tonvale::USERINTERFACE::Coord({400, 150, 50, 100}));
    EXPECT_EQ(cmds[16].rect, Tonvale::USERINTERFACE::Coord({400, 270, 50, 100}));
}
