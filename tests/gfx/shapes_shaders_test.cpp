// The shaders of the slices, rotators, rectangles, the fill shader and the mask shader,
// read from the source tree: each parses into its two sections and declares, with the
// matching type, every parameter that its shape sets, so that no parameter is lost to a
// misspelt or mistyped uniform.
#include <functional>
#include <string>

#include "gfx/shapes_support.h"
#include "ui/ui.h"

using namespace engine;
using Ostra::GFX;

using shapes_test::SourceShader;

TEST(ShapeShaders, DeclareEveryParameterTheirShapeSets) {
    struct Case {
        const char* path;
        std::function<void()> draw;
        std::function<const Material*()> material;
    };
    const Case cases[] = {
        {"Gfx/Shader/CircleSliceShader", [] { GFX::DrawCircleSlice({}, {}, 0, 0.5f, 0.1f, 0.2f); },
         [] { return GFX::CircleSliceMaterial.get(); }},
        {"Gfx/Shader/RotatorShader", [] { GFX::DrawRotator({}, {}, 0.1f, 0.2f); },
         [] { return GFX::RotatorMaterial.get(); }},
        {"Gfx/Shader/RectangleShader", [] { GFX::DrawRectangle({0, 0, 1, 1}, {}); },
         [] { return GFX::RectangleMaterial.get(); }},
        {"Gfx/Shader/RectangleArcShader", [] { GFX::DrawRectangleArc({0, 0, 1, 1}, {}, 0.1f); },
         [] { return GFX::RectangleArcMaterial.get(); }},
        {"Gfx/Shader/GfxShader", [] { GFX::DrawCircleSliceFill({}, {}, 0, 0.5f, 0.1f, 0.2f); },
         [] { return GFX::Material.get(); }},
        {"UI/Shader/MaskShader",
         [] {
             Zuvor::UI::DrawTextureWithMask({0, 0, 10, 10}, Resources::CreateTexture(1, 1), Resources::CreateTexture(1, 1));
         },
         [] { return (const Material*)Current().graphics.ActivePass(); }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.path);
        shapes_test::ShapeEngine e;
        Zuvor::UI::ResetSlots();
        e.ctx.resources.Provide("UI/Shader/MaskShader", std::make_shared<Shader>());
        ShaderHandle shader = SourceShader(k.path);
        ASSERT_NE(shader, nullptr) << k.path;
        const std::string source = shader->vertexSource + shader->fragmentSource;
        EXPECT_EQ(source.find("#version"), std::string::npos) << k.path;  // the renderer adds it
        EXPECT_TRUE(shader->blend) << k.path;  // the soft edges rely on blending

        k.draw();
        const Material* m = k.material();
        ASSERT_NE(m, nullptr) << k.path;
        shapes_test::ExpectEveryParameterDeclared(e, m, source);
        Zuvor::UI::ResetSlots();
    }
}
