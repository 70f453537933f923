// Rectangles: the outline meshes, the parameters of the two outlines, the filled
// rectangle under its one outline, and the filled rounded rectangle's bands and fans.
#include <cmath>

#include "gfx/shapes_support.h"

using namespace engine;
using Ostra::GFX;
using shapes_test::ShapeEngine;

namespace {

// All four components differ, so swapped channels or a lost alpha show up in the colour
// comparisons.
const Color kBlue{0.1f, 0.2f, 0.9f, 0.75f};

// The signed area of the polygon p0..p(n-1) in the x-y plane.
float Area(const std::vector<Vec3>& p) {
    // Shoelace sum, kept in double so that the small differences of products are not lost. The
    // unit square (0,0), (1,0), (1,1), (0,1) adds 0 + 1 + 1 + 0 and gives area 1; the opposite
    // winding gives -1, which is why callers take the absolute value.
    double a = 0;
    for (size_t i = 0; i < p.size(); ++i) {
        const Vec3& u = p[i];
        // The modulo pairs the last point with the first, which closes the polygon.
        const Vec3& v = p[(i + 1) % p.size()];
        a += (double)u.x * v.y - (double)v.x * u.y;
    }
    return (float)(a / 2);
}

}  // namespace

TEST(Rectangle, OutlineParametersInOrderThenOneDrawOfTheMesh) {
    // The screen size decides the derived parameters below: Aspect is height over width, 1080 /
    // 1920 = 0.5625.
    ShapeEngine e(1920, 1080);
    GFX::DrawRectangle({-0.5f, -0.25f, 1.0f, 0.5f}, kBlue);
    EXPECT_EQ(e.ParamOrder(GFX::RectangleMaterial),
              (std::vector<std::string>{"X", "Y", "Width", "Height", "Color", "AliasDistance", "Aspect"}));
    ASSERT_EQ(e.ctx.drawList.commands.size(), 1u);
    const DrawCommand& c = e.ctx.drawList.commands[0];
    EXPECT_EQ(c.type, CommandType::MeshDraw);
    EXPECT_EQ(c.shader, e.ShaderAt("Gfx/Shader/RectangleShader"));
    EXPECT_EQ(c.mesh, GFX::RectangleMesh.get());
    EXPECT_EQ(e.Float(c, "X"), -0.5f);
    EXPECT_EQ(e.Float(c, "Y"), -0.25f);
    EXPECT_EQ(e.Float(c, "Width"), 1.0f);
    EXPECT_EQ(e.Float(c, "Height"), 0.5f);
    EXPECT_EQ(e.ctx.drawList.ParamOf(c, "Color")->AsColor(), kBlue);
    // The expected literal is itself rounded, so this needs an absolute tolerance, unlike the
    // rectangle's own values, which must arrive bit for bit.
    EXPECT_NEAR(e.Float(c, "AliasDistance"), 0.0027778f, 1e-7f);
    EXPECT_FLOAT_EQ(e.Float(c, "Aspect"), 0.5625f);
}

TEST(Rectangle, MeshIsThirtyTwoClosedSquaresWithTheFringeInZ) {
    ShapeEngine e;
    GFX::DrawRectangle({0, 0, 1, 1}, kBlue);
    const Mesh& m = *GFX::RectangleMesh;
    ASSERT_EQ(m.positions.size(), 128u);
    // Each of the 32 squares has 4 vertices shared by 4 edges of 2 indices: 128 vertices, 256
    // indices.
    ASSERT_EQ(m.indices.size(), 256u);
    EXPECT_TRUE(m.normalVectors.empty());
    EXPECT_TRUE(m.texCoords.empty());
    EXPECT_EQ(m.assembly, Assembly::Lines);
    const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int k = 0; k < 16; ++k)
        for (int side = 0; side < 2; ++side) {
            // Squares alternate between the positive and the negative offset: k = 3 with side 1
            // starts at vertex 28 and has z = -0.1875. For k = 0 both squares have z = 0.
            const int base = 8 * k + 4 * side;
            const float z = (side == 0 ? 1 : -1) * k / 16.0f;
            for (int i = 0; i < 4; ++i) {
                EXPECT_EQ(m.positions[base + i].x, corners[i][0]);
                EXPECT_EQ(m.positions[base + i].y, corners[i][1]);
                EXPECT_EQ(m.positions[base + i].z, z);
                EXPECT_EQ(m.indices[2 * (base + i)], base + i);
                // The last edge of a square returns to its first corner, so the modulo stays
                // within the four vertices of that square.
                EXPECT_EQ(m.indices[2 * (base + i) + 1], base + (i + 1) % 4);
            }
        }
}

