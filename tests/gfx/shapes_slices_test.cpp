// Circle slices and rotators: the slice outline's arcs and straight edges, the slice
// fill's quads, the rotator's layers, the parameters each sets and their meshes.
#include <cmath>

#include "gfx/shapes_support.h"

using namespace engine;
using Ostra::GFX;
using shapes_test::ShapeEngine;

namespace {

// The mesh test compares positions with exact equality, so the expected angles have to be worked
// out in single precision from this float; a double constant could differ in the last bit.
constexpr float kTwoPi = 6.2831855f;
// The half alpha lets a colour comparison also notice an alpha that was dropped or forced to 1.
const Color kRed{1, 0, 0, 0.5f};

// Compares x and y and leaves z unchecked. A tolerance of 0 turns it into an exact comparison,
// which the fill test uses for its first edge.
void ExpectNear(Vec3 got, float x, float y, float tolerance = 1e-6f) {
    EXPECT_NEAR(got.x, x, tolerance);
    EXPECT_NEAR(got.y, y, tolerance);
}

}  // namespace

// Uses unequal sides, so that a swapped width and height would show in both AliasDistance and
// Aspect.
TEST(CircleSlice, ArcsSetTheirParametersInOrderAndShareOneMesh) {
    ShapeEngine e(1920, 1080);
    GFX::DrawCircleSlice({0.1f, 0.2f, 0.3f}, kRed, 0.1f, 0.4f, 0.25f, 0.5f);

    // One arc's seven parameters in the order of setting. The slice draws two arcs, so the
    // recorder must hold this sequence twice over, with nothing in between on the same material.
    const std::vector<std::string> arc = {"Size",     "SliceStart",    "SliceEnd", "Color",
                                          "Position", "AliasDistance", "Aspect"};
    EXPECT_EQ(e.ParamOrder(GFX::CircleSliceMaterial), shapes_test::Repeat(arc, 2));

    // Filtering by shader leaves out the two straight edges, which the same call draws with the
    // line shader.
    auto arcs = e.DrawsWith("Gfx/Shader/CircleSliceShader");
    ASSERT_EQ(arcs.size(), 2u);
    // The arc at the inner radius comes first and the one at the outer radius second; both keep
    // the same bounds, colour and position.
    const float sizes[2] = {0.25f, 0.5f};
    for (int i = 0; i < 2; ++i) {
        const DrawCommand& c = *arcs[i];
        EXPECT_EQ(c.type, CommandType::MeshDraw);
        EXPECT_EQ(c.mesh, GFX::CircleSliceMesh.get());
        EXPECT_EQ(e.Float(c, "Size"), sizes[i]);
        EXPECT_EQ(e.Float(c, "SliceStart"), 0.1f);
        EXPECT_EQ(e.Float(c, "SliceEnd"), 0.4f);
        EXPECT_EQ(e.ctx.drawList.ParamOf(c, "Color")->AsColor(), kRed);
        Vec4 p = e.Vector(c, "Position");
        EXPECT_EQ(p.x, 0.1f);
        EXPECT_EQ(p.y, 0.2f);
        EXPECT_EQ(p.z, 0.3f);
        EXPECT_EQ(p.w, 0.0f);
        // The distance is 3 over the smaller side of the screen, here the height: 3 / 1080 is
        // about 0.00278. Aspect is height over width, 0.5625.
        EXPECT_FLOAT_EQ(e.Float(c, "AliasDistance"), 3.0f / 1080.0f);
        EXPECT_FLOAT_EQ(e.Float(c, "Aspect"), 1080.0f / 1920.0f);
        // The slice is placed through its Position parameter alone, so the model matrix has to
        // stay the identity or the offset would be applied on top of another transform.
        EXPECT_EQ(e.ctx.drawList.ModelOf(c), Mat4::Identity());
    }
}

