// A texture drawn into a rectangle of the intro screen through a second texture, the
// mask, as one immediate quad with a material of its own (so the GUI tint plays no part).
#include "ui/ui.h"

namespace Zuvor {

void UI::DrawTextureWithMask(Rect rectangle, const TextureHandle& texture, const TextureHandle& mask) {
    engine::Context& ctx = engine::Current();
    if (!MaskMaterial) MaskMaterial = ctx.MakeMaterial(ctx.resources.LoadShader("UI/Shader/MaskShader"));
    MaskMaterial->SetTexture("SourceTexture", texture);
    MaskMaterial->SetTexture("MaskTexture", mask);
    MaskMaterial->SetMatrix("Matrix", engine::Mat4::Identity());
    MaskMaterial->ActivatePass(0);

    // Pixels (origin top-left) to -1..1: y0 is the top edge and y1 the bottom one, still
    // growing downwards; the mask shader turns y over on its way to clip space.
    const Rect r = Coord(rectangle);
    const float sw = (float)ctx.screenWidth, sh = (float)ctx.screenHeight;
    const float x0 = r.x / sw * 2 - 1;
    const float y0 = r.y / sh * 2 - 1;
    const float x1 = (r.x + r.width) / sw * 2 - 1;
    const float y1 = (r.y + r.height) / sh * 2 - 1;

    engine::Graphics& g = ctx.graphics;
    g.SaveTransform();
    g.SetOrthographic();
    g.Begin(engine::Assembly::Quads);
    g.TexCoord(0, 1);
    g.Vertex(x0, y0, 0);
    g.TexCoord(1, 1);
    g.Vertex(x1, y0, 0);
    g.TexCoord(1, 0);
    g.Vertex(x1, y1, 0);
    g.TexCoord(0, 0);
    g.Vertex(x0, y1, 0);
    g.End();
    g.RestoreTransform();
}

}  // namespace Zuvor
