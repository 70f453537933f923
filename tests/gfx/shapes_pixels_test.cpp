// The slice, rotator, rectangle, fill and mask shaders on the real renderer: small frames
// drawn headless and read back, checking what only the shaders decide: the slice arc cut
// at its bounds, the rotator's dashes and gaps, soft rectangle edges over a fill that
// lines up with them, rectangle fills unturned by a matrix a slice fill left behind, and
// the masked texture the right way up.
#include <cstdlib>
#include <memory>

#include "gfx/shapes_support.h"
#include "support/gpu_suite.h"
#include "ui/ui.h"

using namespace engine;
using Ostra::GFX;

namespace {

constexpr int kSize = 200;  // a square target: shape space spans -1..1 both ways

class ShapePixels : public testing_support::GpuSuite<kSize, kSize> {
protected:
    ShapePixels() : e(kSize, kSize, true) {
        GFX::ResetSlots();
        Zuvor::UI::ResetSlots();
    }
    ~ShapePixels() override {
        GFX::ResetSlots();
        Zuvor::UI::ResetSlots();
    }

    void SetUp() override {
        GpuSuite::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_FALSE(e.ctx.resources.Root().empty()) << "no asset root";
    }

    // Renders what has been drawn so far (over opaque black) and reads it back.
    void Render() { RenderAndRead(e.ctx.drawList); }
    // The pixel under a shape-space point, as (r, g, b, a).
    const uint8_t* At(float x, float y) const {
        int px = (int)((x + 1) * 0.5f * kSize), py = (int)((1 - y) * 0.5f * kSize);
        if (px >= kSize) px = kSize - 1;
        if (py >= kSize) py = kSize - 1;
        return PixelAt(px, py);
    }

    testing_support::Engine e;
};

const Color kWhite{1, 1, 1, 1};

}  // namespace

TEST_F(ShapePixels, SliceArcsStopAtTheSliceBounds) {
    // A quarter from straight up to the right; its arcs alone (the edges are lines).
    GFX::DrawCircleSlice({0, 0, 0}, kWhite, 0.0f, 0.25f, 0.5f, 0.8f);
    Render();
    const float r = 0.8f;
    auto on = [&](float turn) { return At(std::sin(turn * 6.2831855f) * r, std::cos(turn * 6.2831855f) * r)[0]; };
    EXPECT_GT(on(0.125f), 200);  // the middle of the slice
    EXPECT_GT(on(0.02f), 200);
    EXPECT_GT(on(0.23f), 200);
    EXPECT_EQ(on(0.3f), 0);  // beyond the end bound
    EXPECT_EQ(on(0.5f), 0);
    EXPECT_EQ(on(0.95f), 0);  // before the start bound
}

TEST_F(ShapePixels, SliceBoundsAcrossTheTopWrapAround) {
    GFX::DrawCircleSlice({0, 0, 0}, kWhite, -0.1f, 0.1f, 0.5f, 0.8f);
    Render();
    const float r = 0.8f;
    auto on = [&](float turn) { return At(std::sin(turn * 6.2831855f) * r, std::cos(turn * 6.2831855f) * r)[0]; };
    EXPECT_GT(on(0.05f), 200);
    EXPECT_GT(on(0.95f), 200);
    EXPECT_EQ(on(0.25f), 0);
    EXPECT_EQ(on(0.75f), 0);
}

TEST_F(ShapePixels, RotatorDrawsDashesWithGapsBetweenThem) {
    GFX::DrawRotator({0, 0, 0}, kWhite, 0.6f, 0.9f);
    Render();
    // Dash k spans turns 2k/150 to (2k+1)/150; the gaps lie in between.
    int dashes = 0, gaps = 0;
    for (int k = 0; k < 75; k += 5) {
        const float dash = (2 * k + 0.5f) / 150 * 6.2831855f, gap = (2 * k + 1.5f) / 150 * 6.2831855f;
        dashes += At(std::sin(dash) * 0.75f, std::cos(dash) * 0.75f)[0] > 200;
        gaps += At(std::sin(gap) * 0.75f, std::cos(gap) * 0.75f)[0] < 60;
    }
    EXPECT_EQ(dashes, 15);
    EXPECT_EQ(gaps, 15);
    EXPECT_EQ(At(0, 0.3f)[0], 0);   // inside the ring
    EXPECT_EQ(At(0, 0.98f)[0], 0);  // outside it
}

