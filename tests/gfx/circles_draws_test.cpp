// The line, circle, band and disc draws and the renderer core: the parameters each
// shape sets, in order and with their values on screens of either orientation, what the
// compound shapes draw after their fill, what a first and a second call make, the screen
// clear, caller meshes, data textures, and the shaders that receive the parameters.
#include <functional>
#include <list>
#include <string>

#include "gfx/shapes_support.h"

using namespace engine;
using Ostra::GFX;
using shapes_test::ShapeEngine;

namespace {

// Calls the shape draws and the renderer core on a fresh ShapeEngine and reads back the commands
// and parameters they leave in the draw list, so nothing here looks at pixels. The shapes keep
// their materials and meshes in static members of GFX, made at the first call, which is why the
// case tables hold pointers to the handles and wrap the draws in functions: both are used only
// once an engine exists. The last test compares the parameters a draw has set with the
// declarations in the shader sources.
const Color kRed{1, 0, 0, 0.75f};
// Three different values, one of them negative, so swapped components show; each is exact in
// binary, so the tests can compare with EXPECT_EQ.
const Vec3 kAt{0.25f, -0.5f, 0.125f};

// A matrix that is not the identity, to tell "the call's matrix" from "the identity".
Mat4 Turn() {
    Mat4 m;
    // A quarter turn in the x-y plane. It differs from its own transpose, so a matrix handed on
    // with rows and columns swapped fails too.
    m.at(0, 0) = 0;
    m.at(0, 1) = -1;
    m.at(1, 0) = 1;
    m.at(1, 1) = 0;
    return m;
}

// A Vec3 parameter is stored as four floats, and the fourth has to be 0.
void ExpectPoint(Vec4 got, Vec3 want) {
    EXPECT_EQ(got.x, want.x);
    EXPECT_EQ(got.y, want.y);
    EXPECT_EQ(got.z, want.z);
    EXPECT_EQ(got.w, 0.0f);
}

}  // namespace

