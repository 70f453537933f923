// Meshes: positions, normals, texture coordinates, colours and one index list with
// one topology. Plain data; the renderer uploads a mesh when its version changes.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/math.h"
#include "engine/resources/assets.h"

namespace engine {

enum class Topology { Lines, Quads, Triangles };

struct Mesh {
    uint64_t uid = NextResourceId();
    std::vector<Vec3> vertices;
    std::vector<Vec3> normals;
    std::vector<Vec2> uv;
    std::vector<Color> colors;
    std::vector<int> indices;
    Topology topology = Topology::Triangles;
    uint32_t version = 0;

    void Clear() {
        vertices.clear();
        normals.clear();
        uv.clear();
        colors.clear();
        indices.clear();
        ++version;
    }
    void SetIndices(std::vector<int> list, Topology t) {
        indices = std::move(list);
        topology = t;
        ++version;
    }
};
using MeshHandle = std::shared_ptr<Mesh>;

}  // namespace engine