TEST(RectangleArc, WidthAndHeightAreTheDistancesBetweenCornerCentres) {
    struct Case {
        Rect rect;
        float arc, width, height;
    };
    // Both sizes lose one arc at each end: 1 - 2 * 0.1 = 0.8 and 0.5 - 2 * 0.1 = 0.3. A negative
    // width is neither clamped nor flipped: -0.4 - 0.2 = -0.6.
    const Case cases[] = {
        {{0, 0, 1, 0.5f}, 0.1f, 0.8f, 0.3f},
        {{0, 0, 1, 0.5f}, 0.0f, 1.0f, 0.5f},  // arc 0: the plain rectangle
        {{-1, 0.2f, -0.4f, 0.6f}, 0.1f, -0.6f, 0.4f},  // passed on as it comes
    };
    for (const Case& k : cases) {
        ShapeEngine e;
        GFX::DrawRectangleArc(k.rect, kBlue, k.arc);
        EXPECT_EQ(e.ParamOrder(GFX::RectangleArcMaterial),
                  (std::vector<std::string>{"X", "Y", "Width", "Height", "Arc", "Color", "AliasDistance",
                                            "Aspect"}));
        ASSERT_EQ(e.ctx.drawList.commands.size(), 1u);
        const DrawCommand& c = e.ctx.drawList.commands[0];
        EXPECT_EQ(c.mesh, GFX::RectangleArcMesh.get());
        EXPECT_EQ(c.shader, e.ShaderAt("Gfx/Shader/RectangleArcShader"));
        // The position stays the corner of the whole rectangle; it is not moved inwards by the
        // arc, although the width and height are reduced by it.
        EXPECT_EQ(e.Float(c, "X"), k.rect.x);
        EXPECT_EQ(e.Float(c, "Y"), k.rect.y);
        EXPECT_FLOAT_EQ(e.Float(c, "Width"), k.width);
        EXPECT_FLOAT_EQ(e.Float(c, "Height"), k.height);
        EXPECT_EQ(e.Float(c, "Arc"), k.arc);
    }
}

