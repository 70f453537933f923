// Lines and circles: the soft line, the circle outline, the circular band and the
// filled disc, with the four meshes they draw. The outline meshes carry their soft edge
// as fringe copies (16 on each side of the outline) that the shaders spread over a few
// pixels; the band and the disc are drawn hard-edged and then outlined.
#include <cmath>

#include "gfx/gfx.h"
#include "gfx/outline_loops.h"

namespace Ostra {

namespace {

using outline::kFringe;
using outline::kSegments;

Vec3 Rim(int n) {
    const float theta = outline::Angle(n);
    return {std::sin(theta), std::cos(theta), 0};
}

engine::Vec4 Point(Vec3 p) { return {p.x, p.y, p.z, 0}; }

}  // namespace

MeshHandle GFX::CreateLineMesh() {
    // 32 copies of the line from x = 0 to x = 1, the fringe offset in y: +k/16 and -k/16.
    MeshHandle mesh = engine::Current().MakeMesh();
    mesh->positions.reserve(4 * kFringe);
    std::vector<int> indices;
    indices.reserve(4 * kFringe);
    for (int k = 0; k < kFringe; ++k) {
        const float f = (float)k / (float)kFringe;
        mesh->positions.push_back({0, f, 0});
        mesh->positions.push_back({1, f, 0});
        mesh->positions.push_back({0, -f, 0});
        mesh->positions.push_back({1, -f, 0});
    }
    for (int i = 0; i < 4 * kFringe; ++i) indices.push_back(i);
    mesh->SetIndexList(std::move(indices), engine::Assembly::Lines);
    return mesh;
}

MeshHandle GFX::CreateCircleMesh() {
    // Every loop is the unit circle; the texture u holds the fringe offset and the normal
    // the outward direction along which the shader moves it (none for the centre loop).
    return outline::BuildLoops([](engine::Mesh& m, float, int loop, int) {
        const Vec3 p = m.positions.back();
        m.normalVectors.push_back(loop == 0 ? Vec3{} : p);
        m.texCoords.push_back({outline::FringeOf(loop), 0});
    });
}

MeshHandle GFX::CreateCircleBarMesh() {
    // 256 pairs on the unit circle: u = 0 marks the inner edge, u = 1 the outer one; the
    // shader puts them at "SizeStart" and "SizeEnd". 255 quads close the ring.
    MeshHandle mesh = engine::Current().MakeMesh();
    mesh->positions.reserve(2 * (kSegments + 1));
    mesh->texCoords.reserve(2 * (kSegments + 1));
    for (int n = 0; n <= kSegments; ++n) {
        const Vec3 p = Rim(n);
        mesh->positions.push_back(p);
        mesh->texCoords.push_back({0, 0});
        mesh->positions.push_back(p);
        mesh->texCoords.push_back({1, 0});
    }
    std::vector<int> indices;
    indices.reserve(4 * kSegments);
    for (int s = 0; s < kSegments; ++s) {
        indices.push_back(2 * s);
        indices.push_back(2 * s + 1);
        indices.push_back(2 * s + 3);
        indices.push_back(2 * s + 2);
    }
    mesh->SetIndexList(std::move(indices), engine::Assembly::Quads);
    return mesh;
}

MeshHandle GFX::CreateCircleFillMesh() {
    // A fan from the centre (vertex 0) over 256 rim points; the last lies on the first.
    MeshHandle mesh = engine::Current().MakeMesh();
    mesh->positions.reserve(kSegments + 2);
    mesh->positions.push_back({0, 0, 0});
    for (int n = 0; n <= kSegments; ++n) mesh->positions.push_back(Rim(n));
    std::vector<int> indices;
    indices.reserve(3 * kSegments);
    for (int i = 1; i <= kSegments; ++i) {
        indices.push_back(0);
        indices.push_back(i);
        indices.push_back(i + 1);
    }
    mesh->SetIndexList(std::move(indices), engine::Assembly::Triangles);
    return mesh;
}

void GFX::DrawLine(Vec3 positionStart, Vec3 positionEnd, Color color, float blur) {
    FillSlot(LineMaterial, "Gfx/Shader/LineShader");
    // The fringe copies spread along the line's normal in the x-y plane: (d.y, -d.x),
    // which points down for a line drawn from left to right. A line of no length has
    // no direction, and its copies stay on the line.
    const Vec3 d = positionEnd - positionStart;
    Vec3 normal{d.y, -d.x, 0};
    const float length = std::sqrt(normal.x * normal.x + normal.y * normal.y);
    normal = length > 0.00001f ? normal * (1 / length) : Vec3{};

    engine::Material& m = *LineMaterial;
    m.SetVector("PositionStart", Point(positionStart));
    m.SetVector("PositionEnd", Point(positionEnd));
    m.SetVector("Normal", Point(normal));
    m.SetColor("Color", color);
    m.SetFloat("AliasDistance", AliasDistance(blur));
    m.SetFloat("Aspect", Aspect());
    if (!LineMesh) LineMesh = CreateLineMesh();
    DrawStoredMesh(LineMaterial, LineMesh);
}

void GFX::DrawCircle(Vec3 position, Color color, float size) { DrawCircle(position, color, size, Mat4::Identity()); }

void GFX::DrawCircle(Vec3 position, Color color, float size, const Mat4& matrix) {
    FillSlot(CircleMaterial, "Gfx/Shader/CircleShader");
    engine::Material& m = *CircleMaterial;
    m.SetFloat("Size", size);
    m.SetColor("Color", color);
    m.SetVector("Position", Point(position));
    m.SetFloat("AliasDistance", AliasDistance(1));
    m.SetFloat("Aspect", Aspect());
    m.SetMatrix("Matrix", matrix);
    if (!CircleMesh) CircleMesh = CreateCircleMesh();
    DrawStoredMesh(CircleMaterial, CircleMesh);
}

void GFX::DrawCircleBar(Vec3 position, Color color, float sizeStart, float sizeEnd) {
    FillSlot(CircleBarMaterial, "Gfx/Shader/CircleBarShader");
    engine::Material& m = *CircleBarMaterial;
    m.SetFloat("SizeStart", sizeStart);
    m.SetFloat("SizeEnd", sizeEnd);
    m.SetColor("Color", color);
    m.SetVector("Position", Point(position));
    m.SetFloat("AliasDistance", AliasDistance(1));
    m.SetFloat("Aspect", Aspect());
    if (!CircleBarMesh) CircleBarMesh = CreateCircleBarMesh();
    DrawStoredMesh(CircleBarMaterial, CircleBarMesh);
    // The band's hard edges, softened by an outline on each.
    DrawCircle(position, color, sizeStart);
    DrawCircle(position, color, sizeEnd);
}

void GFX::DrawCircleFill(Vec3 position, Color color, float size) {
    DrawCircleFill(position, color, size, Mat4::Identity());
}

void GFX::DrawCircleFill(Vec3 position, Color color, float size, const Mat4& matrix) {
    FillSlot(CircleFillMaterial, "Gfx/Shader/CircleFillShader");
    engine::Material& m = *CircleFillMaterial;
    m.SetFloat("Size", size);
    m.SetColor("Color", color);
    m.SetVector("Position", Point(position));
    m.SetFloat("Aspect", Aspect());
    m.SetMatrix("Matrix", matrix);
    if (!CircleFillMesh) CircleFillMesh = CreateCircleFillMesh();
    DrawStoredMesh(CircleFillMaterial, CircleFillMesh);
    // The fan's rim is hard; the outline of the same size gives it the soft edge.
    DrawCircle(position, color, size, matrix);
}

}  // namespace Ostra
