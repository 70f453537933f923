// Circle slices and rotators: the slice outline (two partial arcs and two soft straight
// edges), the filled slice sent as immediate quads, the rotator (a ring of short soft
// dashes), and the two meshes they draw.
#include <cmath>

#include "gfx/gfx.h"
#include "gfx/outline_loops.h"

namespace Ostra {

namespace {

using outline::kPi;
using outline::kTwoPi;
constexpr int kRotatorLayers = 16;
constexpr int kRotatorPairs = 150;  // vertex pairs per layer: 75 dashes and 75 gaps

engine::Vec4 Point(Vec3 p) { return {p.x, p.y, p.z, 0}; }

// The direction of a slice bound, a fraction of a full turn: 0 is up, 0.25 right.
Vec3 Direction(float turn) {
    float angle = (turn + turn) * kPi;
    return {std::sin(angle), std::cos(angle), 0};
}

}  // namespace

MeshHandle GFX::CreateCircleSliceMesh() {
    // The circle outline's loops, plus the segment's start as a turn fraction in texture
    // v, so that the shader can keep only the segments inside the slice.
    return outline::BuildLoops([](engine::Mesh& m, float, int loop, int segment) {
        const Vec3 p = m.positions.back();
        m.normalVectors.push_back(loop == 0 ? Vec3{} : p);
        m.texCoords.push_back({outline::FringeOf(loop), (float)segment / (float)outline::kSegments});
    });
}

MeshHandle GFX::CreateRotatorMesh() {
    // 16 layers of the same 75 dashes; each layer is a little longer (0.001 rad at each
    // end) and wider (1/1600 of the band at each edge) than the one before, and carries
    // its layer in texture v, so that the shader fades the outer layers into a soft edge.
    MeshHandle mesh = engine::Current().MakeMesh();
    const size_t count = (size_t)kRotatorLayers * kRotatorPairs * 2;
    mesh->positions.reserve(count);
    mesh->texCoords.reserve(count);
    std::vector<int> indices;
    indices.reserve((size_t)kRotatorLayers * (kRotatorPairs / 2) * 4);
    for (int a = 0; a < kRotatorLayers; ++a) {
        const int base = (int)mesh->positions.size();
        const float widen = (float)a * 0.01f * 0.0625f;
        const float layer = (float)a * 0.0625f;
        for (int e = 0; e < kRotatorPairs; ++e) {
            const float sigma = (e % 2 == 0) ? -1.0f : 1.0f;
            const float phi = sigma * (float)a * 0.001f + (float)e * kTwoPi / (float)kRotatorPairs;
            const Vec3 p{std::sin(phi), std::cos(phi), 0};
            mesh->positions.push_back(p);
            mesh->texCoords.push_back({-widen, layer});
            mesh->positions.push_back(p);
            mesh->texCoords.push_back({1 + widen, layer});
        }
        for (int k = 0; k < kRotatorPairs / 2; ++k) {
            indices.push_back(base + 4 * k);
            indices.push_back(base + 4 * k + 1);
            indices.push_back(base + 4 * k + 3);
            indices.push_back(base + 4 * k + 2);
        }
    }
    mesh->SetIndexList(std::move(indices), engine::Assembly::Quads);
    return mesh;
}

void GFX::DrawCircleSlice(Vec3 position, Color color, float sliceStart, float sliceEnd, float sizeStart,
                          float sizeEnd) {
    FillSlot(CircleSliceMaterial, "Gfx/Shader/CircleSliceShader");
    engine::Material& m = *CircleSliceMaterial;

    // The inner arc, then the outer one; every parameter is set again for each.
    const float sizes[2] = {sizeStart, sizeEnd};
    for (float size : sizes) {
        m.SetFloat("Size", size);
        m.SetFloat("SliceStart", sliceStart);
        m.SetFloat("SliceEnd", sliceEnd);
        m.SetColor("Color", color);
        m.SetVector("Position", Point(position));
        m.SetFloat("AliasDistance", AliasDistance(1));
        m.SetFloat("Aspect", Aspect());
        if (!CircleSliceMesh) CircleSliceMesh = CreateCircleSliceMesh();
        DrawStoredMesh(CircleSliceMaterial, CircleSliceMesh);
    }

    // The two straight edges close the outline, from the inner radius to the outer one.
    const Vec3 start = Direction(sliceStart);
    DrawLine(position + start * sizeStart, position + start * sizeEnd, color, 1);
    const Vec3 end = Direction(sliceEnd);
    DrawLine(position + end * sizeStart, position + end * sizeEnd, color, 1);
}

void GFX::DrawCircleSliceFill(Vec3 position, Color color, float sliceStart, float sliceEnd, float sizeStart,
                              float sizeEnd) {
    DrawCircleSliceFill(position, color, sliceStart, sliceEnd, sizeStart, sizeEnd, Mat4::Identity());
}

void GFX::DrawCircleSliceFill(Vec3 position, Color color, float sliceStart, float sliceEnd, float sizeStart,
                              float sizeEnd, const Mat4& matrix) {
    FillSlot(Material, "Gfx/Shader/GfxShader");
    Material->SetFloat("Aspect", Aspect());
    Material->SetMatrix("RotationMatrix", matrix);
    Material->ActivatePass(0);

    engine::Graphics& g = engine::Current().graphics;
    g.SaveTransform();
    g.SetOrthographic();
    g.Begin(engine::Assembly::Quads);
    g.SetColor(color);
    // "RotationMatrix" stays on the shared material after this call, and the rectangle
    // fills never set it. So GfxShader applies it only where the vertex normal asks for
    // it: z = 1 says "rotate", and x, y name the pivot, here the slice's own centre, so
    // that a rotation turns the slice about its centre. The rectangle fills send z = 0.
    g.Normal({position.x, position.y, 1});
    const float a0 = (sliceStart + sliceStart) * kPi;
    const float span = (sliceEnd - sliceStart) * 2 * kPi;
    auto at = [&](float angle, float radius) {
        return Vec3{position.x + std::sin(angle) * radius, position.y + std::cos(angle) * radius, 0};
    };
    float angle = a0;
    for (int i = 0; i < 64; ++i) {
        const float next = a0 + span * (float)(i + 1) * 0.015625f;
        g.Vertex(at(angle, sizeStart));
        g.Vertex(at(next, sizeStart));
        g.Vertex(at(next, sizeEnd));
        g.Vertex(at(angle, sizeEnd));
        angle = next;
    }
    g.End();
    g.Normal({0, 0, 0});  // the marker is for this fill only, not for later immediate draws
    g.RestoreTransform();
}

void GFX::DrawRotator(Vec3 position, Color color, float sizeStart, float sizeEnd) {
    DrawRotator(position, color, sizeStart, sizeEnd, Mat4::Identity());
}

void GFX::DrawRotator(Vec3 position, Color color, float sizeStart, float sizeEnd, const Mat4& matrix) {
    FillSlot(RotatorMaterial, "Gfx/Shader/RotatorShader");
    engine::Material& m = *RotatorMaterial;
    m.SetFloat("SizeStart", sizeStart);
    m.SetFloat("SizeEnd", sizeEnd);
    m.SetColor("Color", color);
    m.SetVector("Position", Point(position));
    m.SetFloat("AliasDistance", AliasDistance(1));
    m.SetFloat("Aspect", Aspect());
    m.SetMatrix("Matrix", matrix);
    if (!RotatorMesh) RotatorMesh = CreateRotatorMesh();
    DrawStoredMesh(RotatorMaterial, RotatorMesh);
}

}  // namespace Ostra