TEST(RectangleArc, EveryLoopHasFiveStraightSegmentsBetweenTheCorners) {
    ShapeEngine e;
    GFX::DrawRectangleArc({0, 0, 1, 1}, kBlue, 0.1f);
    const Mesh& m = *GFX::RectangleArcMesh;
    ASSERT_EQ(m.positions.size(), 33u * 255 * 2);
    ASSERT_EQ(m.texCoords.size(), m.positions.size());
    ASSERT_EQ(m.normalVectors.size(), m.positions.size());
    ASSERT_EQ(m.indices.size(), m.positions.size());
    EXPECT_EQ(m.assembly, Assembly::Lines);

    for (int loop = 0; loop < 33; ++loop) {
        // Collects the segments whose two ends select different corners. Such a segment is
        // stretched into a side of the rectangle, while one with equal selectors stays part of a
        // rounded corner.
        std::vector<int> straight;
        for (int s = 0; s < 255; ++s) {
            const int v = (loop * 255 + s) * 2;
            ASSERT_EQ(m.indices[v], v);
            ASSERT_EQ(m.indices[v + 1], v + 1);
            if (m.texCoords[v].x != m.texCoords[v + 1].x || m.texCoords[v].y != m.texCoords[v + 1].y) straight.push_back(s);
        }
        // A selector is 1 where the coordinate is above 0, so it changes where the circle crosses
        // an axis. Segment 63 runs from about 88.9 to 90.4 degrees and y changes sign; 127 and 191
        // cross at the bottom and the left. The top is crossed twice: segment 0 leaves x = 0 for
        // the right, and segment 254 goes from negative x to the tiny positive sine of the full
        // turn. Both join the two top corners.
        EXPECT_EQ(straight, (std::vector<int>{0, 63, 127, 191, 254})) << "loop " << loop;
    }
    // The two vertices at the top of the circle: angle 0 has the selector (0, 1), the
    // full turn (whose single-precision sine is just above 0) has (1, 1).
    EXPECT_EQ(m.texCoords[0].x, 0.0f);
    EXPECT_EQ(m.texCoords[0].y, 1.0f);
    // Vertex 509 is the end of segment 254, the last vertex of the centre loop.
    EXPECT_EQ(m.texCoords[509].x, 1.0f);
    EXPECT_EQ(m.texCoords[509].y, 1.0f);
    // The side at the largest x joins the top-right corner to the bottom-right one.
    EXPECT_EQ(m.texCoords[126].x, 1.0f);
    EXPECT_EQ(m.texCoords[126].y, 1.0f);
    EXPECT_EQ(m.texCoords[127].x, 1.0f);
    EXPECT_EQ(m.texCoords[127].y, 0.0f);

    // Normals: zero on the centre loop; the outward direction with the fringe offset
    // in z on the fringe loops.
    const int loops[3] = {0, 1 + 5, 17 + 5};
    const float fringe[3] = {0, 5 / 16.0f, -5 / 16.0f};
    for (int i = 0; i < 3; ++i)
        for (int s = 0; s < 255; s += 17) {
            // The + 1 picks the end vertex of the segment, so the samples are circle points 1, 18,
            // 35 and so on up to 239, none of them on an axis, where the selector would hang on
            // rounding.
            const int v = (loops[i] * 255 + s) * 2 + 1;
            const Vec3 n = m.normalVectors[v];
            const Vec3 p = m.positions[v];
            EXPECT_EQ(n.x, i == 0 ? 0.0f : p.x);
            EXPECT_EQ(n.y, i == 0 ? 0.0f : p.y);
            EXPECT_EQ(n.z, fringe[i]);
            EXPECT_EQ(m.texCoords[v].x, p.x > 0 ? 1.0f : 0.0f);
            EXPECT_EQ(m.texCoords[v].y, p.y > 0 ? 1.0f : 0.0f);
            EXPECT_EQ(p.z, 0.0f);
        }
}

TEST(RectangleFill, DrawsItsQuadThenExactlyOneOutline) {
    ShapeEngine e;
    const Rect r{-0.4f, -0.3f, 0.8f, 0.5f};
    GFX::DrawRectangleFill(r, kBlue);
    EXPECT_EQ(e.ParamOrder(GFX::Material), (std::vector<std::string>{"Aspect"}));

    const DrawList& dl = e.ctx.drawList;
    // The fill must come first and the outline second, and a count of 2 rules out a second
    // outline, which would blend the translucent colour over the edge again.
    ASSERT_EQ(dl.commands.size(), 2u);
    const DrawCommand& fill = dl.commands[0];
    EXPECT_EQ(fill.type, CommandType::Immediate);
    EXPECT_EQ(fill.assembly, Assembly::Quads);
    EXPECT_EQ(fill.shader, e.ShaderAt("Gfx/Shader/GfxShader"));
    ASSERT_EQ(fill.count, 4);
    // The far corners are written as the same single-precision sums of position and size, so they
    // can be compared exactly.
    const float expected[4][2] = {{-0.4f, -0.3f}, {-0.4f + 0.8f, -0.3f}, {-0.4f + 0.8f, -0.3f + 0.5f}, {-0.4f, -0.3f + 0.5f}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(e.VertexOf(fill, i).position.x, expected[i][0]);
        EXPECT_EQ(e.VertexOf(fill, i).position.y, expected[i][1]);
        EXPECT_EQ(e.VertexOf(fill, i).position.z, 0.0f);
        EXPECT_EQ(e.VertexOf(fill, i).color, kBlue);
    }

    const DrawCommand& outline = dl.commands[1];
    EXPECT_EQ(outline.mesh, GFX::RectangleMesh.get());
    EXPECT_EQ(e.Float(outline, "X"), r.x);
    EXPECT_EQ(e.Float(outline, "Y"), r.y);
    EXPECT_EQ(e.Float(outline, "Width"), r.width);
    EXPECT_EQ(e.Float(outline, "Height"), r.height);
    EXPECT_EQ(dl.ParamOf(outline, "Color")->AsColor(), kBlue);
}

