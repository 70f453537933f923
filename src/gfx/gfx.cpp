// The shape renderer's core: the class-wide material and mesh slots, the parameters
// that every shape shares ("Aspect", "AliasDistance"), the screen clear, the drawing of
// a caller's mesh and the one-row textures made from data.
#include <algorithm>

#include "gfx/gfx.h"

namespace Ostra {

MaterialHandle GFX::ClearMaterial;
MaterialHandle GFX::LineMaterial;
MaterialHandle GFX::CircleMaterial;
MaterialHandle GFX::CircleBarMaterial;
MaterialHandle GFX::CircleFillMaterial;
MaterialHandle GFX::CircleSliceMaterial;
MaterialHandle GFX::RotatorMaterial;
MaterialHandle GFX::RectangleMaterial;
MaterialHandle GFX::RectangleArcMaterial;
MaterialHandle GFX::Material;
MaterialHandle GFX::PolygonMaterial;

MeshHandle GFX::LineMesh;
MeshHandle GFX::CircleMesh;
MeshHandle GFX::CircleBarMesh;
MeshHandle GFX::CircleFillMesh;
MeshHandle GFX::CircleSliceMesh;
MeshHandle GFX::RotatorMesh;
MeshHandle GFX::RectangleMesh;
MeshHandle GFX::RectangleArcMesh;

void GFX::ResetSlots() {
    MaterialHandle* materials[] = {&ClearMaterial,       &LineMaterial,    &CircleMaterial,    &CircleBarMaterial,
                                   &CircleFillMaterial,  &CircleSliceMaterial, &RotatorMaterial, &RectangleMaterial,
                                   &RectangleArcMaterial, &Material,       &PolygonMaterial};
    for (MaterialHandle* m : materials) m->reset();
    MeshHandle* meshes[] = {&LineMesh,        &CircleMesh,  &CircleBarMesh, &CircleFillMesh,
                            &CircleSliceMesh, &RotatorMesh, &RectangleMesh, &RectangleArcMesh};
    for (MeshHandle* m : meshes) m->reset();
}

float GFX::Aspect() {
    const engine::Context& ctx = engine::Current();
    return (float)ctx.screenHeight / (float)ctx.screenWidth;
}

float GFX::AliasDistance(float blur) {
    // Three units of 1 / (shorter side) are 1.5 pixels when the height is the shorter
    // side: the fringe copies reach that far to either side of an outline.
    const engine::Context& ctx = engine::Current();
    const int shorter = std::min(ctx.screenWidth, ctx.screenHeight);
    return (blur / (float)shorter) * 3;
}

void GFX::FillSlot(MaterialHandle& slot, const char* shaderPath) {
    if (slot) return;
    engine::Context& ctx = engine::Current();
    slot = ctx.MakeMaterial(ctx.resources.LoadShader(shaderPath));
}

void GFX::DrawStoredMesh(const MaterialHandle& material, const MeshHandle& mesh) {
    material->ActivatePass(0);
    engine::Current().graphics.DrawMesh(mesh, Mat4::Identity());
}

void GFX::ClearScreen(Color color) {
    FillSlot(ClearMaterial, "Gfx/Shader/ClearShader");
    ClearMaterial->SetMatrix("Matrix", Mat4::Identity());
    ClearMaterial->SetColor("Color", color);
    ClearMaterial->ActivatePass(0);
    // The corners at +-1 are the corners of the target: the shader takes them to clip
    // space unchanged, with blending off, so every pixel takes the colour as it is.
    engine::Graphics& g = engine::Current().graphics;
    g.SaveTransform();
    g.SetOrthographic();
    g.Begin(engine::Assembly::Quads);
    g.Vertex(-1, 1, 0);
    g.Vertex(1, 1, 0);
    g.Vertex(1, -1, 0);
    g.Vertex(-1, -1, 0);
    g.End();
    g.RestoreTransform();
}

void GFX::ClearScreen(const RenderTargetHandle& renderTexture, Color color) {
    engine::Graphics& g = engine::Current().graphics;
    const RenderTargetHandle previous = g.ActiveRenderTarget();  // empty: the screen
    g.SetRenderTarget(renderTexture);
    ClearScreen(color);
    g.SetRenderTarget(previous);
}

void GFX::DrawMesh(const MeshHandle& mesh, Color color, const Mat4& matrix) {
    FillSlot(PolygonMaterial, "Gfx/Shader/PolygonShader");
    PolygonMaterial->SetFloat("Aspect", Aspect());
    PolygonMaterial->SetColor("Color", color);
    PolygonMaterial->SetMatrix("RotationMatrix", matrix);
    DrawStoredMesh(PolygonMaterial, mesh);
}

namespace {

// A row of `size` texels. The values are 0xAARRGGBB; texels beyond the end of the
// values stay opaque white, so a short collection still gives a texture of full width.
template <class Values>
TextureHandle RowTexture(const Values& values, int size) {
    TextureHandle t = engine::Resources::CreateTexture(std::max(size, 0), 1);
    int i = 0;
    for (uint32_t argb : values) {
        if (i >= t->width) break;
        uint8_t* texel = &t->rgba[(size_t)i * 4];
        texel[0] = (uint8_t)(argb >> 16);
        texel[1] = (uint8_t)(argb >> 8);
        texel[2] = (uint8_t)argb;
        texel[3] = (uint8_t)(argb >> 24);
        ++i;
    }
    return t;
}

}  // namespace

TextureHandle GFX::CreateTextureFromArray(const std::vector<uint32_t>& array, int size) {
    return RowTexture(array, size);
}

TextureHandle GFX::CreateTextureFromList(const std::list<uint32_t>& list, int size) {
    return RowTexture(list, size);
}

}  // namespace Ostra
