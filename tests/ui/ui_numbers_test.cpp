// Digit-strip numbers: which digit lands in which cell for each form, the strips they
// load on first use and share, the tint, and negative numbers (a blank sign cell in
// front of the magnitude).
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "support/fixture.h"
#include "support/warnings.h"
#include "ui/ui.h"

using namespace engine;
using Zuvor::UI;

namespace {

const char* const kStrips[] = {"UI/Texture/BigNumbersTexture", "UI/Texture/NumbersTexture",
                               "UI/Texture/NumbersTextureBlack", "UI/Texture/NumbersTextureRed"};

struct NumbersEngine : testing_support::Engine {
    NumbersEngine() : Engine(2800, 2000, false) {
        UI::ResetSlots();
        for (const char* path : kStrips) {
            strips.push_back(Resources::CreateTexture(10, 1));
            ctx.resources.Provide(path, strips.back());
        }
    }
    ~NumbersEngine() { UI::ResetSlots(); }

    struct Cell {
        int cell, digit;
        bool operator==(const Cell&) const = default;
    };
    // Reads the draws back as (cell, digit), checking each draw's geometry on the way.
    std::vector<Cell> Cells(Rect area, const Texture* strip) {
        std::vector<Cell> out;
        for (const DrawCommand& c : ctx.drawList.commands) {
            EXPECT_EQ(c.type, CommandType::GuiTexture);
            EXPECT_EQ(c.texture, strip);
            // The intro screen is 1400 x 1000 units; this screen is twice that in pixels.
            const float cell = (c.rect.x / 2 - area.x) / area.width;
            EXPECT_EQ(c.rect.y, area.y * 2);
            EXPECT_EQ(c.rect.width, area.width * 2);
            EXPECT_EQ(c.rect.height, area.height * 2);
            EXPECT_EQ(c.texCoords.y, 0.0f);
            EXPECT_EQ(c.texCoords.width, 0.1f);
            EXPECT_EQ(c.texCoords.height, 1.0f);
            const int digit = (int)std::lround(c.texCoords.x * 10);
            EXPECT_EQ(c.texCoords.x, (float)digit * 0.1f);
            out.push_back({(int)std::lround(cell), digit});
        }
        return out;
    }
    std::vector<TextureHandle> strips;
};

using Cells = std::vector<NumbersEngine::Cell>;
const Rect kArea{100, 50, 40, 60};

}  // namespace

TEST(Numbers, DigitsLandInCellsOneToCount) {
    struct Case {
        int number;
        Cells cells;
    };
    const Case cases[] = {
        {0, {{1, 0}}},
        {305, {{3, 5}, {2, 0}, {1, 3}}},
        {9, {{1, 9}}},
        {10, {{2, 0}, {1, 1}}},
        {INT_MAX, {{10, 7}, {9, 4}, {8, 6}, {7, 3}, {6, 8}, {5, 4}, {4, 7}, {3, 4}, {2, 1}, {1, 2}}},
        // Negative: the magnitude behind an empty sign cell (cell 1).
        {-305, {{4, 5}, {3, 0}, {2, 3}}},
        {-1, {{2, 1}}},
        {INT_MIN, {{11, 8}, {10, 4}, {9, 6}, {8, 3}, {7, 8}, {6, 4}, {5, 7}, {4, 4}, {3, 1}, {2, 2}}},
    };
    for (const Case& k : cases) {
        NumbersEngine e;
        UI::DrawNumber(k.number, kArea);
        EXPECT_EQ(e.Cells(kArea, e.strips[1].get()), k.cells) << k.number;
    }
}

TEST(Numbers, PaddedFormRightAlignsInCellsZeroToCountLessOne) {
    struct Case {
        int number, digitCount;
        Cells cells;
    };
    const Case cases[] = {
        {7, 3, {{0, 0}, {1, 0}, {2, 7}}},
        {12345, 3, {{2, 5}, {1, 4}, {0, 3}, {-1, 2}, {-2, 1}}},
        {305, 3, {{2, 5}, {1, 0}, {0, 3}}},
        {0, 1, {{0, 0}}},
        {42, 0, {{-1, 2}, {-2, 4}}},
        // Negative: cell 0 is the blank sign cell, the zeros pad the rest.
        {-7, 3, {{1, 0}, {2, 7}}},
        {-7, 2, {{1, 7}}},
        {-123, 2, {{1, 3}, {0, 2}, {-1, 1}}},
        {INT_MIN, 12, {{1, 0}, {11, 8}, {10, 4}, {9, 6}, {8, 3}, {7, 8}, {6, 4}, {5, 7}, {4, 4}, {3, 1}, {2, 2}}},
    };
    for (const Case& k : cases) {
        NumbersEngine e;
        UI::DrawNumber(k.number, k.digitCount, kArea);
        EXPECT_EQ(e.Cells(kArea, e.strips[1].get()), k.cells) << k.number << " in " << k.digitCount;
    }
}

TEST(Numbers, EachFormDrawsWithItsOwnStripLoadedOnFirstUse) {
    struct Case {
        const char* name;
        std::function<void(int)> draw;
        int strip;
    };
    const Case cases[] = {
        {"big", [](int n) { UI::DrawBigNumber(n, kArea); }, 0},
        {"normal", [](int n) { UI::DrawNumber(n, kArea); }, 1},
        {"padded", [](int n) { UI::DrawNumber(n, 4, kArea); }, 1},
        {"black", [](int n) { UI::DrawNumberBlack(n, kArea); }, 2},
        {"red", [](int n) { UI::DrawNumberRed(n, kArea); }, 3},
    };
    for (const Case& k : cases) {
        NumbersEngine e;
        k.draw(305);
        ASSERT_FALSE(e.ctx.drawList.commands.empty()) << k.name;
        for (const DrawCommand& c : e.ctx.drawList.commands) EXPECT_EQ(c.texture, e.strips[k.strip].get()) << k.name;

        // Once loaded, the strip is kept: a later call draws with it even when the store
        // would now give another texture for the path.
        e.ctx.resources.Provide(kStrips[k.strip], Resources::CreateTexture(10, 1));
        e.ctx.drawList.Clear();
        k.draw(8);
        for (const DrawCommand& c : e.ctx.drawList.commands) EXPECT_EQ(c.texture, e.strips[k.strip].get()) << k.name;
    }
}

TEST(Numbers, BothNormalFormsShareOneStripAndKeepTheTint) {
    NumbersEngine e;
    const Color tint{0.5f, 0.25f, 1, 0.75f};
    e.ctx.gui.color = tint;
    UI::DrawNumber(1, 2, kArea);
    e.ctx.resources.Provide("UI/Texture/NumbersTexture", Resources::CreateTexture(10, 1));
    UI::DrawNumber(2, kArea);
    ASSERT_EQ(e.ctx.drawList.commands.size(), 3u);
    for (const DrawCommand& c : e.ctx.drawList.commands) {
        EXPECT_EQ(c.texture, e.strips[1].get());
        EXPECT_EQ(c.color, tint);
    }
    EXPECT_EQ(e.ctx.gui.color, tint);
}

TEST(Numbers, MissingStripDrawsNothing) {
    testing_support::Engine e(1400, 1000, false);
    testing_support::Warnings warnings;
    UI::ResetSlots();
    UI::DrawNumberRed(12, kArea);
    EXPECT_TRUE(e.ctx.drawList.commands.empty());
    EXPECT_EQ(warnings.messages.size(), 1u);
    UI::ResetSlots();
}