TEST(RectangleArcFill, BandsAndFansCoverTheRoundedRectangleOnce) {
    struct Case {
        Rect rect;
        float arc;
    };
    const Case cases[] = {{{-0.5f, -0.25f, 1.0f, 0.5f}, 0.1f}, {{0.2f, 0.1f, 0.3f, 0.6f}, 0.0f}};
    for (const Case& k : cases) {
        ShapeEngine e;
        GFX::DrawRectangleArcFill(k.rect, kBlue, k.arc);
        EXPECT_EQ(e.ParamOrder(GFX::Material), (std::vector<std::string>{"Aspect"}));  // no outline
        const DrawList& dl = e.ctx.drawList;
        ASSERT_EQ(dl.commands.size(), 2u);
        const DrawCommand& bands = dl.commands[0];
        const DrawCommand& fans = dl.commands[1];
        EXPECT_EQ(bands.assembly, Assembly::Quads);
        EXPECT_EQ(fans.assembly, Assembly::Triangles);
        // Three bands of 4 vertices, and four corner fans of 16 triangles with 3 vertices each.
        ASSERT_EQ(bands.count, 12);
        ASSERT_EQ(fans.count, 192);

        const float x = k.rect.x, y = k.rect.y, w = k.rect.width, h = k.rect.height, a = k.arc;
        // The pieces, all inside the rectangle, add up to the rounded rectangle's area only
        // if none of them overlaps another.
        double total = 0;
        for (int q = 0; q < 3; ++q) {
            std::vector<Vec3> p;
            for (int i = 0; i < 4; ++i) {
                p.push_back(e.VertexOf(bands, 4 * q + i).position);
                EXPECT_GE(p.back().x, x);
                EXPECT_LE(p.back().x, x + w);
                EXPECT_GE(p.back().y, y);
                EXPECT_LE(p.back().y, y + h);
            }
            // The absolute value makes the sum independent of the winding of each quad.
            total += std::fabs(Area(p));
        }
        double fanArea = 0;
        // Corner centres lie one arc inside each side, in the order of the fans: x changes
        // fastest, then y.
        const float centres[4][2] = {{x + a, y + a}, {x + w - a, y + a}, {x + a, y + h - a}, {x + w - a, y + h - a}};
        for (int f = 0; f < 4; ++f) {
            for (int t = 0; t < 16; ++t) {
                // Each fan takes 48 vertices, and each triangle starts with the corner's centre: f
                // = 1, t = 2 starts at vertex 54.
                const int v = f * 48 + t * 3;
                const Vec3 c = e.VertexOf(fans, v).position;
                EXPECT_EQ(c.x, centres[f][0]);
                EXPECT_EQ(c.y, centres[f][1]);
                for (int j = 1; j < 3; ++j) {
                    const Vec3 p = e.VertexOf(fans, v + j).position;
                    EXPECT_NEAR(std::hypot(p.x - c.x, p.y - c.y), a, 1e-6f);
                    // Every rim point lies inside the rectangle.
                    EXPECT_GE(p.x, x - 1e-6f);
                    EXPECT_LE(p.x, x + w + 1e-6f);
                    EXPECT_GE(p.y, y - 1e-6f);
                    EXPECT_LE(p.y, y + h + 1e-6f);
                }
                const float tri = std::fabs(Area({c, e.VertexOf(fans, v + 1).position, e.VertexOf(fans, v + 2).position}));
                fanArea += tri;
            }
            // The fan runs from the side parallel to x (t = 0) to the side parallel to y.
            const Vec3 first = e.VertexOf(fans, f * 48 + 1).position;
            // Vertex 1 of a fan is its first rim point and vertex 47, the last of triangle 15, its
            // final one.
            const Vec3 last = e.VertexOf(fans, f * 48 + 47).position;
            EXPECT_EQ(first.x, centres[f][0]);
            EXPECT_NEAR(std::fabs(first.y - centres[f][1]), a, 1e-6f);
            EXPECT_NEAR(std::fabs(last.x - centres[f][0]), a, 1e-6f);
            EXPECT_NEAR(last.y, centres[f][1], 1e-6f);
        }
        // The area of one fan: 16 triangles with two sides of length a and an angle of pi / 32
        // between them. For a = 0.1 this is about 0.007841, slightly less than the true quarter
        // disc of 0.007854, so the exact disc area would not do here.
        const double sliver = 16 * 0.5 * a * a * std::sin(3.14159265358979 / 32);
        EXPECT_NEAR(fanArea, 4 * sliver, 1e-6);
        // The whole rectangle loses its four corner squares and gets the four fans back. The first
        // case gives 0.5 - 0.04 + 0.03137 = 0.49137; with arc 0 only w * h = 0.18 is left.
        EXPECT_NEAR(total + fanArea, w * h - 4 * a * a + 4 * sliver, 1e-5);
        for (int i = 0; i < 192; ++i) EXPECT_EQ(e.VertexOf(fans, i).color, kBlue);
        if (a == 0) {
            // Two bands of no height beside the full middle band.
            EXPECT_EQ(e.VertexOf(bands, 4).position.y, e.VertexOf(bands, 7).position.y);
            EXPECT_EQ(e.VertexOf(bands, 8).position.y, e.VertexOf(bands, 11).position.y);
        }
    }
}

