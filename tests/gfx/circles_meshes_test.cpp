// The meshes of the line, the circle outline, the band and the disc: counts, the layout
// of the fringe copies, closed loops and the vertices the shaders rely on.
#include <cmath>

#include "gfx/shapes_support.h"
#include "support/expect.h"

using namespace engine;
using Ostra::GFX;
using shapes_test::ShapeEngine;
using testing_support::ExpectNear;

namespace {

constexpr float kTwoPi = 6.2831855f;

// Point n of 255 equal steps round the unit circle, clockwise from the top: n = 0 gives (0, 1, 0),
// n = 64 about (1, -0.006, 0). n = 255 is the full turn and meets n = 0 only up to rounding, since
// kTwoPi as a float is slightly more than two pi.
Vec3 Rim(int n) {
    const float theta = (float)n * kTwoPi / 255.0f;
    return {std::sin(theta), std::cos(theta), 0};
}

}  // namespace

TEST(CircleMeshes, LineMeshHoldsThirtyTwoCopiesWithTheFringeOffsetInY) {
    ShapeEngine e;
    GFX::DrawLine({0, 0, 0}, {1, 0, 0}, {}, 1);
    const Mesh& m = *GFX::LineMesh;
    ASSERT_EQ(m.positions.size(), 64u);
    EXPECT_TRUE(m.normalVectors.empty());
    EXPECT_TRUE(m.texCoords.empty());
    EXPECT_EQ(m.assembly, Assembly::Lines);
    ASSERT_EQ(m.indices.size(), 64u);
    for (int i = 0; i < 64; ++i) EXPECT_EQ(m.indices[i], i);
    // Each k covers two copies, one at +k/16 and one at -k/16: k = 3 owns vertices 12 to 15, at y
    // = 0.1875 and -0.1875. At k = 0 both copies lie on the line itself.
    for (int k = 0; k < 16; ++k) {
        const float f = (float)k / 16;
        ExpectNear(m.positions[4 * k], {0, f, 0});
        ExpectNear(m.positions[4 * k + 1], {1, f, 0});
        ExpectNear(m.positions[4 * k + 2], {0, -f, 0});
        ExpectNear(m.positions[4 * k + 3], {1, -f, 0});
    }
}

TEST(CircleMeshes, CircleMeshIsThirtyThreeClosedLoopsOfUnitCircles) {
    ShapeEngine e;
    GFX::DrawCircle({}, {}, 1);
    const Mesh& m = *GFX::CircleMesh;
    // 33 loops of 255 segments with 2 vertices each make 16830. A wrong count ends the test before
    // the loops below index the arrays.
    ASSERT_EQ(m.positions.size(), 16830u);
    ASSERT_EQ(m.normalVectors.size(), 16830u);
    ASSERT_EQ(m.texCoords.size(), 16830u);
    ASSERT_EQ(m.indices.size(), 16830u);
    EXPECT_EQ(m.assembly, Assembly::Lines);
    for (int i = 0; i < 16830; ++i) ASSERT_EQ(m.indices[i], i);  // one line per segment, own vertices

    int zeroOffsetLoops = 0;
    for (int loop = 0; loop < 33; ++loop) {
        const int base = loop * 510;
        // Loop 0 is the centre, loops 1 to 16 carry 0 to 15/16 and loops 17 to 32 carry 0 to
        // -15/16: loop 20 wants -3/16. Loop 17 yields -0.0f, which compares equal to 0.
        float want = 0;
        if (loop >= 1 && loop <= 16) want = (float)(loop - 1) / 16;
        if (loop >= 17) want = -(float)(loop - 17) / 16;
        if (m.texCoords[base].x == 0) ++zeroOffsetLoops;
        for (int s = 0; s < 255; ++s) {
            for (int end = 0; end < 2; ++end) {
                const int v = base + 2 * s + end;
                ExpectNear(m.positions[v], Rim(s + end));
                // On a unit circle about the origin the outward direction is the position itself.
                ExpectNear(m.normalVectors[v], loop == 0 ? Vec3{} : m.positions[v]);
                ASSERT_EQ(m.texCoords[v].x, want) << "loop " << loop;
                ASSERT_EQ(m.texCoords[v].y, 0.0f);
            }
            // Consecutive segments meet.
            if (s > 0) ExpectNear(m.positions[base + 2 * s], m.positions[base + 2 * s - 1]);
        }
        // Segment 254 ends at a full turn, where segment 0 starts.
        ExpectNear(m.positions[base + 509], m.positions[base], 1e-6f);
    }
    EXPECT_EQ(zeroOffsetLoops, 3);  // the centre loop and the two copies at offset 0
}

