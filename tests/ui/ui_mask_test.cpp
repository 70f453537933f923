// Masked texture drawing: the mask material made once, its parameters, and the one
// quad's corners and texture coordinates on screens of several sizes.
#include <gtest/gtest.h>

#include "support/draw_recorder.h"
#include "support/fixture.h"
#include "ui/ui.h"

using namespace engine;
using Zuvor::UI;

namespace {

// The slots outlive any one test, so they are emptied on both sides. The reset in the constructor
// drops what an earlier test left, and the one in the destructor runs while `shader` and the base
// engine still exist.
struct MaskEngine : testing_support::Engine {
    MaskEngine(int w, int h) : Engine(w, h, false) {
        UI::ResetSlots();
        // `shader` is already made here, since member initialisers run before the constructor's
        // body.
        ctx.resources.Provide("UI/Shader/MaskShader", shader);
    }
    ~MaskEngine() { UI::ResetSlots(); }
    ShaderHandle shader = std::make_shared<Shader>();
};

}  // namespace

TEST(Mask, QuadCornersSpanMinusOneToOneFromTheTopLeft) {
    struct Case {
        int w, h;
        Rect rect;
        float x0, y0, x1, y1;
    };
    // Rectangles are in 1400 x 1000 units whatever the screen, so a corner is 2 * x / 1400 - 1 and
    // 2 * y / 1000 - 1. For {350, 250, 700, 500}, x runs from 350 to 1050, giving -0.5 to 0.5, and
    // y from 250 to 750, giving the same. The 1920 x 1080 rows expect the same numbers although
    // that screen has another shape.
    const Case cases[] = {
        {1400, 1000, {0, 0, 1400, 1000}, -1, -1, 1, 1},
        {1920, 1080, {0, 0, 1400, 1000}, -1, -1, 1, 1},
        {1400, 1000, {350, 250, 700, 500}, -0.5f, -0.5f, 0.5f, 0.5f},
        {2800, 2000, {350, 250, 700, 500}, -0.5f, -0.5f, 0.5f, 0.5f},
        {1920, 1080, {350, 250, 700, 500}, -0.5f, -0.5f, 0.5f, 0.5f},
        // A rectangle in the top-left quarter: y0 (the top) is nearer -1.
        {1400, 1000, {0, 0, 700, 250}, -1, -1, 0, -0.5f},
    };
    for (const Case& k : cases) {
        // A new engine for each case starts with an empty draw list, so the single command below
        // belongs to this call.
        MaskEngine e(k.w, k.h);
        auto source = Resources::CreateTexture(2, 2), mask = Resources::CreateTexture(2, 2);
        UI::DrawTextureWithMask(k.rect, source, mask);
        const DrawList& dl = e.ctx.drawList;
        ASSERT_EQ(dl.commands.size(), 1u);
        const DrawCommand& c = dl.commands[0];
        EXPECT_EQ(c.type, CommandType::Immediate);
        EXPECT_EQ(c.assembly, Assembly::Quads);
        EXPECT_EQ(c.shader, e.shader.get());
        // Asserted, not just expected, because the loop below reads four vertices starting at
        // `c.first`.
        ASSERT_EQ(c.count, 4);
        // Top left, top right, bottom right, bottom left; v = 1 along the top edge.
        const float corners[4][4] = {
            {k.x0, k.y0, 0, 1}, {k.x1, k.y0, 1, 1}, {k.x1, k.y1, 1, 0}, {k.x0, k.y1, 0, 0}};
        for (int i = 0; i < 4; ++i) {
            const ImmediateVertex& v = dl.immediateVertices[c.first + i];
            EXPECT_NEAR(v.position.x, corners[i][0], 1e-6f) << k.w << "x" << k.h << " corner " << i;
            EXPECT_NEAR(v.position.y, corners[i][1], 1e-6f) << k.w << "x" << k.h << " corner " << i;
            EXPECT_EQ(v.position.z, 0.0f);
            EXPECT_EQ(v.texCoords.x, corners[i][2]);
            EXPECT_EQ(v.texCoords.y, corners[i][3]);
        }
        EXPECT_EQ(dl.ParamOf(c, "SourceTexture")->texture, source.get());
        EXPECT_EQ(dl.ParamOf(c, "MaskTexture")->texture, mask.get());
        EXPECT_EQ(dl.ParamOf(c, "Matrix")->AsMatrix(), Mat4::Identity());
        EXPECT_EQ(dl.ProjectionOf(c), Mat4::Ortho(0, 1, 0, 1, -1, 100));
        EXPECT_EQ(e.ctx.graphics.Projection(), Mat4::Identity());  // popped again
    }
}

TEST(Mask, MaterialIsMadeOnceAndLaterCallsOnlySetTexturesMatrixAndPass) {
    MaskEngine e(1400, 1000);
    testing_support::DrawRecorder draws(e.ctx);
    auto a = Resources::CreateTexture(1, 1), b = Resources::CreateTexture(1, 1);
    UI::DrawTextureWithMask({0, 0, 100, 100}, a, b);
    EXPECT_EQ(draws.materials, 1);

    // Only the recorded parameters are cleared. `draws.materials` keeps counting, so a second
    // material would make it 2.
    draws.params.clear();
    e.ctx.gui.color = {1, 0, 0, 0.5f};  // the GUI tint plays no part
    // The textures are swapped, so one left over from the first call would show.
    UI::DrawTextureWithMask({0, 0, 100, 100}, b, a);
    EXPECT_EQ(draws.materials, 1);
    // Exactly three, so a tint sent as a parameter would fail here as a fourth.
    ASSERT_EQ(draws.params.size(), 3u);
    EXPECT_EQ(ParamName(draws.params[0].value.id), "SourceTexture");
    EXPECT_EQ(ParamName(draws.params[1].value.id), "MaskTexture");
    EXPECT_EQ(ParamName(draws.params[2].value.id), "Matrix");
    EXPECT_EQ(draws.params[0].material, e.ctx.graphics.ActivePass());

    // Each draw keeps the textures of its own call.
    const DrawList& dl = e.ctx.drawList;
    ASSERT_EQ(dl.commands.size(), 2u);
    // The second call has since set `b` on the same material, so this holds only if a command
    // keeps the values from the time it was drawn.
    EXPECT_EQ(dl.ParamOf(dl.commands[0], "SourceTexture")->texture, a.get());
    EXPECT_EQ(dl.ParamOf(dl.commands[1], "SourceTexture")->texture, b.get());
    EXPECT_EQ(dl.ParamOf(dl.commands[1], "MaskTexture")->texture, a.get());
}
