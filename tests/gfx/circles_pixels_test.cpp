// The clear, line, circle, band and disc shaders on the real renderer: small frames
// drawn headless and read back, checking what only the shaders decide: where a shape
// lands in shape space, that circles stay round on any screen, and that edges are soft
// over a pixel or two on each side instead of stepping from colour to background.
#include <cstdlib>
#include <memory>

#include "gfx/shapes_support.h"
#include "support/gpu_suite.h"

using namespace engine;
using Ostra::GFX;

namespace {

constexpr int kSize = 200;

class CirclePixels : public testing_support::GpuSuite<kSize, kSize> {
protected:
    CirclePixels() : e(kSize, kSize, true) { GFX::ResetSlots(); }
    ~CirclePixels() override { GFX::ResetSlots(); }
    void SetUp() override {
        GpuSuite::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_FALSE(e.ctx.resources.Root().empty()) << "no asset root";
    }
    void Render() { RenderAndRead(e.ctx.drawList); }
    // Green of a pixel: 255 on white, 0 where red covers it fully.
    int G(int px, int py) const { return PixelAt(px, py)[1]; }
    void White() { GFX::ClearScreen({1, 1, 1, 1}); }

    // The soft pixels (neither colour nor background) from `from` outwards along a row,
    // checking that the green rises monotonically from the shape to the background.
    int SoftRamp(int from, int to, int row) const {
        int soft = 0;
        const int step = to > from ? 1 : -1;
        EXPECT_EQ(G(from, row), 0) << from;
        EXPECT_EQ(G(to, row), 255) << to;
        for (int x = from + step; x != to; x += step) {
            EXPECT_GE(G(x, row), G(x - step, row)) << x;
            soft += G(x, row) > 0 && G(x, row) < 255;
        }
        return soft;
    }

    testing_support::Engine e;
};

}  // namespace

const Color kRed{1, 0, 0, 1};

// A disc at (0, 0.5) of size 0.5 on a 200 x 200 target: centre pixel (100, 50), radius
// 50 pixels; full colour inside, background beyond, and a short soft rim between.
TEST_F(CirclePixels, DiscLandsInShapeSpaceWithASoftRim) {
    White();
    GFX::DrawCircleFill({0, 0.5f, 0}, kRed, 0.5f);
    Render();
    EXPECT_EQ(G(100, 50), 0);
    EXPECT_EQ(G(100, 2), 0);     // 48 pixels up
    EXPECT_EQ(G(147, 50), 0);    // 47 pixels right
    EXPECT_EQ(G(100, 104), 255);  // beyond the rim
    EXPECT_EQ(G(5, 5), 255);
    // Right of the centre the rim is at x = 150: a ramp of one to three pixels.
    const int soft = SoftRamp(146, 154, 50);
    EXPECT_GE(soft, 1);
    EXPECT_LE(soft, 3);
    EXPECT_GT(G(150, 50), 0);     // the fade lies across the rim, not inside it
    EXPECT_LT(G(150, 50), 255);
}

// On a target twice as wide as high a circle is still round: as many pixels across as up.
TEST_F(CirclePixels, CircleStaysRoundOnAWideTarget) {
    e.ctx.screenWidth = 400;
    renderer_->UseOffscreenScreen(400, 200);
    White();
    GFX::DrawCircleFill({0, 0, 0}, kRed, 0.5f);  // 50 pixels about (200, 100)
    Render();
    renderer_->UseOffscreenScreen(kSize, kSize);
    int across = 0, up = 0;
    for (int x = 0; x < 400; ++x) across += G(x, 100) == 0;
    for (int y = 0; y < 200; ++y) up += G(200, y) == 0;
    EXPECT_NEAR(across, 100, 2);
    EXPECT_NEAR(up, 100, 2);
    EXPECT_NEAR(across, up, 1);
}

