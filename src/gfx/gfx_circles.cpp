// Lines and circles: the soft line, the circle outline, the circular band and the
// filled disc, with the four meshes they draw. The outline meshes carry their soft edge
// as fringe copies (16 on each side of the outline) that the shaders spread over a few
// pixels; the band and the disc are drawn hard-edged and then outlined.
#include <cmath>

#include "gfx/gfx.h"

namespace Ostra {

namespace {

constexpr float kTwoPi = 6.2831855f;
constexpr int kSegments = 255;  // segments of one loop; 256 angles with the last at a full turn
constexpr int kFringe = 16;     // fringe copies on each side of an outline

// theta_n = n x 2 pi / 255 in single precision, so theta_255 is exactly a full turn.
Vec3 Rim(int n) {
    const float theta = (float)n * kTwoPi / (float)kSegments;
    return {std::sin(theta), std::cos(theta), 0};
}

engine::Vec4 Point(Vec3 p) { return {p.x, p.y, p.z, 0}; }

}  // namespace

MeshHandle GFX::CreateLineMesh() {
    // 32 copies of the line from x = 0 to x = 1, the fringe offset in y: +k/16 and -k/16.
    MeshHandle mesh = engine::Current().MakeMesh();
    mesh->vertices.reserve(4 * kFringe);
    std::vector<int> indices;
    indices.reserve(4 * kFringe);
    for (int k = 0; k < kFringe; ++k) {
        const float f = (float)k / (float)kFringe;
        mesh->vertices.push_back({0, f, 0});
        mesh->vertices.push_back({1, f, 0});
        mesh->vertices.push_back({0, -f, 0});
        mesh->vertices.push_back({1, -f, 0});
    }
    for (int i = 0; i < 4 * kFringe; ++i) indices.push_back(i);
    mesh->SetIndices(std::move(indices), engine::Topology::Lines);
    return mesh;
}

MeshHandle GFX::CreateCircleMesh() {
    // 33 loops of the unit circle: the centre loop (no normal, offset 0), then 16 outer
    // and 16 inner fringe loops whose normal is the outward direction and whose texture u
    // is the fringe offset. Each segment has two vertices of its own.
    MeshHandle mesh = engine::Current().MakeMesh();
    const int loops = 1 + 2 * kFringe;
    const size_t count = (size_t)loops * kSegments * 2;
    mesh->vertices.reserve(count);
    mesh->normals.reserve(count);
    mesh->uv.reserve(count);
    std::vector<int> indices;
    indices.reserve(count);
    for (int loop = 0; loop < loops; ++loop) {
        float fringe = 0;
        if (loop >= 1 && loop <= kFringe) fringe = (float)(loop - 1) / (float)kFringe;
        if (loop > kFringe) fringe = -(float)(loop - 1 - kFringe) / (float)kFringe;
        const bool centre = loop == 0;
        for (int s = 0; s < kSegments; ++s) {
            for (int end = 0; end < 2; ++end) {
                const Vec3 p = Rim(s + end);
                indices.push_back((int)mesh->vertices.size());
                mesh->vertices.push_back(p);
                mesh->normals.push_back(centre ? Vec3{} : p);
                mesh->uv.push_back({fringe, 0});
            }
        }
    }
    mesh->SetIndices(std::move(indices), engine::Topology::Lines);
    return mesh;
}

MeshHandle GFX::CreateCircleBarMesh() {
    // 256 pairs on the unit circle: u = 0 marks the inner edge, u = 1 the outer one; the
    // shader puts them at "SizeStart" and "SizeEnd". 255 quads close the ring.
    MeshHandle mesh = engine::Current().MakeMesh();
    mesh->vertices.reserve(2 * (kSegments + 1));
    mesh->uv.reserve(2 * (kSegments + 1));
    for (int n = 0; n <= kSegments; ++n) {
        const Vec3 p = Rim(n);
        mesh->vertices.push_back(p);
        mesh->uv.push_back({0, 0});
        mesh->vertices.push_back(p);
        mesh->uv.push_back({1, 0});
    }
    std::vector<int> indices;
    indices.reserve(4 * kSegments);
    for (int s = 0; s < kSegments; ++s) {
        indices.push_back(2 * s);
        indices.push_back(2 * s + 1);
        indices.push_back(2 * s + 3);
        indices.push_back(2 * s + 2);
    }
    mesh->SetIndices(std::move(indices), engine::Topology::Quads);
    return mesh;
}

MeshHandle GFX::CreateCircleFillMesh() {
    // A fan from the centre (vertex 0) over 256 rim points; the last lies on the first.
    MeshHandle mesh = engine::Current().MakeMesh();
    mesh->vertices.reserve(kSegments + 2);
    mesh->vertices.push_back({0, 0, 0});
    for (int n = 0; n <= kSegments; ++n) mesh->vertices.push_back(Rim(n));
    std::vector<int> indices;
    indices.reserve(3 * kSegments);
    for (int i = 1; i <= kSegments; ++i) {
        indices.push_back(0);
        indices.push_back(i);
        indices.push_back(i + 1);
    }
    mesh->SetIndices(std::move(indices), engine::Topology::Triangles);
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