// Every shape sets all of its parameters, in its order, and the draw snapshots the
// values that were current at the call.
TEST(CircleDraws, EachShapeSetsItsParametersInOrderWithTheScreensValues) {
    struct Screen {
        int w, h;
        float aspect, alias;
    };
    // Aspect is height / width, so 1000 x 2000 gives 2. AliasDistance is 3 / the shorter side,
    // which is why both orientations of 1000 x 2000 share 0.003.
    const Screen screens[] = {{1000, 2000, 2.0f, 0.003f}, {2000, 1000, 0.5f, 0.003f}, {1920, 1080, 0.5625f, 3.0f / 1080}};
    struct Case {
        const char* name;
        const char* shader;
        std::function<void()> draw;
        const MaterialHandle* material;
        std::vector<std::string> order;
    };
    // The order lists are compared name by name, so a parameter added, dropped or moved in a shape
    // has to be changed here as well.
    const Case cases[] = {
        {"line", "Gfx/Shader/LineShader", [] { GFX::DrawLine(kAt, {1, 1, 0}, kRed, 1); }, &GFX::LineMaterial,
         {"PositionStart", "PositionEnd", "Normal", "Color", "AliasDistance", "Aspect"}},
        {"circle", "Gfx/Shader/CircleShader", [] { GFX::DrawCircle(kAt, kRed, 0.3f, Turn()); }, &GFX::CircleMaterial,
         {"Size", "Color", "Position", "AliasDistance", "Aspect", "Matrix"}},
        {"band", "Gfx/Shader/CircleBarShader", [] { GFX::DrawCircleBar(kAt, kRed, 0.3f, 0.4f); },
         &GFX::CircleBarMaterial, {"SizeStart", "SizeEnd", "Color", "Position", "AliasDistance", "Aspect"}},
        {"disc", "Gfx/Shader/CircleFillShader", [] { GFX::DrawCircleFill(kAt, kRed, 0.3f, Turn()); },
         &GFX::CircleFillMaterial, {"Size", "Color", "Position", "Aspect", "Matrix"}},
    };
    for (const Screen& s : screens)
        for (const Case& k : cases) {
            SCOPED_TRACE(std::string(k.name) + " on " + std::to_string(s.w) + "x" + std::to_string(s.h));
            // A new engine for each pair keeps draws and materials of the previous shape out of
            // the counts below.
            ShapeEngine e(s.w, s.h);
            k.draw();
            // Read after the draw, since the handle behind the pointer is filled by the shape's
            // first call.
            EXPECT_EQ(e.ParamOrder(*k.material), k.order);
            // Picks commands by shader: the outlines that follow a band or a disc use the circle
            // shader and do not count here.
            auto draws = e.DrawsWith(k.shader);
            ASSERT_EQ(draws.size(), 1u);
            const DrawCommand& c = *draws[0];
            EXPECT_EQ(c.type, CommandType::MeshDraw);
            // The caller's matrix travels as a parameter, so the model matrix stays the identity
            // even where Turn() is passed.
            EXPECT_EQ(e.ctx.drawList.ModelOf(c), Mat4::Identity());
            EXPECT_EQ(e.ctx.drawList.ParamOf(c, "Color")->AsColor(), kRed);
            EXPECT_EQ(e.Float(c, "Aspect"), s.aspect);
            // The disc's fill has a hard edge and so takes no AliasDistance; the outline drawn
            // after it brings the soft one.
            if (std::string(k.name) != "disc") EXPECT_FLOAT_EQ(e.Float(c, "AliasDistance"), s.alias);
            else EXPECT_EQ(e.ctx.drawList.ParamOf(c, "AliasDistance"), nullptr);
            if (std::string(k.name) == "line") {
                ExpectPoint(e.Vector(c, "PositionStart"), kAt);
                ExpectPoint(e.Vector(c, "PositionEnd"), {1, 1, 0});
            } else {
                ExpectPoint(e.Vector(c, "Position"), kAt);
            }
            if (k.material == &GFX::CircleMaterial || k.material == &GFX::CircleFillMaterial) {
                EXPECT_EQ(e.Float(c, "Size"), 0.3f);
                EXPECT_EQ(e.ctx.drawList.ParamOf(c, "Matrix")->AsMatrix(), Turn());
            }
            if (k.material == &GFX::CircleBarMaterial) {
                EXPECT_EQ(e.Float(c, "SizeStart"), 0.3f);
                EXPECT_EQ(e.Float(c, "SizeEnd"), 0.4f);
                EXPECT_EQ(e.ctx.drawList.ParamOf(c, "Matrix"), nullptr);  // the band takes no matrix
            }
        }
}

// The line's last argument multiplies its soft edge: 2 * 3 / 1080 = 0.0055556, while the circle
// takes no such argument and stays at 3 / 1080 = 0.0027778.
TEST(CircleDraws, BlurWidensOnlyTheLinesSoftEdge) {
    ShapeEngine e(1920, 1080);
    GFX::DrawLine({}, {1, 0, 0}, kRed, 2);
    GFX::DrawCircle({}, kRed, 0.5f);
    EXPECT_NEAR(e.Float(*e.DrawsWith("Gfx/Shader/LineShader")[0], "AliasDistance"), 0.0055556f, 1e-7f);
    EXPECT_NEAR(e.Float(*e.DrawsWith("Gfx/Shader/CircleShader")[0], "AliasDistance"), 0.0027778f, 1e-7f);
}