// The straight edges run from the inner radius to the outer one along each bound,
// starting from the slice's own centre.
TEST(CircleSlice, StraightEdgesRunAlongTheBoundsFromTheCentre) {
    // The directions are unit vectors for each bound. A bound is a fraction of a turn, clockwise
    // from straight up, so its direction is (sin, cos) of the angle: 0.25 gives (1, 0), 0.5 gives
    // (0, -1) and 0.75 gives (-1, 0).
    struct Case {
        Vec3 position;
        float sliceStart, sliceEnd;
        float startDir[2], endDir[2];
    };
    const Case cases[] = {
        {{0, 0, 0}, 0.0f, 0.25f, {0, 1}, {1, 0}},        // up, then to the right
        {{0.5f, 0.2f, 0}, 0.0f, 0.25f, {0, 1}, {1, 0}},  // the same, off centre
        {{-0.3f, 0.1f, 0}, 0.5f, 0.75f, {0, -1}, {-1, 0}},
    };
    for (const Case& k : cases) {
        // A new engine for each case starts with an empty draw list; with a shared one the lines
        // would add up and the count of 2 would fail from the second case on.
        ShapeEngine e;
        GFX::DrawCircleSlice(k.position, kRed, k.sliceStart, k.sliceEnd, 0.2f, 0.6f);
        auto lines = e.DrawsWith("Gfx/Shader/LineShader");
        ASSERT_EQ(lines.size(), 2u);
        // The edge at the start bound is drawn before the one at the end bound, so the index of
        // the line also picks its direction.
        const float* dirs[2] = {k.startDir, k.endDir};
        for (int i = 0; i < 2; ++i) {
            const DrawCommand& c = *lines[i];
            EXPECT_EQ(c.mesh, GFX::LineMesh.get());
            Vec4 from = e.Vector(c, "PositionStart"), to = e.Vector(c, "PositionEnd");
            // In the off-centre case the start edge runs from (0.5, 0.4) to (0.5, 0.8) and the end
            // edge from (0.7, 0.2) to (1.1, 0.2).
            EXPECT_NEAR(from.x, k.position.x + dirs[i][0] * 0.2f, 1e-6f);
            EXPECT_NEAR(from.y, k.position.y + dirs[i][1] * 0.2f, 1e-6f);
            EXPECT_NEAR(to.x, k.position.x + dirs[i][0] * 0.6f, 1e-6f);
            EXPECT_NEAR(to.y, k.position.y + dirs[i][1] * 0.6f, 1e-6f);
            EXPECT_EQ(e.ctx.drawList.ParamOf(c, "Color")->AsColor(), kRed);
            EXPECT_FLOAT_EQ(e.Float(c, "AliasDistance"), 3.0f / 1000.0f);  // blur 1
        }
    }
}

TEST(CircleSlice, MeshIsTheCircleOutlineWithEachSegmentsTurnInV) {
    ShapeEngine e;
    GFX::DrawCircleSlice({}, kRed, 0, 1, 0.1f, 0.2f);
    const Mesh& m = *GFX::CircleSliceMesh;
    // 33 loops of 255 segments with two vertices each make 16830 vertices. Neighbouring segments
    // don't share vertices, because V is constant along a segment and a shared vertex would need
    // two values.
    ASSERT_EQ(m.positions.size(), 33u * 255 * 2);
    ASSERT_EQ(m.normalVectors.size(), m.positions.size());
    ASSERT_EQ(m.texCoords.size(), m.positions.size());
    ASSERT_EQ(m.indices.size(), m.positions.size());
    EXPECT_EQ(m.assembly, Assembly::Lines);
    for (size_t i = 0; i < m.indices.size(); ++i) ASSERT_EQ(m.indices[i], (int)i);

    for (int loop = 0; loop < 33; ++loop) {
        // Loop 0 is the plain outline. Loops 1 to 16 step U from 0 to 15/16, and loops 17 to 32
        // step it from 0 to -15/16, so both sides start at 0 and neither reaches 1 or -1.
        const float fringe = loop == 0 ? 0.0f : loop <= 16 ? (loop - 1) / 16.0f : -(loop - 17) / 16.0f;
        for (int s = 0; s < 255; ++s) {
            for (int end = 0; end < 2; ++end) {
                const int v = (loop * 255 + s) * 2 + end;
                // The end of the last segment is taken at 255 steps and not wrapped to 0, so its
                // sine is that of the rounded full turn, which is not exactly 0. The order of the
                // operations matters for the exact comparisons below.
                const float theta = (float)(s + end) * kTwoPi / 255.0f;
                ASSERT_EQ(m.positions[v].x, std::sin(theta)) << v;
                ASSERT_EQ(m.positions[v].y, std::cos(theta)) << v;
                ASSERT_EQ(m.positions[v].z, 0.0f);
                ASSERT_EQ(m.texCoords[v].x, fringe) << v;
                // Both ends of a segment carry the turn at its start, so V goes from 0 to 254/255
                // and does not reach 1.
                ASSERT_FLOAT_EQ(m.texCoords[v].y, s / 255.0f) << v;
                const Vec3 n = m.normalVectors[v];
                // The plain outline has a zero normal. In the other loops the normal equals the
                // position, which on the unit circle is the outward direction.
                if (loop == 0) {
                    ASSERT_EQ(n.x, 0.0f);
                    ASSERT_EQ(n.y, 0.0f);
                } else {
                    ASSERT_EQ(n.x, m.positions[v].x);
                    ASSERT_EQ(n.y, m.positions[v].y);
                }
                ASSERT_EQ(n.z, 0.0f);
            }
        }
    }
}