// "RotationMatrix" is only ever set by the slice fill. The rectangle fills leave it as it
// is and tell the fill shader, through the vertex normal, not to apply it.
TEST(RectangleFill, StaysUnrotatedAfterASliceFillLeftAMatrix) {
    ShapeEngine e;
    // A mirror in x differs from the identity, so a matrix that had been reset would be noticed
    // below.
    const Mat4 turn = Mat4::Scale(-1, 1, 1);
    GFX::DrawCircleSliceFill({0.2f, 0.3f, 0}, kBlue, 0, 0.5f, 0.1f, 0.2f, turn);
    // Empties only the log of parameters set so far; the draw list keeps its commands. What the
    // log holds afterwards comes from the two rectangle calls alone.
    e.draws.params.clear();
    GFX::DrawRectangleFill({0, 0, 0.5f, 0.5f}, kBlue);
    GFX::DrawRectangleArcFill({0, 0, 0.5f, 0.5f}, kBlue, 0.1f);
    for (const auto& p : e.draws.params) EXPECT_NE(engine::ParamName(p.value.id), "RotationMatrix");

    const DrawList& dl = e.ctx.drawList;
    int fills = 0;
    // Starts after command 0, which belongs to the slice fill and may carry other normals.
    // Commands that draw a mesh, such as the outlines, are skipped as well.
    for (size_t i = 1; i < dl.commands.size(); ++i) {
        const DrawCommand& c = dl.commands[i];
        if (c.type != CommandType::Immediate) continue;
        ++fills;
        EXPECT_EQ(dl.ParamOf(c, "RotationMatrix")->AsMatrix(), turn);  // still there
        for (int v = 0; v < c.count; ++v) EXPECT_EQ(e.VertexOf(c, v).normal.z, 0.0f);
    }
    // One quad from DrawRectangleFill, plus the bands and the fans of DrawRectangleArcFill. The
    // count also proves that the checks in the loop really ran.
    EXPECT_EQ(fills, 3);
}