// For a direction (dx, dy) the normal is (dy, -dx) divided by the length: (1, 1) to (4, 5) gives
// (3, 4), length 5, and so (0.8, -0.6). Where that length is 0 the division would give NaN, so a
// zero normal is expected instead; z takes no part in the length.
TEST(CircleDraws, LineNormalIsTheUnitNormalOfItsDirectionOrZero) {
    struct Case {
        Vec3 from, to, normal;
    };
    const Case cases[] = {
        {{0, 0, 0}, {1, 0, 0}, {0, -1, 0}},       // left to right: the normal points down
        {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}},        // upwards: to the right
        {{0.3f, 0.3f, 0}, {0.3f, 0.3f, 0}, {}},   // no length: no direction
        {{0, 0, 0}, {0, 0, 1}, {}},               // no length in the x-y plane
        {{1, 1, 0}, {4, 5, 0}, {0.8f, -0.6f, 0}}, // scaled to length 1
    };
    for (const Case& k : cases) {
        ShapeEngine e;
        GFX::DrawLine(k.from, k.to, kRed, 1);
        Vec4 n = e.Vector(*e.DrawsWith("Gfx/Shader/LineShader")[0], "Normal");
        EXPECT_FLOAT_EQ(n.x, k.normal.x);
        EXPECT_FLOAT_EQ(n.y, k.normal.y);
        EXPECT_EQ(n.z, 0.0f);
        EXPECT_EQ(n.w, 0.0f);
    }
}

// The disc and the band are drawn hard and then outlined with the circle outline: the
// outlines come after the fill, at the fill's sizes, in the same colour.
TEST(CircleDraws, DiscAndBandAreFollowedByTheirOutlines) {
    struct Case {
        const char* name;
        std::function<void()> draw;
        const char* fill;
        std::vector<float> outlineSizes;
        Mat4 outlineMatrix;
    };
    // The reversed band fixes that the sizes are not sorted: its outlines come in the order of the
    // arguments, 0.2 before 0.1.
    const Case cases[] = {
        {"disc", [] { GFX::DrawCircleFill(kAt, kRed, 0.3f); }, "Gfx/Shader/CircleFillShader", {0.3f}, Mat4::Identity()},
        {"disc with matrix", [] { GFX::DrawCircleFill(kAt, kRed, 0.3f, Turn()); }, "Gfx/Shader/CircleFillShader",
         {0.3f}, Turn()},
        {"band", [] { GFX::DrawCircleBar(kAt, kRed, 0.1f, 0.2f); }, "Gfx/Shader/CircleBarShader", {0.1f, 0.2f},
         Mat4::Identity()},
        {"reversed band", [] { GFX::DrawCircleBar(kAt, kRed, 0.2f, 0.1f); }, "Gfx/Shader/CircleBarShader",
         {0.2f, 0.1f}, Mat4::Identity()},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ShapeEngine e;
        k.draw();
        const auto& commands = e.ctx.drawList.commands;
        // One fill and one outline per size: two commands for a disc, three for a band. It is an
        // assertion because the loop below indexes into the list.
        ASSERT_EQ(commands.size(), 1 + k.outlineSizes.size());
        EXPECT_EQ(commands[0].shader, e.ShaderAt(k.fill));
        for (size_t i = 0; i < k.outlineSizes.size(); ++i) {
            const DrawCommand& c = commands[1 + i];
            EXPECT_EQ(c.shader, e.ShaderAt("Gfx/Shader/CircleShader"));
            // The outlines share the mesh of DrawCircle, so a disc or band adds one mesh for its
            // fill and one for its outlines, however many those are.
            EXPECT_EQ(c.mesh, GFX::CircleMesh.get());
            EXPECT_EQ(e.Float(c, "Size"), k.outlineSizes[i]);
            EXPECT_EQ(e.ctx.drawList.ParamOf(c, "Color")->AsColor(), kRed);
            ExpectPoint(e.Vector(c, "Position"), kAt);
            EXPECT_EQ(e.ctx.drawList.ParamOf(c, "Matrix")->AsMatrix(), k.outlineMatrix);
        }
    }
}