TEST(CircleSliceFill, SixtyFourQuadsCoverTheSliceUpToItsLastEdge) {
    ShapeEngine e;
    GFX::DrawCircleSliceFill({0, 0, 0}, kRed, 0.0f, 0.25f, 0.5f, 1.0f);
    // The colour is missing from the parameters because the fill carries it in its vertices.
    EXPECT_EQ(e.ParamOrder(GFX::Material), (std::vector<std::string>{"Aspect", "RotationMatrix"}));

    ASSERT_EQ(e.ctx.drawList.commands.size(), 1u);
    const DrawCommand& c = e.ctx.drawList.commands[0];
    EXPECT_EQ(c.type, CommandType::Immediate);
    EXPECT_EQ(c.assembly, Assembly::Quads);
    EXPECT_EQ(c.shader, e.ShaderAt("Gfx/Shader/GfxShader"));
    // The projection is looked up for the command, so it still gives the 0 to 1 range after the
    // call has put the current projection back.
    EXPECT_EQ(e.ctx.drawList.ProjectionOf(c), Mat4::Ortho(0, 1, 0, 1, -1, 100));
    EXPECT_EQ(e.ctx.graphics.Projection(), Mat4::Identity());  // restored
    ASSERT_EQ(c.count, 256);

    // The first edge points straight up, the last one exactly to the right (pi / 2).
    ExpectNear(e.VertexOf(c, 0).position, 0, 0.5f, 0);
    ExpectNear(e.VertexOf(c, 3).position, 0, 1.0f, 0);
    // Multiplied in single precision from left to right, since the last edge is compared bit for
    // bit; the next line pins the result.
    const float last = 0.25f * 2 * 3.1415927f;
    EXPECT_EQ(last, 1.5707964f);
    // Vertex 253 is 4 * 63 + 1, the inner corner on the far edge of the last quad, and 254 is the
    // outer corner on the same edge.
    EXPECT_EQ(e.VertexOf(c, 253).position.x, std::sin(last) * 0.5f);
    EXPECT_EQ(e.VertexOf(c, 253).position.y, std::cos(last) * 0.5f);
    EXPECT_EQ(e.VertexOf(c, 254).position.x, std::sin(last) * 1.0f);
    ExpectNear(e.VertexOf(c, 254).position, 1, 0);

    // Neighbouring quads share their edge, every vertex has the call's colour and the
    // inner and outer corners lie on their radii.
    for (int q = 0; q < 64; ++q) {
        // The corners go round each quad: inner near, inner far, outer far, outer near. Near is
        // the edge towards the slice's start.
        const Vec3 a = e.VertexOf(c, 4 * q).position, b = e.VertexOf(c, 4 * q + 1).position;
        const Vec3 cc = e.VertexOf(c, 4 * q + 2).position, d = e.VertexOf(c, 4 * q + 3).position;
        EXPECT_NEAR(std::hypot(a.x, a.y), 0.5f, 1e-6f);
        EXPECT_NEAR(std::hypot(b.x, b.y), 0.5f, 1e-6f);
        EXPECT_NEAR(std::hypot(cc.x, cc.y), 1.0f, 1e-6f);
        EXPECT_NEAR(std::hypot(d.x, d.y), 1.0f, 1e-6f);
        // With x passed first, atan2 gives the angle clockwise from up. Each quad spans a 64th of
        // the quarter turn, about 0.0245 radians.
        EXPECT_NEAR(std::atan2(a.x, a.y), q * (last / 64), 1e-6f);
        EXPECT_NEAR(std::atan2(b.x, b.y), (q + 1) * (last / 64), 1e-6f);
        if (q > 0) {
            // 4q - 3 is the inner far corner of the quad before, and 4q - 2 its outer far corner.
            // The comparison is exact because a difference in the last bit could open a crack
            // between the quads.
            EXPECT_EQ(a.x, e.VertexOf(c, 4 * q - 3).position.x);
            EXPECT_EQ(d.y, e.VertexOf(c, 4 * q - 2).position.y);
        }
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(e.VertexOf(c, 4 * q + i).color, kRed);
            EXPECT_EQ(e.VertexOf(c, 4 * q + i).position.z, 0.0f);
        }
    }
}

