// Low-level drawing: material snapshots, immediate primitives and mesh draws land in
// the draw list in call order with the parameters in force at each call.
#include <gtest/gtest.h>

#include "support/draw_recorder.h"
#include "support/fixture.h"

using namespace engine;

// Size changes between the two draws with no second ActivatePass, so the 0.1 and 0.2 read back
// below show that a draw takes the material's values when it is issued, not when the pass was
// activated. Color is set once and must still reach the second draw.
TEST(Render, EachDrawKeepsTheParametersInForceAtItsCall) {
    testing_support::Engine e(1600, 1000, false);
    auto shader = std::make_shared<Shader>();
    auto material = e.ctx.MakeMaterial(shader);
    auto mesh = e.ctx.MakeMesh();
    mesh->positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    mesh->SetIndexList({0, 1, 2}, Assembly::Triangles);

    material->SetFloat("Size", 0.1f);
    material->SetColor("Color", {1, 0, 0, 1});
    material->ActivatePass(0);
    e.ctx.graphics.DrawMesh(mesh, Mat4::Scale(2, 2, 1));
    material->SetFloat("Size", 0.2f);
    e.ctx.graphics.DrawMesh(mesh, Mat4::Identity());

    const DrawList& dl = e.Draws();
    ASSERT_EQ(dl.commands.size(), 2u);
    EXPECT_EQ(dl.commands[0].type, CommandType::MeshDraw);
    EXPECT_EQ(dl.commands[0].mesh, mesh.get());
    EXPECT_EQ(dl.commands[0].shader, shader.get());
    EXPECT_EQ(dl.ParamOf(dl.commands[0], "Size")->AsFloat(), 0.1f);
    EXPECT_EQ(dl.ParamOf(dl.commands[1], "Size")->AsFloat(), 0.2f);
    EXPECT_EQ(dl.ParamOf(dl.commands[1], "Color")->AsColor(), (Color{1, 0, 0, 1}));
    EXPECT_EQ(dl.ModelOf(dl.commands[0]), Mat4::Scale(2, 2, 1));
    // A name the material never set gives a null pointer, so ParamOf has to be checked before its
    // result is dereferenced wherever the parameter may be absent.
    EXPECT_EQ(dl.ParamOf(dl.commands[0], "Missing"), nullptr);
    EXPECT_FALSE(material->ActivatePass(1));
}

TEST(Render, ImmediateDrawsCarryColourTexCoordAndTransforms) {
    testing_support::Engine e(1600, 1000, false);
    auto material = e.ctx.MakeMaterial(std::make_shared<Shader>());
    material->SetFloat("Aspect", 0.625f);
    material->ActivatePass(0);
    Graphics& g = e.ctx.graphics;
    // SetOrthographic replaces the current projection, so the state is saved first; without the
    // pair, the identity check after RestoreTransform would fail.
    g.SaveTransform();
    g.SetOrthographic();
    g.Begin(Assembly::Quads);
    // The colour is set once and stays in force for the vertices after it, which the check on the
    // fourth vertex relies on. A texture coordinate is given ahead of the vertex it belongs to.
    g.SetColor({0, 1, 0, 1});
    g.TexCoord(0, 1);
    g.Vertex(-1, -1, 0);
    g.TexCoord(1, 1);
    g.Vertex(1, -1, 0);
    g.TexCoord(1, 0);
    g.Vertex(1, 1, 0);
    g.TexCoord(0, 0);
    g.Vertex(-1, 1, 0);
    g.End();
    g.RestoreTransform();
    EXPECT_EQ(g.Projection(), Mat4::Identity());  // restored by the pop

    const DrawList& dl = e.Draws();
    ASSERT_EQ(dl.commands.size(), 1u);
    const DrawCommand& c = dl.commands[0];
    EXPECT_EQ(c.type, CommandType::Immediate);
    EXPECT_EQ(c.assembly, Assembly::Quads);
    ASSERT_EQ(c.count, 4);
    // The command's first is an offset into a vertex array held by the whole list, so first + 2 is
    // the third vertex of this quad: position (1, 1), texture coordinate (1, 0).
    EXPECT_EQ(dl.immediateVertices[c.first + 2].position.x, 1.0f);
    EXPECT_EQ(dl.immediateVertices[c.first + 2].texCoords.x, 1.0f);
    EXPECT_EQ(dl.immediateVertices[c.first + 3].color, (Color{0, 1, 0, 1}));
    // RestoreTransform has already put the identity back, so the command must have kept the
    // projection of its own draw.
    EXPECT_EQ(dl.ProjectionOf(c), Mat4::Ortho(0, 1, 0, 1, -1, 100));
    EXPECT_EQ(dl.ParamOf(c, "Aspect")->AsFloat(), 0.625f);
}

TEST(Render, ParameterLogRecordsEverySetInOrder) {
    testing_support::Engine e(1600, 1000, false);
    // The recorder is attached before the material is made; the count of 1 depends on that order.
    testing_support::DrawRecorder draws(e.ctx);
    auto m = e.ctx.MakeMaterial(std::make_shared<Shader>());
    EXPECT_EQ(draws.materials, 1);
    m->SetFloat("B", 1);
    m->SetVector("A", {1, 2, 3, 0});
    m->SetFloat("B", 2);
    ASSERT_EQ(draws.params.size(), 3u);
    EXPECT_EQ(ParamName(draws.params[0].value.id), "B");
    EXPECT_EQ(ParamName(draws.params[1].value.id), "A");
    EXPECT_EQ(draws.params[2].value.AsFloat(), 2.0f);
    EXPECT_EQ(draws.params[2].material, m.get());
    // The log has three entries, B, A, B, while the material holds one value per name: the second
    // B overwrites the first.
    EXPECT_EQ(m->Params().size(), 2u);
}

TEST(Render, MeshesAndTargetsDrawnInAFrameOutliveTheirOwners) {
    testing_support::Engine e(1600, 1000, false);
    auto material = e.ctx.MakeMaterial(std::make_shared<Shader>());
    material->ActivatePass(0);
    // A weak pointer watches the mesh without keeping it alive, so expired() tells whether some
    // other owner remains.
    std::weak_ptr<Mesh> weak;
    {
        auto mesh = e.ctx.MakeMesh();
        weak = mesh;
        e.ctx.graphics.DrawMesh(mesh, Mat4::Identity());
    }
    EXPECT_FALSE(weak.expired());
    // The test's own handle went with the inner scope, so the draw list holds the last reference
    // and clearing it frees the mesh.
    e.ctx.drawList.Clear();
    EXPECT_TRUE(weak.expired());
}