TEST(CircleDraws, OverloadsWithoutMatrixDrawAsTheIdentity) {
    // Flattens a draw into one row per command, each parameter as its id followed by its 16
    // floats, so that two calls can be compared as a whole. Each run has its own engine, so
    // neither sees what the other left.
    auto snapshot = [](std::function<void()> draw) {
        ShapeEngine e;
        draw();
        std::vector<std::vector<float>> out;
        for (const auto& c : e.ctx.drawList.commands) {
            std::vector<float> values;
            // A command holds only a start and a count; the values lie in the draw list's shared
            // params array.
            for (int i = 0; i < c.paramCount; ++i) {
                const ParamValue& p = e.ctx.drawList.params[c.paramFirst + i];
                values.push_back((float)p.id);
                values.insert(values.end(), p.v, p.v + 16);
            }
            out.push_back(values);
        }
        return out;
    };
    EXPECT_EQ(snapshot([] { GFX::DrawCircle(kAt, kRed, 0.3f); }),
              snapshot([] { GFX::DrawCircle(kAt, kRed, 0.3f, Mat4::Identity()); }));
    EXPECT_EQ(snapshot([] { GFX::DrawCircleFill(kAt, kRed, 0.3f); }),
              snapshot([] { GFX::DrawCircleFill(kAt, kRed, 0.3f, Mat4::Identity()); }));
}