TEST(CircleSliceFill, ReversedEqualAndPieSlices) {
    // The angles are in radians and belong to the first and last edge of the fill, in drawing
    // order; the bounds are fractions of a turn, so 0.1 becomes about 0.628.
    struct Case {
        float sliceStart, sliceEnd, sizeStart;
        float firstAngle, lastAngle;
    };
    const float q = 1.5707964f;
    const Case cases[] = {
        {0.25f, 0.0f, 0.5f, q, 0.0f},  // reversed: from the start back to the end
        {0.1f, 0.1f, 0.5f, 0.62831855f, 0.62831855f},  // equal bounds: no area
        {0.0f, 0.25f, 0.0f, 0.0f, q},                  // pie piece
    };
    for (const Case& k : cases) {
        ShapeEngine e;
        const Vec3 centre{0.3f, -0.2f, 0.7f};
        GFX::DrawCircleSliceFill(centre, kRed, k.sliceStart, k.sliceEnd, k.sizeStart, 1.0f);
        const DrawCommand& c = e.ctx.drawList.commands.at(0);
        ASSERT_EQ(c.count, 256);
        // Vertex 3 is the outer corner on the first edge and 254 the one on the last. The outer
        // radius is 1, so the offset from the centre is just (sin, cos).
        const Vec3 first = e.VertexOf(c, 3).position, last = e.VertexOf(c, 254).position;
        EXPECT_NEAR(first.x, centre.x + std::sin(k.firstAngle), 1e-6f);
        EXPECT_NEAR(first.y, centre.y + std::cos(k.firstAngle), 1e-6f);
        EXPECT_NEAR(last.x, centre.x + std::sin(k.lastAngle), 1e-6f);
        EXPECT_NEAR(last.y, centre.y + std::cos(k.lastAngle), 1e-6f);
        for (int i = 0; i < 256; ++i) {
            const Vec3 p = e.VertexOf(c, i).position;
            EXPECT_EQ(p.z, 0.0f);  // the centre's z plays no part
            // The first two vertices of each quad are the inner corners. With an inner radius of 0
            // they must fall exactly on the centre, which turns the quads into triangles.
            const bool inner = i % 4 < 2;
            if (inner && k.sizeStart == 0) {
                EXPECT_EQ(p.x, centre.x);
                EXPECT_EQ(p.y, centre.y);
            }
        }
        if (k.sliceStart == k.sliceEnd) {
            // With equal bounds the near and far inner corners of each quad coincide, so all 64
            // quads are still emitted but have no width.
            for (int i = 0; i < 256; i += 4) EXPECT_EQ(e.VertexOf(c, i).position.x, e.VertexOf(c, i + 1).position.x);
        }
    }
}

