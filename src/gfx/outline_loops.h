// What the shape files share: the single-precision angle constants, the fringe count,
// and the builder of the 33 loops of 255 segments that the circle, slice and rounded
// rectangle outlines all draw (the centre loop, 16 outer and 16 inner fringe copies,
// every segment with two vertices of its own and one line).
#pragma once

#include <cmath>
#include <vector>

#include "engine/context.h"
#include "engine/render/mesh.h"

namespace Ostra::outline {

constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 6.2831855f;
constexpr int kSegments = 255;  // segments of one loop; 256 angles with the last at a full turn
constexpr int kFringe = 16;     // fringe copies on each side of an outline
constexpr int kLoops = 1 + 2 * kFringe;

// The fringe offset of a loop: 0 for the centre loop 0, +k/16 for loop 1 + k, -k/16 for
// loop 17 + k.
inline float FringeOf(int loop) {
    if (loop >= 1 && loop <= kFringe) return (float)(loop - 1) / (float)kFringe;
    if (loop > kFringe) return -(float)(loop - 1 - kFringe) / (float)kFringe;
    return 0.0f;
}

// theta_n = n x 2 pi / 255 in single precision, so theta_255 is exactly a full turn.
inline float Angle(int n) { return (float)n * kTwoPi / (float)kSegments; }

// Builds the loops; `channels(mesh, theta, loop, segment)` appends the normal and texture
// coordinates of the vertex at angle theta (its position, the unit circle, is set here).
template <class Channels>
engine::MeshHandle BuildLoops(Channels&& channels) {
    engine::MeshHandle mesh = engine::Current().MakeMesh();
    const size_t count = (size_t)kLoops * kSegments * 2;
    mesh->positions.reserve(count);
    mesh->normalVectors.reserve(count);
    mesh->texCoords.reserve(count);
    std::vector<int> indices;
    indices.reserve(count);
    for (int loop = 0; loop < kLoops; ++loop)
        for (int s = 0; s < kSegments; ++s)
            for (int end = 0; end < 2; ++end) {
                const float theta = Angle(s + end);
                indices.push_back((int)mesh->positions.size());
                mesh->positions.push_back({std::sin(theta), std::cos(theta), 0});
                channels(*mesh, theta, loop, s);
            }
    mesh->SetIndexList(std::move(indices), engine::Assembly::Lines);
    return mesh;
}

}  // namespace Ostra::outline