// Materials and meshes are made on the first call and kept; a second call makes none.
TEST(CircleDraws, FirstCallMakesItsMaterialsAndMeshesSecondMakesNeither) {
    struct Case {
        const char* name;
        std::function<void()> draw;
        int materials, meshes;
    };
    // The clear makes no mesh because it draws its quad in immediate mode, and DrawMesh makes none
    // because the caller brings it.
    const Case cases[] = {
        {"line", [] { GFX::DrawLine({}, {1, 0, 0}, kRed, 1); }, 1, 1},
        {"circle", [] { GFX::DrawCircle({}, kRed, 0.2f); }, 1, 1},
        {"band", [] { GFX::DrawCircleBar({}, kRed, 0.1f, 0.2f); }, 2, 2},  // with the outline's
        {"disc", [] { GFX::DrawCircleFill({}, kRed, 0.2f); }, 2, 2},
        {"clear", [] { GFX::ClearScreen(kRed); }, 1, 0},
        {"caller mesh", [] { GFX::DrawMesh(std::make_shared<Mesh>(), kRed, Mat4::Identity()); }, 1, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ShapeEngine e;
        k.draw();
        EXPECT_EQ(e.draws.materials, k.materials);
        EXPECT_EQ(e.draws.meshes, k.meshes);
        // The same counts again after a second draw: they are totals since the engine was made, so
        // a rebuild would raise them.
        k.draw();
        EXPECT_EQ(e.draws.materials, k.materials);
        EXPECT_EQ(e.draws.meshes, k.meshes);
    }
}

// The screen's shape reaches the shader through Aspect and AliasDistance alone, so the circle's
// mesh can stay as it is when the size changes.
TEST(CircleDraws, ScreenSizeChangeReachesTheNextCallWithoutRebuildingTheMesh) {
    ShapeEngine e(1000, 1000);
    GFX::DrawCircle({}, kRed, 0.2f);
    const Mesh* mesh = GFX::CircleMesh.get();
    // The pointer alone would not show a mesh refilled in place, so its version is kept as well.
    const uint32_t version = mesh->version;
    e.ctx.screenWidth = 500;
    e.ctx.screenHeight = 250;
    GFX::DrawCircle({}, kRed, 0.2f);
    // The list was not cleared between the calls. The first draw must still hold the values of
    // 1000 x 1000, which shows that parameters are copied at the draw and not read from the
    // material later.
    auto draws = e.DrawsWith("Gfx/Shader/CircleShader");
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(e.Float(*draws[0], "Aspect"), 1.0f);
    EXPECT_FLOAT_EQ(e.Float(*draws[0], "AliasDistance"), 0.003f);
    EXPECT_EQ(e.Float(*draws[1], "Aspect"), 0.5f);
    // 3 / 250, the shorter side of the new size.
    EXPECT_FLOAT_EQ(e.Float(*draws[1], "AliasDistance"), 0.012f);
    EXPECT_EQ(GFX::CircleMesh.get(), mesh);
    EXPECT_EQ(mesh->version, version);
    EXPECT_EQ(e.draws.meshes, 1);
}

TEST(RendererCore, ClearDrawsOneFullTargetQuadInTheColour) {
    ShapeEngine e;
    // Any matrix other than the identity will do: the clear draws with the identity, and a
    // projection left at that would show in the last check.
    const Mat4 before = Mat4::Translate(3, 4, 5);
    e.ctx.graphics.SetProjection(before);
    GFX::ClearScreen(kRed);
    EXPECT_EQ(e.ParamOrder(GFX::ClearMaterial), (std::vector<std::string>{"Matrix", "Color"}));
    auto draws = e.DrawsWith("Gfx/Shader/ClearShader");
    ASSERT_EQ(draws.size(), 1u);
    const DrawCommand& c = *draws[0];
    EXPECT_EQ(c.type, CommandType::Immediate);
    EXPECT_EQ(c.assembly, Assembly::Quads);
    ASSERT_EQ(c.count, 4);
    // The corners of clip space, clockwise from the top left. With the identity as Matrix they
    // cover the whole target at any size.
    const Vec3 corners[4] = {{-1, 1, 0}, {1, 1, 0}, {1, -1, 0}, {-1, -1, 0}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(e.VertexOf(c, i).position.x, corners[i].x);
        EXPECT_EQ(e.VertexOf(c, i).position.y, corners[i].y);
        EXPECT_EQ(e.VertexOf(c, i).position.z, corners[i].z);
    }
    EXPECT_EQ(e.ctx.drawList.ParamOf(c, "Color")->AsColor(), kRed);
    EXPECT_EQ(e.ctx.drawList.ParamOf(c, "Matrix")->AsMatrix(), Mat4::Identity());
    EXPECT_EQ(e.ctx.graphics.Projection(), before);  // the transform is restored
}

TEST(RendererCore, ClearOfATargetLeavesThePreviousTargetActive) {
    auto target = std::make_shared<RenderTarget>();
    auto other = std::make_shared<RenderTarget>();
    // Run once with no target set and once with another one, since going back to none needs a
    // switch command too.
    for (const RenderTargetHandle& previous : {RenderTargetHandle{}, other}) {
        ShapeEngine e;
        e.ctx.graphics.SetRenderTarget(previous);
        // Drops what setting the previous target recorded, so that the three commands below are
        // the clear's own.
        e.ctx.drawList.Clear();
        GFX::ClearScreen(target, kRed);
        EXPECT_EQ(e.ctx.graphics.ActiveRenderTarget(), previous);
        const auto& commands = e.ctx.drawList.commands;
        // Switch to the target, clear, switch back. In another order the quad would land in the
        // previous target.
        ASSERT_EQ(commands.size(), 3u);
        EXPECT_EQ(commands[0].type, CommandType::SwitchTarget);
        EXPECT_EQ(commands[0].target, target.get());
        EXPECT_EQ(commands[1].shader, e.ShaderAt("Gfx/Shader/ClearShader"));
        EXPECT_EQ(commands[2].type, CommandType::SwitchTarget);
        EXPECT_EQ(commands[2].target, previous.get());
    }
}

TEST(RendererCore, CallerMeshIsDrawnAsItIsWithColourAndMatrix) {
    ShapeEngine e(800, 400);
    auto mesh = std::make_shared<Mesh>();
    mesh->positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    mesh->SetIndexList({0, 1, 2}, Assembly::Triangles);
    // Taken once the mesh is filled, so any later rise would come from the draw itself.
    const uint32_t version = mesh->version;
    GFX::DrawMesh(mesh, kRed, Turn());
    EXPECT_EQ(e.ParamOrder(GFX::PolygonMaterial), (std::vector<std::string>{"Aspect", "Color", "RotationMatrix"}));
    auto draws = e.DrawsWith("Gfx/Shader/PolygonShader");
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0]->mesh, mesh.get());
    // The matrix goes to the shader as RotationMatrix and is not applied to the model as well,
    // which would turn the mesh twice.
    EXPECT_EQ(e.ctx.drawList.ModelOf(*draws[0]), Mat4::Identity());
    EXPECT_EQ(e.Float(*draws[0], "Aspect"), 0.5f);
    EXPECT_EQ(e.ctx.drawList.ParamOf(*draws[0], "RotationMatrix")->AsMatrix(), Turn());
    EXPECT_EQ(mesh->version, version);
    EXPECT_EQ(mesh->positions.size(), 3u);
}

