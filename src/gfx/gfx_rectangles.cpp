// Rectangles: the soft outline of a plain and of a rounded rectangle over their meshes,
// the filled rectangle (a hard quad under its soft outline) and the filled rounded
// rectangle (three bands and four corner fans, sent as immediate vertices).
#include <cmath>

#include "gfx/gfx.h"
#include "gfx/outline_loops.h"

namespace Ostra {

namespace {

constexpr float kQuarter = 1.5707964f;
using outline::kFringe;

// The normal of an immediate fill vertex tells GfxShader whether "RotationMatrix"
// applies (z = 1, set by the slice fill). The rectangle fills send z = 0, so a matrix that
// a slice fill left on the shared material never turns them away from their outlines.
const Vec3 kUnrotated{0, 0, 0};

void BeginFill(engine::Assembly assembly, Color color) {
    engine::Graphics& g = engine::Current().graphics;
    g.SaveTransform();
    g.SetOrthographic();
    g.Begin(assembly);
    g.SetColor(color);
    g.Normal(kUnrotated);
}

void EndFill() {
    engine::Graphics& g = engine::Current().graphics;
    g.End();
    g.RestoreTransform();
}

}  // namespace

MeshHandle GFX::CreateRectangleMesh() {
    // The unit square 32 times, as closed loops of four lines; z holds the fringe offset
    // by which the shader moves the copy outwards (+) or inwards (-).
    MeshHandle mesh = engine::Current().MakeMesh();
    mesh->positions.reserve(8 * kFringe);
    std::vector<int> indices;
    indices.reserve(16 * kFringe);
    for (int k = 0; k < kFringe; ++k) {
        const float offsets[2] = {(float)k / kFringe, -(float)k / kFringe};
        for (float z : offsets) {
            const int base = (int)mesh->positions.size();
            mesh->positions.push_back({0, 0, z});
            mesh->positions.push_back({1, 0, z});
            mesh->positions.push_back({1, 1, z});
            mesh->positions.push_back({0, 1, z});
            for (int i = 0; i < 4; ++i) {
                indices.push_back(base + i);
                indices.push_back(base + (i + 1) % 4);
            }
        }
    }
    mesh->SetIndexList(std::move(indices), engine::Assembly::Lines);
    return mesh;
}

MeshHandle GFX::CreateRectangleArcMesh() {
    // The circle outline's loops with a corner selector in the texture coordinates: the
    // shader draws each quarter of the circle around its own corner centre, and the
    // segments whose ends lie in different quarters become the straight sides. The normal
    // holds the outward direction (x, y) and the fringe offset (z).
    return outline::BuildLoops([](engine::Mesh& m, float, int loop, int) {
        const Vec3 p = m.positions.back();
        m.texCoords.push_back({p.x > 0 ? 1.0f : 0.0f, p.y > 0 ? 1.0f : 0.0f});
        m.normalVectors.push_back(loop == 0 ? Vec3{} : Vec3{p.x, p.y, outline::FringeOf(loop)});
    });
}

void GFX::DrawRectangle(Rect rectangle, Color color) {
    FillSlot(RectangleMaterial, "Gfx/Shader/RectangleShader");
    engine::Material& m = *RectangleMaterial;
    m.SetFloat("X", rectangle.x);
    m.SetFloat("Y", rectangle.y);
    m.SetFloat("Width", rectangle.width);
    m.SetFloat("Height", rectangle.height);
    m.SetColor("Color", color);
    m.SetFloat("AliasDistance", AliasDistance(1));
    m.SetFloat("Aspect", Aspect());
    if (!RectangleMesh) RectangleMesh = CreateRectangleMesh();
    DrawStoredMesh(RectangleMaterial, RectangleMesh);
}

void GFX::DrawRectangleArc(Rect rectangle, Color color, float arc) {
    FillSlot(RectangleArcMaterial, "Gfx/Shader/RectangleArcShader");
    engine::Material& m = *RectangleArcMaterial;
    // "Width" and "Height" are the distances between the corner centres.
    m.SetFloat("X", rectangle.x);
    m.SetFloat("Y", rectangle.y);
    m.SetFloat("Width", rectangle.width - (arc + arc));
    m.SetFloat("Height", rectangle.height - (arc + arc));
    m.SetFloat("Arc", arc);
    m.SetColor("Color", color);
    m.SetFloat("AliasDistance", AliasDistance(1));
    m.SetFloat("Aspect", Aspect());
    if (!RectangleArcMesh) RectangleArcMesh = CreateRectangleArcMesh();
    DrawStoredMesh(RectangleArcMaterial, RectangleArcMesh);
}

void GFX::DrawRectangleFill(Rect rectangle, Color color) {
    FillSlot(Material, "Gfx/Shader/GfxShader");
    Material->SetFloat("Aspect", Aspect());
    Material->ActivatePass(0);

    const float x = rectangle.x, y = rectangle.y, w = rectangle.width, h = rectangle.height;
    engine::Graphics& g = engine::Current().graphics;
    BeginFill(engine::Assembly::Quads, color);
    g.Vertex(x, y, 0);
    g.Vertex(x + w, y, 0);
    g.Vertex(x + w, y + h, 0);
    g.Vertex(x, y + h, 0);
    EndFill();

    // The soft edge comes from the outline drawn over the fill's hard edge.
    DrawRectangle(rectangle, color);
}

void GFX::DrawRectangleArcFill(Rect rectangle, Color color, float arc) {
    FillSlot(Material, "Gfx/Shader/GfxShader");
    Material->SetFloat("Aspect", Aspect());
    Material->ActivatePass(0);

    const float x = rectangle.x, y = rectangle.y, w = rectangle.width, h = rectangle.height, a = arc;
    engine::Graphics& g = engine::Current().graphics;

    // The middle band over the full width, and the bands between the corners at the
    // smallest and the largest y.
    BeginFill(engine::Assembly::Quads, color);
    g.Vertex(x, y + a, 0);
    g.Vertex(x + w, y + a, 0);
    g.Vertex(x + w, y + h - a, 0);
    g.Vertex(x, y + h - a, 0);
    g.Vertex(x + a, y, 0);
    g.Vertex(x + w - a, y, 0);
    g.Vertex(x + w - a, y + a, 0);
    g.Vertex(x + a, y + a, 0);
    g.Vertex(x + a, y + h, 0);
    g.Vertex(x + w - a, y + h, 0);
    g.Vertex(x + w - a, y + h - a, 0);
    g.Vertex(x + a, y + h - a, 0);
    EndFill();

    // Four quarter-circle fans, each from the side parallel to the x axis (t = 0) to the
    // side parallel to the y axis (t = pi / 2). sx and sy point from the corner centre
    // towards the corner.
    struct Fan {
        float cx, cy, sx, sy;
    };
    const Fan fans[4] = {
        {x + a, y + a, -1, -1},
        {x + w - a, y + a, 1, -1},
        {x + a, y + h - a, -1, 1},
        {x + w - a, y + h - a, 1, 1},
    };
    BeginFill(engine::Assembly::Triangles, color);
    for (const Fan& f : fans) {
        auto at = [&](int i) {
            const float t = (float)i * kQuarter * 0.0625f;
            return Vec3{f.cx + f.sx * std::sin(t) * a, f.cy + f.sy * std::cos(t) * a, 0};
        };
        for (int i = 0; i < 16; ++i) {
            g.Vertex(f.cx, f.cy, 0);
            g.Vertex(at(i));
            g.Vertex(at(i + 1));
        }
    }
    EndFill();
}

}  // namespace Ostra