// The matrix stays behind on the shared material; the vertices say whether it applies to
// them, and about which pivot, for the fill shader (rectangle fills send "no").
TEST(CircleSliceFill, VerticesAskForTheMatrixAboutTheSliceCentre) {
    ShapeEngine e;
    // Mirroring both x and y is a half turn about z, easy to tell from the identity.
    const Mat4 turn = Mat4::Scale(-1, -1, 1);
    GFX::DrawCircleSliceFill({0.25f, 0.5f, 0}, kRed, 0, 0.5f, 0.1f, 0.2f, turn);
    const DrawCommand& c = e.ctx.drawList.commands.at(0);
    EXPECT_EQ(e.ctx.drawList.ParamOf(c, "RotationMatrix")->AsMatrix(), turn);
    for (int i = 0; i < c.count; ++i) {
        // The normal doesn't hold a direction here: x and y are the pivot, the slice's centre, and
        // a z of 1 asks for the matrix.
        const Vec3 n = e.VertexOf(c, i).normal;
        EXPECT_EQ(n.x, 0.25f);
        EXPECT_EQ(n.y, 0.5f);
        EXPECT_EQ(n.z, 1.0f);
    }
    EXPECT_EQ(GFX::Material->Find("RotationMatrix")->AsMatrix(), turn);

    // Without a matrix the identity goes in.
    GFX::DrawCircleSliceFill({0.25f, 0.5f, 0}, kRed, 0, 0.5f, 0.1f, 0.2f);
    // The second call has to overwrite the matrix left by the first, or a fill drawn without one
    // would be turned by its predecessor's.
    EXPECT_EQ(GFX::Material->Find("RotationMatrix")->AsMatrix(), Mat4::Identity());
}

TEST(Rotator, ParametersInOrderThenOneDrawOfTheMesh) {
    // On this upright screen the smaller side is the width, so AliasDistance is 3 / 1000, while
    // Aspect, height over width, rises to 2.
    ShapeEngine e(1000, 2000);
    // Flattening x is no rotation; the matrix just has to differ from the identity so that the two
    // draws can be told apart.
    const Mat4 spin = Mat4::Scale(0, 1, 1);
    GFX::DrawRotator({0.1f, -0.1f, 0}, kRed, 0.3f, 0.4f, spin);
    GFX::DrawRotator({0.1f, -0.1f, 0}, kRed, 0.3f, 0.4f);
    const std::vector<std::string> order = {"SizeStart", "SizeEnd", "Color",  "Position",
                                            "AliasDistance", "Aspect", "Matrix"};
    EXPECT_EQ(e.ParamOrder(GFX::RotatorMaterial), shapes_test::Repeat(order, 2));

    auto draws = e.DrawsWith("Gfx/Shader/RotatorShader");
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(e.ctx.drawList.commands.size(), 2u);
    EXPECT_EQ(draws[0]->mesh, GFX::RotatorMesh.get());
    EXPECT_EQ(e.Float(*draws[0], "SizeStart"), 0.3f);
    EXPECT_EQ(e.Float(*draws[0], "SizeEnd"), 0.4f);
    EXPECT_EQ(e.Float(*draws[0], "Aspect"), 2.0f);
    EXPECT_FLOAT_EQ(e.Float(*draws[0], "AliasDistance"), 0.003f);
    // Both draws use one material, yet each command must keep the matrix it was drawn with, even
    // after the second call has set the identity.
    EXPECT_EQ(e.ctx.drawList.ParamOf(*draws[0], "Matrix")->AsMatrix(), spin);
    EXPECT_EQ(e.ctx.drawList.ParamOf(*draws[1], "Matrix")->AsMatrix(), Mat4::Identity());
}

