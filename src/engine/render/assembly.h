// How vertices join: in pairs into lines, in fours into quads (drawn as two triangles),
// in threes into triangles. Immediate draws and mesh index lists use the same kinds.
#pragma once

#include <cstdint>

namespace engine {

enum class Assembly : uint8_t { Lines, Quads, Triangles };

}  // namespace engine
