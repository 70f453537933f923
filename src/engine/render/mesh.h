// Meshes: positions, normal vectors, texture coordinates, vertex colours and one index
// list of lines, quads or triangles. Plain data; the renderer uploads a mesh when its
// version changes.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/math.h"
#include "engine/render/assembly.h"
#include "engine/resources/assets.h"

namespace engine {

struct Mesh {
    uint64_t uid = NextResourceId();
    std::vector<Vec3> positions;
    std::vector<Vec3> normalVectors;
    std::vector<Vec2> texCoords;
    std::vector<Color> vertexColors;
    std::vector<int> indices;
    Assembly assembly = Assembly::Triangles;
    uint32_t version = 0;

    void Clear() {
        positions.clear();
        normalVectors.clear();
        texCoords.clear();
        vertexColors.clear();
        indices.clear();
        ++version;
    }
    void SetIndexList(std::vector<int> list, Assembly a) {
        indices = std::move(list);
        assembly = a;
        ++version;
    }
};
using MeshHandle = std::shared_ptr<Mesh>;

}  // namespace engine