// A value is read as 0xAARRGGBB and stored as the bytes R, G, B, A: 0xFF102030 becomes 10 20 30
// FF. With three values and a size of 5, the last two texels keep the white they start with.
TEST(RendererCore, DataTexturesAreOneRowOfTheirValues) {
    const std::vector<uint32_t> values = {0xFF102030u, 0x80FFFFFFu, 0x00000000u};
    const std::list<uint32_t> list(values.begin(), values.end());
    // Array and list go through the same checks, so the two functions have to agree byte for byte.
    const TextureHandle made[] = {GFX::CreateTextureFromArray(values, 5), GFX::CreateTextureFromList(list, 5)};
    for (const TextureHandle& t : made) {
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->width, 5);
        EXPECT_EQ(t->height, 1);
        const std::vector<uint8_t> want = {0x10, 0x20, 0x30, 0xFF, 0xFF, 0xFF, 0xFF, 0x80, 0, 0, 0, 0,
                                           255,  255,  255,  255,  255,  255,  255,  255};  // the rest stays white
        EXPECT_EQ(t->rgba, want);
    }
    EXPECT_NE(made[0], made[1]);  // each call makes a texture of its own
    // More values than texels: the row holds the first `size`.
    EXPECT_EQ(GFX::CreateTextureFromArray(values, 1)->rgba, (std::vector<uint8_t>{0x10, 0x20, 0x30, 0xFF}));
}

using shapes_test::SourceShader;

// Each shader of these shapes parses into its two sections, leaves the version line to
// the renderer, blends (the clear alone writes its colour as it is), and declares every
// parameter its shape sets with the matching type.
TEST(CircleShaders, DeclareEveryParameterTheirShapeSets) {
    struct Case {
        const char* path;
        std::function<void()> draw;
        const MaterialHandle* material;
        bool blend;
    };
    const Case cases[] = {
        {"Gfx/Shader/ClearShader", [] { GFX::ClearScreen(kRed); }, &GFX::ClearMaterial, false},
        {"Gfx/Shader/LineShader", [] { GFX::DrawLine({}, {1, 0, 0}, kRed, 1); }, &GFX::LineMaterial, true},
        {"Gfx/Shader/CircleShader", [] { GFX::DrawCircle({}, kRed, 0.2f); }, &GFX::CircleMaterial, true},
        {"Gfx/Shader/CircleBarShader", [] { GFX::DrawCircleBar({}, kRed, 0.1f, 0.2f); }, &GFX::CircleBarMaterial,
         true},
        {"Gfx/Shader/CircleFillShader", [] { GFX::DrawCircleFill({}, kRed, 0.2f); }, &GFX::CircleFillMaterial, true},
        {"Gfx/Shader/PolygonShader", [] { GFX::DrawMesh(std::make_shared<Mesh>(), kRed, Mat4::Identity()); },
         &GFX::PolygonMaterial, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.path);
        ShapeEngine e;
        ShaderHandle shader = SourceShader(k.path);
        ASSERT_NE(shader, nullptr);
        // Both stages are joined because a parameter may be declared in either one.
        const std::string source = shader->vertexSource + shader->fragmentSource;
        // A version line in the source would clash with the renderer's own, as GLSL allows one and
        // only at the top.
        EXPECT_EQ(source.find("#version"), std::string::npos);
        EXPECT_NE(shader->vertexSource.find("gl_Position"), std::string::npos);
        EXPECT_NE(shader->fragmentSource.find("out vec4"), std::string::npos);
        EXPECT_EQ(shader->blend, k.blend);
        // The draw has to come before the check: it makes the material and sets the parameters
        // that are then looked up in the source.
        k.draw();
        shapes_test::ExpectEveryParameterDeclared(e, k.material->get(), source);
    }
}