// The band is a ring: background in its hole and beyond it, colour between its sizes,
// both of its edges soft.
TEST_F(CirclePixels, BandIsARingWithSoftEdgesOnBothSides) {
    White();
    GFX::DrawCircleBar({0, 0, 0}, kRed, 0.4f, 0.6f);  // 40 to 60 pixels from (100, 100)
    Render();
    EXPECT_EQ(G(100, 100), 255);
    EXPECT_EQ(G(150, 100), 0);
    EXPECT_EQ(G(100, 50), 0);
    EXPECT_EQ(G(100, 170), 255);
    const int outer = SoftRamp(155, 163, 100);
    const int inner = SoftRamp(145, 137, 100);
    EXPECT_GE(outer, 1);
    EXPECT_LE(outer, 3);
    EXPECT_GE(inner, 1);
    EXPECT_LE(inner, 3);
}

// The outline alone is a thin soft ring about its size, background on both sides.
TEST_F(CirclePixels, CircleOutlineIsAThinSoftRing) {
    White();
    GFX::DrawCircle({0, 0, 0}, kRed, 0.5f);
    Render();
    int coloured = 0, strongest = 255;
    for (int x = 100; x < 200; ++x) {
        coloured += G(x, 100) < 255;
        strongest = std::min(strongest, G(x, 100));
    }
    EXPECT_EQ(strongest, 0);  // the outline itself at full strength
    EXPECT_GE(coloured, 2);   // with fringes beside it
    EXPECT_LE(coloured, 4);
    EXPECT_EQ(G(146, 100), 255);
    EXPECT_EQ(G(154, 100), 255);
}

// A soft line covers a few rows about its place; with blur 0 every copy falls on the
// line, which is then one hard row.
TEST_F(CirclePixels, LineIsSoftAcrossItsWidthAndHardWithoutBlur) {
    struct Case {
        float blur;
        int minRows, maxRows, minSoft;
    };
    for (const Case k : {Case{1, 2, 4, 1}, Case{0, 1, 1, 0}, Case{3, 4, 10, 3}}) {
        SCOPED_TRACE(k.blur);
        e.ctx.drawList.Clear();
        White();
        GFX::DrawLine({-0.5f, 0.105f, 0}, {0.5f, 0.105f, 0}, kRed, k.blur);  // between rows 89 and 90
        Render();
        int rows = 0, soft = 0, strongest = 255;
        for (int y = 70; y < 110; ++y) {
            rows += G(100, y) < 255;
            soft += G(100, y) > 0 && G(100, y) < 255;
            strongest = std::min(strongest, G(100, y));
        }
        EXPECT_EQ(strongest, 0);
        EXPECT_GE(rows, k.minRows);
        EXPECT_LE(rows, k.maxRows);
        EXPECT_GE(soft, k.minSoft);
        EXPECT_EQ(G(40, 89), 255);  // the line ends at x = -0.5, column 50
    }
}

// A ring faded to nothing changes no pixel, whatever lies below it.
TEST_F(CirclePixels, FullyTransparentShapesChangeNoPixel) {
    White();
    GFX::DrawCircleFill({0, 0, 0}, {0, 0, 1, 1}, 0.3f);
    Render();
    const std::vector<uint8_t> before = pixels;
    e.ctx.drawList.Clear();
    White();
    GFX::DrawCircleFill({0, 0, 0}, {0, 0, 1, 1}, 0.3f);
    GFX::DrawCircleBar({0, 0, 0}, {1, 0, 0, 0}, 0.2f, 0.5f);
    GFX::DrawLine({-1, 0, 0}, {1, 0, 0}, {1, 0, 0, 0}, 1);
    Render();
    EXPECT_EQ(pixels, before);
}

// The clear writes its colour as it is, alpha too, over whatever was drawn before.
TEST_F(CirclePixels, ClearGivesEveryPixelTheColourUnblended) {
    GFX::DrawCircleFill({0, 0, 0}, kRed, 0.5f);
    GFX::ClearScreen({0.2f, 0.4f, 0.6f, 0.5f});
    Render();
    for (int at : {0, 100 * kSize + 100, kSize * kSize - 1}) {
        const uint8_t* p = &pixels[(size_t)at * 4];
        EXPECT_NEAR(p[0], 51, 1);
        EXPECT_NEAR(p[1], 102, 1);
        EXPECT_NEAR(p[2], 153, 1);
        EXPECT_NEAR(p[3], 128, 1);
    }
}