TEST(Rotator, MeshLayersWidenTheSeventyFiveDashes) {
    ShapeEngine e;
    GFX::DrawRotator({}, kRed, 0.3f, 0.4f);
    const Mesh& m = *GFX::RotatorMesh;
    // 16 layers of 75 dashes with four vertices each: 300 vertices a layer, 4800 in all. The 1200
    // quads need four indices apiece.
    ASSERT_EQ(m.positions.size(), 16u * 300);
    ASSERT_EQ(m.texCoords.size(), m.positions.size());
    EXPECT_TRUE(m.normalVectors.empty());
    EXPECT_EQ(m.assembly, Assembly::Quads);
    ASSERT_EQ(m.indices.size(), 1200u * 4);

    // Quad k of layer a joins the pairs 2k and 2k + 1 of that layer.
    for (int a = 0; a < 16; ++a)
        for (int k = 0; k < 75; ++k) {
            const int* q = &m.indices[(a * 75 + k) * 4];
            const int b = a * 300 + 4 * k;
            // The vertices are stored as pairs, one pair at each end of a dash. The last two
            // indices are swapped so that the quad goes round its outline; taken in storage order
            // it would cross itself.
            ASSERT_EQ(q[0], b);
            ASSERT_EQ(q[1], b + 1);
            ASSERT_EQ(q[2], b + 3);
            ASSERT_EQ(q[3], b + 2);
        }

    // Dashes and gaps are equally long, 75 of each, so a dash is 1/150 of a turn, about 0.0419
    // radians. Dash 74 therefore ends at 149/150 of the turn, which atan2 reports as minus one
    // dash.
    const float dash = 6.2831855f / 150;
    // The angles and U values of the first dash in one layer. Layer 15 reaches 0.015 radians past
    // each end and 0.009375 past each side in U.
    struct Case {
        int layer;
        float from, to, u0, u1;
    };
    const Case cases[] = {
        {0, 0.0f, dash, 0.0f, 1.0f},
        {15, -0.015f, dash + 0.015f, -0.009375f, 1.009375f},
    };
    for (const Case& k : cases) {
        const int b = k.layer * 300;
        // Vertices 0 and 1 lie at the start of the dash and 2 and 3 at its end, while U alternates
        // within each pair.
        const float angles[4] = {k.from, k.from, k.to, k.to};
        const float us[4] = {k.u0, k.u1, k.u0, k.u1};
        for (int i = 0; i < 4; ++i) {
            // The angle ignores a vertex's distance from the centre, so this loop checks where the
            // dash lies on the turn but not its radius.
            EXPECT_NEAR(std::atan2(m.positions[b + i].x, m.positions[b + i].y), angles[i], 1e-6f);
            EXPECT_NEAR(m.texCoords[b + i].x, us[i], 1e-7f);
            EXPECT_EQ(m.texCoords[b + i].y, k.layer / 16.0f);
        }
    }
    // Layer 0 is exact: the dash starts straight up.
    EXPECT_EQ(m.positions[0].x, 0.0f);
    EXPECT_EQ(m.positions[0].y, 1.0f);
    EXPECT_EQ(m.texCoords[0].x, 0.0f);
    EXPECT_EQ(m.texCoords[1].x, 1.0f);
    // The last dash of a layer ends a gap's length before the turn is complete.
    EXPECT_NEAR(std::atan2(m.positions[298].x, m.positions[298].y), -dash, 1e-5f);
}

TEST(Shapes, FirstCallMakesMaterialAndMeshLaterCallsNeither) {
    // The counts are what the first call makes in total. The lambdas capture nothing, which lets
    // them convert to plain function pointers.
    struct Case {
        const char* name;
        void (*draw)();
        int materials, meshes;
    };
    const Case cases[] = {
        // The slice outline also makes the line's material and mesh for its edges.
        {"slice", [] { GFX::DrawCircleSlice({}, kRed, 0, 0.3f, 0.1f, 0.2f); }, 2, 2},
        {"slice fill", [] { GFX::DrawCircleSliceFill({}, kRed, 0, 0.3f, 0.1f, 0.2f); }, 1, 0},
        {"rotator", [] { GFX::DrawRotator({}, kRed, 0.1f, 0.2f); }, 1, 1},
        {"rectangle", [] { GFX::DrawRectangle({0, 0, 1, 1}, kRed); }, 1, 1},
        {"rounded rectangle", [] { GFX::DrawRectangleArc({0, 0, 1, 1}, kRed, 0.1f); }, 1, 1},
        {"filled rectangle", [] { GFX::DrawRectangleFill({0, 0, 1, 1}, kRed); }, 2, 1},
        {"filled rounded rectangle", [] { GFX::DrawRectangleArcFill({0, 0, 1, 1}, kRed, 0.1f); }, 1, 0},
    };
    for (const Case& k : cases) {
        // The new engine empties the renderer's slots, so the first draw of each case really has
        // to make its material and mesh, whatever the case before it left.
        ShapeEngine e;
        k.draw();
        EXPECT_EQ(e.draws.materials, k.materials) << k.name;
        EXPECT_EQ(e.draws.meshes, k.meshes) << k.name;
        const size_t commands = e.ctx.drawList.commands.size();
        k.draw();
        EXPECT_EQ(e.draws.materials, k.materials) << k.name;
        EXPECT_EQ(e.draws.meshes, k.meshes) << k.name;
        // The second call makes nothing new but must still draw in full, so the number of commands
        // doubles.
        EXPECT_EQ(e.ctx.drawList.commands.size(), 2 * commands) << k.name;
    }
}
