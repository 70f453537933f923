// The label font's CPU baking: a real font bakes exactly as stb_truetype's own baker
// does, and empty, truncated or foreign files (and files whose offsets point past their
// end) are refused with a reason instead of being read out of bounds.
#include <gtest/gtest.h>
#include <stb_truetype.h>

#include <filesystem>

#include "engine/render/label_font.h"
#include "engine/resources/resources.h"
#include "support/small_font.h"

using namespace engine;

namespace {

const char* kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

std::vector<uint8_t> RealFont() {
    std::vector<uint8_t> ttf;
    ReadFile(kFont, ttf);
    return ttf;
}

TEST(LabelFont, BakesARealFontAsTheReferenceBakerDoes) {
    std::vector<uint8_t> ttf = RealFont();
    if (ttf.empty()) GTEST_SKIP() << "no DejaVu Sans on this machine";
    LabelFontAtlas atlas;
    std::string error;
    ASSERT_TRUE(BakeLabelFont(ttf, atlas, &error)) << error;

    std::vector<uint8_t> reference((size_t)atlas.width * atlas.height);
    stbtt_bakedchar chars[LabelFontAtlas::kCharCount];
    ASSERT_GT(stbtt_BakeFontBitmap(ttf.data(), 0, atlas.bakedSize, reference.data(), atlas.width, atlas.height,
                                   LabelFontAtlas::kFirstChar, LabelFontAtlas::kCharCount, chars),
              0);
    EXPECT_TRUE(atlas.coverage == reference);
    for (int i = 0; i < LabelFontAtlas::kCharCount; ++i) {
        const LabelGlyph& g = atlas.glyphs[i];
        EXPECT_EQ(g.x0, chars[i].x0) << i;
        EXPECT_EQ(g.y0, chars[i].y0) << i;
        EXPECT_EQ(g.x1, chars[i].x1) << i;
        EXPECT_EQ(g.y1, chars[i].y1) << i;
        EXPECT_EQ(g.xoff, chars[i].xoff) << i;
        EXPECT_EQ(g.yoff, chars[i].yoff) << i;
        EXPECT_EQ(g.xadvance, chars[i].xadvance) << i;
    }
    EXPECT_GT(atlas.ascent, 30.0f);
    EXPECT_LT(atlas.ascent, 48.0f);
}

TEST(LabelFont, RefusesEmptyTruncatedAndForeignFiles) {
    std::vector<uint8_t> ttf = RealFont();
    if (ttf.empty()) GTEST_SKIP() << "no DejaVu Sans on this machine";
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases = {
        {"empty", {}},
        {"a PNG header", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'}},
        {"text", std::vector<uint8_t>(200, 'a')},
    };
    // Cut inside the header, the table directory, the first tables and the glyphs.
    for (size_t n : {1, 4, 11, 12, 20, 100, 300, 1000, 5000, 20000, 100000})
        cases.push_back({"truncated", {ttf.begin(), ttf.begin() + (long)n}});
    cases.push_back({"truncated", {ttf.begin(), ttf.begin() + ttf.size() / 2}});
    cases.push_back({"truncated", {ttf.begin(), ttf.end() - 1}});
    // Each table record in turn pointing past the end of the file.
    const uint32_t tables = (uint32_t)ttf[4] << 8 | ttf[5];
    for (uint32_t i = 0; i < tables; ++i) {
        std::vector<uint8_t> b = ttf;
        const size_t rec = 12 + 16 * i + 8;
        const uint32_t past = (uint32_t)b.size() - 4;
        for (int k = 0; k < 4; ++k) b[rec + k] = (uint8_t)(past >> (24 - 8 * k));
        cases.push_back({"a table past the end", b});
    }
    for (const Case& c : cases) {
        LabelFontAtlas atlas;
        std::string error;
        EXPECT_FALSE(BakeLabelFont(c.bytes, atlas, &error)) << c.name << " of " << c.bytes.size() << " bytes";
        EXPECT_FALSE(error.empty()) << c.name;
        EXPECT_TRUE(atlas.coverage.empty()) << c.name;
    }
    EXPECT_GT(tables, 7u);  // every table of the real font was moved once
}

TEST(LabelFont, LaysOutTextAlignedInItsRectangle) {
    // A hand-made atlas: every character 10 pixels wide, advance 12, at baked size 20.
    LabelFontAtlas atlas;
    atlas.width = 100, atlas.height = 50, atlas.bakedSize = 20, atlas.ascent = 15;
    for (LabelGlyph& g : atlas.glyphs) g = LabelGlyph{0, 0, 10, 20, 1, -15, 12};
    atlas.glyphs['i' - 32] = LabelGlyph{20, 5, 24, 25, 2, -14, 6};
    struct Case {
        TextAlign align;
        float firstX;
    };
    // "Hi" at font size 40 (scale 2): width (12 + 6) * 2 = 36 in a rectangle 100 wide at x 10.
    for (Case c : {Case{TextAlign::Left, 10 + 2}, Case{TextAlign::Center, 10 + 32 + 2}, Case{TextAlign::Right, 10 + 64 + 2}}) {
        std::vector<LabelQuad> quads;
        LayOutLabel(atlas, "H\x01i\xff", LabelStyle{40, {1, 1, 1, 1}, c.align}, Rect{10, 100, 100, 50},
                    [&](const LabelQuad& q) { quads.push_back(q); });
        ASSERT_EQ(quads.size(), 2u);  // characters outside the atlas are skipped
        EXPECT_FLOAT_EQ(quads[0].x0, c.firstX);
        EXPECT_FLOAT_EQ(quads[0].x1, c.firstX + 20);
        EXPECT_FLOAT_EQ(quads[0].y0, 100 + 30 - 30);  // baseline 100 + 15 * 2, box top 15 * 2 above it
        EXPECT_FLOAT_EQ(quads[0].y1, 100 + 40);
        EXPECT_FLOAT_EQ(quads[1].x0, c.firstX - 2 + 24 + 4);
        // The atlas goes up top row first: v0 at the glyph's bottom row.
        EXPECT_FLOAT_EQ(quads[1].u0, 0.2f);
        EXPECT_FLOAT_EQ(quads[1].v0, 0.5f);
        EXPECT_FLOAT_EQ(quads[1].u1, 0.24f);
        EXPECT_FLOAT_EQ(quads[1].v1, 0.1f);
    }
}

}  // namespace

// The shape reader moves a composite's parts and stores the points again in 16 bits,
// unchecked: a part placed or scaled beyond that range is refused, one within it bakes.
TEST(LabelFont, ACompositeThatPlacesAPartBeyond16BitsIsRefused) {
    using testing_support::CompositePart;
    struct Case {
        const char* name;
        CompositePart part;
        bool bakes;
    } cases[] = {
        {"700 units to the right", {}, true},
        {"at the far right of the range", {{1 | 2, 2, 32000, 0}}, true},  // the triangle ends at 32550
        {"past the range to the right", {{1 | 2, 2, 32300, 0}}, false},
        {"mirrored, past the range downwards", {{1 | 2 | 128, 2, 0, -32300, 0x4000, 0, 0, 0xC000}}, false},
        {"byte offsets", {{2, 2, 0x7F7F}}, true},
        {"scaled by 1.99 at 16000", {{1 | 2 | 8, 2, 16000, 0, 0x7F5C}}, false},
        {"scaled by 0.5", {{1 | 2 | 8, 2, 700, 0, 0x2000}}, true},
        {"a two by two matrix far out", {{1 | 2 | 128, 2, 30000, 0, 0x4000, 0x4000, 0, 0x4000}}, false},
    };
    for (const Case& c : cases) {
        LabelFontAtlas atlas;
        std::string error;
        EXPECT_EQ(BakeLabelFont(testing_support::SmallTrueTypeFont(false, 4, c.part), atlas, &error), c.bakes)
            << c.name << ": " << error;
    }
}
