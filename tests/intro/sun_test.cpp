// The intro's sun: the ray mesh for several ray counts, its rebuild into the same mesh,
// and its draw with the sun material (which none of the intro's callbacks makes).
#include <cmath>

#include "intro/intro_support.h"
#include "support/draw_recorder.h"

using namespace engine;
using intro_test::IntroEngine;
using intro_test::LongMusic;

namespace {

// Pass a tolerance of 0 where x and y must be exact; z is compared exactly in either case, since
// the mesh is flat.
void ExpectAt(Vec3 got, float x, float y, float tolerance = 1e-5f) {
    EXPECT_NEAR(got.x, x, tolerance);
    EXPECT_NEAR(got.y, y, tolerance);
    EXPECT_EQ(got.z, 0.0f);
}

}  // namespace

// Each ray owns three vertices: the centre, its starting edge and its closing edge. Twelve rays
// give a step of 360 / 12 = 30 degrees, of which a ray fills the first 15 and leaves the other 15
// empty.
TEST(SunMesh, TwelveRaysFillEveryOtherWedgeOutToRadiusOneAndAHalf) {
    IntroEngine e(LongMusic());
    e.Create();
    const Mesh& m = *e.Probe().SunMesh();
    // The sizes are asserted, not just expected, because the loop below reads up to element 35 of
    // each list.
    ASSERT_EQ(m.positions.size(), 36u);
    ASSERT_EQ(m.vertexColors.size(), 36u);
    ASSERT_EQ(m.indices.size(), 36u);
    EXPECT_TRUE(m.normalVectors.empty());
    EXPECT_TRUE(m.texCoords.empty());
    EXPECT_EQ(m.assembly, Assembly::Triangles);
    for (int i = 0; i < 36; ++i) {
        EXPECT_EQ(m.indices[i], i);
        EXPECT_EQ(m.vertexColors[i], (Color{1, 1, 1, 1}));
        if (i % 3 == 0) ExpectAt(m.positions[i], 0, 0, 0);
        else EXPECT_NEAR(std::hypot(m.positions[i].x, m.positions[i].y), 1.5f, 1e-5f);
    }
    // Angles run from straight up towards +x, so a point is (1.5 sin, 1.5 cos). Ray 0 spans 0 to
    // 15 degrees and ray 1 spans 30 to 45.
    ExpectAt(m.positions[1], 0, 1.5f);
    ExpectAt(m.positions[2], 0.38823f, 1.44889f);
    ExpectAt(m.positions[4], 0.75f, 1.29904f);
    ExpectAt(m.positions[5], 1.06066f, 1.06066f);
    // Ray 11 at 330 and 345 degrees.
    ExpectAt(m.positions[34], -0.75f, 1.29904f);
    ExpectAt(m.positions[35], -0.38823f, 1.44889f);
}

// With one ray the wedge is half of 360 degrees, so its edges point straight up and straight down
// and the triangle has no area. The second edge needs the tolerance because the sine of a float pi
// is not exactly 0.
TEST(SunMesh, OneRayIsFlatAndNoRaysIsEmpty) {
    IntroEngine one(LongMusic(), 1400, 1000, [](Zuvor::INTRO& intro, AudioPlayer&) { intro.SunCount = 1; });
    one.Create();
    const Mesh& m = *one.Probe().SunMesh();
    ASSERT_EQ(m.positions.size(), 3u);
    ExpectAt(m.positions[0], 0, 0, 0);
    ExpectAt(m.positions[1], 0, 1.5f, 0);
    ExpectAt(m.positions[2], 0, -1.5f);
    EXPECT_EQ(m.indices, (std::vector<int>{0, 1, 2}));

    IntroEngine none(LongMusic(), 1400, 1000, [](Zuvor::INTRO& intro, AudioPlayer&) { intro.SunCount = 0; });
    none.Create();
    const Mesh& empty = *none.Probe().SunMesh();
    EXPECT_TRUE(empty.positions.empty());
    EXPECT_TRUE(empty.vertexColors.empty());
    EXPECT_TRUE(empty.indices.empty());
}

TEST(SunMesh, RebuildClearsAndReusesTheSameMesh) {
    // The mesh starts with the default 12 rays, so leftovers would show: 36 old vertices plus 9
    // new ones would make 45.
    IntroEngine e(LongMusic());
    e.Create();
    auto p = e.Probe();
    const Mesh* first = p.SunMesh().get();
    // Copied by value, because the rebuild changes the version in the very mesh that first points
    // to.
    const uint32_t version = first->version;
    testing_support::DrawRecorder recorder(e.ctx);
    e.intro->SunCount = 3;
    p.CreateSunMesh();
    EXPECT_EQ(p.SunMesh().get(), first);
    EXPECT_EQ(recorder.meshes, 0);
    EXPECT_GT(first->version, version);  // the renderer uploads it again
    ASSERT_EQ(first->positions.size(), 9u);
    EXPECT_EQ(first->vertexColors.size(), 9u);
    EXPECT_EQ(first->indices.size(), 9u);
    // Vertex 4 is the starting edge of ray 1, at 360 / 3 = 120 degrees: about (1.299, -0.75).
    ExpectAt(first->positions[4], std::sin(2 * 3.1415927f / 3) * 1.5f, std::cos(2 * 3.1415927f / 3) * 1.5f);
}

TEST(SunMesh, DrawsWithItsCentreInWhiteButNotInTheIntrosPasses) {
    IntroEngine e(LongMusic(), 1400, 1000, [](Zuvor::INTRO& intro, AudioPlayer&) { intro.SunCenter = {0.25f, -0.5f}; });
    e.Steps(3);
    EXPECT_TRUE(e.DrawsWith("Intro/Shader/SunShader").empty());

    // Emptied so that the single draw counted below can only come from the direct call.
    e.ctx.drawList.Clear();
    testing_support::DrawRecorder recorder(e.ctx);
    auto p = e.Probe();
    p.RenderSunMesh();
    EXPECT_EQ(recorder.ParamOrder(p.SunMaterial().get()), (std::vector<std::string>{"Center", "Color"}));
    auto draws = e.DrawsWith("Intro/Shader/SunShader");
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0]->type, CommandType::MeshDraw);
    EXPECT_EQ(draws[0]->mesh, p.SunMesh().get());
    EXPECT_EQ(e.ctx.drawList.ModelOf(*draws[0]), Mat4::Identity());
    Vec4 c = e.ctx.drawList.ParamOf(*draws[0], "Center")->AsVector();
    EXPECT_EQ(c.x, 0.25f);
    EXPECT_EQ(c.y, -0.5f);
    EXPECT_EQ(c.z, 0.0f);
    EXPECT_EQ(c.w, 0.0f);
    EXPECT_EQ(e.ctx.drawList.ParamOf(*draws[0], "Color")->AsColor(), (Color{1, 1, 1, 1}));
}