// Across the left edge of a filled rectangle: black, a short soft ramp, then the full
// colour; the outline's soft edge sits on the fill's edge, not beside it.
TEST_F(ShapePixels, FilledRectangleHasASoftEdgeOnItsOwnBorder) {
    // Left edge at shape x = -0.5, that is between pixel columns 49 and 50.
    GFX::DrawRectangleFill({-0.5f, -0.5f, 1.0f, 1.0f}, kWhite);
    Render();
    const int row = kSize / 2;
    EXPECT_EQ(PixelAt(45, row)[0], 0);
    EXPECT_EQ(PixelAt(55, row)[0], 255);
    int soft = 0;
    for (int x = 46; x <= 54; ++x) {
        const int v = PixelAt(x, row)[0];
        if (x > 46) {
            EXPECT_GE(v, PixelAt(x - 1, row)[0]) << x;  // rises monotonically
        }
        soft += v > 0 && v < 255;
    }
    EXPECT_GE(soft, 1);
    EXPECT_LE(soft, 4);
    EXPECT_GT(PixelAt(49, row)[0], 0);  // the fade reaches outside the fill's edge
}

TEST_F(ShapePixels, RectangleFillsStayUnturnedAfterATurnedSliceFill) {
    Mat4 quarter;  // a quarter turn about the slice's centre
    quarter.at(0, 0) = 0;
    quarter.at(0, 1) = 1;
    quarter.at(1, 0) = -1;
    quarter.at(1, 1) = 0;
    // The turned slice: from up to right, turned a quarter, it lies to the lower right.
    GFX::DrawCircleSliceFill({0, 0, 0}, {0, 1, 0, 1}, 0.0f, 0.25f, 0.0f, 0.9f, quarter);
    GFX::DrawRectangleFill({-0.8f, 0.3f, 1.4f, 0.4f}, {1, 0, 0, 1});
    GFX::DrawRectangleArcFill({-0.8f, -0.2f, 0.5f, 0.4f}, {0, 0, 1, 1}, 0.1f);
    Render();
    EXPECT_GT(At(0.5f, -0.15f)[1], 200);  // the slice, turned to the lower right
    EXPECT_EQ(At(0.5f, 0.15f)[1], 0);     // and gone from the upper right
    EXPECT_GT(At(-0.7f, 0.35f)[0], 200);  // the red rectangle, unturned
    EXPECT_GT(At(0.5f, 0.65f)[0], 200);
    EXPECT_EQ(At(0.5f, 0.25f)[0], 0);
    EXPECT_GT(At(-0.55f, 0.0f)[2], 200);  // the blue rounded one, unturned
    EXPECT_GT(At(-0.75f, 0.0f)[2], 200);
    EXPECT_EQ(At(-0.55f, 0.3f)[2], 0);
    EXPECT_EQ(At(-0.79f, 0.19f)[2], 0);  // its corner is round
}

TEST_F(ShapePixels, MaskedTextureIsUprightAndCutByTheMask) {
    // Source: red top half, blue bottom half (rows are stored bottom first). Mask: opaque
    // white on the right half, transparent on the left.
    TextureHandle source = Resources::CreateTexture(2, 2), mask = Resources::CreateTexture(2, 2);
    source->linearFilter = mask->linearFilter = false;
    const uint8_t blue[4] = {0, 0, 255, 255}, red[4] = {255, 0, 0, 255};
    for (int x = 0; x < 2; ++x) {
        std::copy(blue, blue + 4, &source->rgba[(0 * 2 + x) * 4]);
        std::copy(red, red + 4, &source->rgba[(1 * 2 + x) * 4]);
        mask->rgba[(0 * 2 + 0) * 4 + 3] = 0;
        mask->rgba[(1 * 2 + 0) * 4 + 3] = 0;
    }
    Zuvor::UI::DrawTextureWithMask({0, 0, 1400, 1000}, source, mask);
    Render();
    EXPECT_EQ(PixelAt(150, 40)[0], 255);  // top right: red
    EXPECT_EQ(PixelAt(150, 40)[2], 0);
    EXPECT_EQ(PixelAt(150, 160)[2], 255);  // bottom right: blue
    EXPECT_EQ(PixelAt(150, 160)[0], 0);
    EXPECT_EQ(PixelAt(50, 40)[0], 0);  // left half masked away
    EXPECT_EQ(PixelAt(50, 160)[2], 0);
}
