// The intro's sun: a fan of thin rays about a common centre, every other wedge of a
// full turn, built once on creation and drawn with its own shader.
#include <algorithm>
#include <cmath>

#include "intro/intro.h"

namespace Zuvor {

void INTRO::CreateSunMesh() {
    engine::Context& ctx = Ctx();
    if (!SunMesh)
        SunMesh = ctx.MakeMesh();
    else
        SunMesh->Clear();

    const int n = std::max(SunCount, 0);
    constexpr float kPi = 3.1415927f;
    std::vector<engine::Vec3> positions((size_t)n * 3);
    std::vector<engine::Color> white((size_t)n * 3, engine::Color{1, 1, 1, 1});
    std::vector<int> indices((size_t)n * 3);
    for (int j = 0; j < n; ++j) {
        // Angles run from +y towards +x: ray j is the wedge from 2j to 2j + 1 of 2n parts.
        const float theta1 = (float)(2 * j) * kPi / (float)n;
        const float theta2 = (float)(2 * j + 1) * kPi / (float)n;
        positions[3 * j] = {0, 0, 0};
        positions[3 * j + 1] = engine::Vec3{std::sin(theta1), std::cos(theta1), 0} * 1.5f;
        positions[3 * j + 2] = engine::Vec3{std::sin(theta2), std::cos(theta2), 0} * 1.5f;
        for (int c = 0; c < 3; ++c) indices[3 * j + c] = 3 * j + c;
    }
    SunMesh->positions = std::move(positions);
    SunMesh->vertexColors = std::move(white);
    SunMesh->SetIndexList(std::move(indices), engine::Assembly::Triangles);
}

void INTRO::RenderSunMesh() {
    SunMaterial->SetVector("Center", {SunCenter.x, SunCenter.y, 0, 0});
    SunMaterial->SetColor("Color", {1, 1, 1, 1});
    SunMaterial->ActivatePass(0);
    Ctx().graphics.DrawMesh(SunMesh, engine::Mat4::Identity());
}

}  // namespace Zuvor
