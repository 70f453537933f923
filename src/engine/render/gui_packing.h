// Where a scene's GUI pictures go on the GPU, from their sizes and chains alone: which
// texture array each one shares, its layer, and its place on that layer. Plain
// arithmetic, no GL: the renderer's GUI pictures make the arrays and upload into them.
#pragma once

#include <vector>

namespace engine::gl {

// A picture as the plan sees it.
struct PictureShape {
    int width = 0, height = 0;  // level 0, as the picture was made
    int firstLevel = 0;         // the finest level loaded; the picture goes up from it
    int levels = 1;             // levels loaded, from firstLevel on
    bool linear = true;
};

// A texture array of the plan, at the level its pictures go up from.
struct ArrayShape {
    int width = 0, height = 0, layers = 0, levels = 1;
};

// One picture's place. Coordinates are texels of the array's first level.
struct PicturePlace {
    // Alone: an array of its own, made when its levels are known (nearest filtering, too
    // large, or a chain without cell-aligned sides). SizeArray: a layer of an array of
    // pictures of one size, with their whole chains. Cells: aligned cells of an array
    // shared with other chained pictures, its levels down to 1 / kCell of the picture as
    // made. Plain: a picture without a chain, packed with others with a one-texel border.
    enum class Kind { Alone, SizeArray, Cells, Plain };
    Kind kind = Kind::Alone;
    int array = -1;  // into the plan's arrays; -1 for Alone
    int layer = 0;
    int x = 0, y = 0;       // the picture's first texel
    int width = 0, height = 0;  // its size at the first level
    int border = 0;         // texels around it that repeat its edges
    int levels = 1;         // of its array (Alone: at most this many)
    bool whole = true;      // it covers its whole layer, so it may repeat
};

struct PicturePlan {
    std::vector<PicturePlace> places;  // one per shape, in their order
    std::vector<ArrayShape> arrays;
};

// Pictures on a shared array sit on cells of this many texels (at level 0 as made), with
// a border as wide that repeats their edges, so that each of their levels down to
// 1 / kCell lies on whole texels of its own and bilinear filtering at every level stays
// inside the picture.
constexpr int kCell = 16;
constexpr int kCellLevels = 5;  // 1, 1/2, 1/4, 1/8, 1/16
// A size that this many chained pictures share gets an array of its own, a layer each
// (the key stages), with their whole chains.
constexpr int kSharedSizeArray = 4;

// Levels of a full chain down to 1 x 1.
int FullChain(int width, int height);

// The plan for `shapes` within the GPU's limits. A picture loaded from a coarser level
// goes where it would go loaded whole, its array starting at that level: what it draws
// from the levels it has is what it drew before.
PicturePlan PlanPictures(const std::vector<PictureShape>& shapes, int maxSize, int maxLayers);

}  // namespace engine::gl