TEST(CircleMeshes, BandMeshPairsInnerAndOuterEdgeInTwoHundredFiftyFiveQuads) {
    ShapeEngine e;
    GFX::DrawCircleBar({}, {}, 0.1f, 0.2f);
    const Mesh& m = *GFX::CircleBarMesh;
    ASSERT_EQ(m.positions.size(), 512u);
    ASSERT_EQ(m.texCoords.size(), 512u);
    EXPECT_TRUE(m.normalVectors.empty());
    EXPECT_EQ(m.assembly, Assembly::Quads);
    for (int n = 0; n < 256; ++n) {
        // Both vertices of a pair sit on the same rim point, so only texCoords.x tells them apart;
        // the sizes 0.1 and 0.2 of the draw call do not appear in the mesh.
        ExpectNear(m.positions[2 * n], Rim(n));
        ExpectNear(m.positions[2 * n + 1], Rim(n));
        EXPECT_EQ(m.texCoords[2 * n].x, 0.0f);
        EXPECT_EQ(m.texCoords[2 * n + 1].x, 1.0f);
    }
    ASSERT_EQ(m.indices.size(), 1020u);
    for (int s = 0; s < 255; ++s) {
        // The indices walk round each quad without crossing: s = 1 uses 2, 3, 5, 4. The last quad,
        // s = 254, uses 508, 509, 511, 510, so the ring closes through a repeated pair and not
        // through a wrap to 0 and 1.
        EXPECT_EQ(m.indices[4 * s], 2 * s);
        EXPECT_EQ(m.indices[4 * s + 1], 2 * s + 1);
        EXPECT_EQ(m.indices[4 * s + 2], 2 * s + 3);
        EXPECT_EQ(m.indices[4 * s + 3], 2 * s + 2);
    }
    ExpectNear(m.positions[510], m.positions[0], 1e-6f);  // the last quad closes the ring
}

TEST(CircleMeshes, DiscMeshIsAFanFromTheCentreOverTheWholeRim) {
    ShapeEngine e;
    GFX::DrawCircleFill({}, {}, 0.5f);
    const Mesh& m = *GFX::CircleFillMesh;
    ASSERT_EQ(m.positions.size(), 257u);
    EXPECT_TRUE(m.normalVectors.empty());
    EXPECT_TRUE(m.texCoords.empty());
    EXPECT_EQ(m.assembly, Assembly::Triangles);
    ExpectNear(m.positions[0], {0, 0, 0});
    for (int n = 0; n < 256; ++n) ExpectNear(m.positions[n + 1], Rim(n));
    ExpectNear(m.positions[1], {0, 1, 0});
    ExpectNear(m.positions[256], m.positions[1], 1e-6f);
    ASSERT_EQ(m.indices.size(), 765u);
    // Triangle i joins the centre to rim vertices i and i + 1. The last one ends at vertex 256, a
    // second copy of the first rim point, so no index wraps back to 1.
    for (int i = 1; i <= 255; ++i) {
        EXPECT_EQ(m.indices[3 * (i - 1)], 0);
        EXPECT_EQ(m.indices[3 * (i - 1) + 1], i);
        EXPECT_EQ(m.indices[3 * (i - 1) + 2], i + 1);
    }
    // No mesh of the renderer carries vertex colours: the colour is the shader's.
    for (const MeshHandle* mesh : {&GFX::CircleFillMesh, &GFX::CircleMesh}) EXPECT_TRUE((*mesh)->vertexColors.empty());
}
