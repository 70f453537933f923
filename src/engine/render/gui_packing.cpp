// The layout of a scene's GUI pictures on texture arrays: pictures of a size that several
// share get an array of their own, chained pictures with cell-aligned sides share arrays
// on aligned cells, pictures without a chain share one more; skyline packing in layers as
// wide as the widest picture.
#include "engine/render/gui_packing.h"

#include <algorithm>
#include <map>
#include <tuple>

namespace engine::gl {

int FullChain(int w, int h) {
    int levels = 1;
    while ((w >> levels) > 0 || (h >> levels) > 0) ++levels;
    return levels;
}

namespace {

int Side(int size, int level) { return std::max(1, size >> level); }

// Bottom-left on a skyline, on a grid of `unit` texels (cells are whole multiples of
// it), in layers as wide as the widest picture: every GPU byte of a software rasteriser
// is the process's own memory, and shelves waste a quarter of it here. `list` holds
// indices of `sizes` (the sides the packing is done at); places get positions and layers,
// the array its size at the packing's level.
void Pack(std::vector<int>& list, const std::vector<std::pair<int, int>>& sizes, int border, int maxSize,
          std::vector<PicturePlace>& places, ArrayShape& array) {
    // Largest first (of the orders tried, the one that leaves the least unused here).
    std::stable_sort(list.begin(), list.end(), [&](int a, int b) {
        return (long)sizes[a].first * sizes[a].second > (long)sizes[b].first * sizes[b].second;
    });
    const int unit = border == 1 ? 4 : kCell;
    auto units = [&](int texels) { return (texels + unit - 1) / unit; };
    int cols = 0;
    for (int i : list) cols = std::max(cols, units(sizes[i].first + 2 * border));
    cols = std::min(cols, maxSize / unit);
    const int rowsMax = maxSize / unit;
    std::vector<int> sky(cols, 0);
    int layer = 0, rows = 0;
    for (int i : list) {
        const int w = std::min(cols, units(sizes[i].first + 2 * border)), h = units(sizes[i].second + 2 * border);
        int bestX = 0, bestY = -1;
        for (int x = 0; x + w <= cols; ++x) {
            const int y = *std::max_element(sky.begin() + x, sky.begin() + x + w);
            if (bestY < 0 || y < bestY) bestX = x, bestY = y;
        }
        if (bestY + h > rowsMax) {
            ++layer;
            std::fill(sky.begin(), sky.end(), 0);
            bestX = bestY = 0;
        }
        std::fill(sky.begin() + bestX, sky.begin() + bestX + w, bestY + h);
        rows = std::max(rows, bestY + h);
        PicturePlace& p = places[i];
        p.layer = layer;
        p.x = bestX * unit + border;
        p.y = bestY * unit + border;
        p.whole = false;
        p.border = border;
    }
    array.width = cols * unit;
    array.height = (layer > 0 ? rowsMax : rows) * unit;
    array.layers = layer + 1;
}

}  // namespace

PicturePlan PlanPictures(const std::vector<PictureShape>& shapes, int maxSize, int maxLayers) {
    using Kind = PicturePlace::Kind;
    PicturePlan plan;
    plan.places.resize(shapes.size());
    // Chained pictures by their size as made and the level they go up from.
    std::map<std::tuple<int, int, int>, int> sizes;
    for (const PictureShape& s : shapes)
        if (s.levels > 1) ++sizes[{s.width, s.height, s.firstLevel}];
    std::vector<int> bySize, plain;
    std::map<int, std::vector<int>> cells;  // by first level
    for (size_t i = 0; i < shapes.size(); ++i) {
        const PictureShape& s = shapes[i];
        PicturePlace& p = plan.places[i];
        p.width = Side(s.width, s.firstLevel);
        p.height = Side(s.height, s.firstLevel);
        p.levels = s.levels;
        if (!s.linear || s.width + 2 * kCell > maxSize || s.height + 2 * kCell > maxSize) {
            p.kind = Kind::Alone;
        } else if (s.levels > 1 && sizes[{s.width, s.height, s.firstLevel}] >= kSharedSizeArray) {
            p.kind = Kind::SizeArray;
            bySize.push_back((int)i);
        } else if (s.levels > 1 && s.width % kCell == 0 && s.height % kCell == 0 && s.firstLevel < kCellLevels) {
            p.kind = Kind::Cells;
            cells[s.firstLevel].push_back((int)i);
        } else if (s.levels == 1) {
            p.kind = Kind::Plain;
            plain.push_back((int)i);
        }
    }

    // Pictures of a shared size: one array per size, a layer each, their whole chains.
    std::stable_sort(bySize.begin(), bySize.end(), [&](int a, int b) {
        return std::tuple(shapes[a].width, shapes[a].height, shapes[a].firstLevel) <
               std::tuple(shapes[b].width, shapes[b].height, shapes[b].firstLevel);
    });
    for (size_t i = 0; i < bySize.size();) {
        const PictureShape& first = shapes[bySize[i]];
        size_t end = i;
        while (end < bySize.size() && (int)(end - i) < maxLayers && shapes[bySize[end]].width == first.width &&
               shapes[bySize[end]].height == first.height && shapes[bySize[end]].firstLevel == first.firstLevel)
            ++end;
        const int w = Side(first.width, first.firstLevel), h = Side(first.height, first.firstLevel);
        plan.arrays.push_back({w, h, (int)(end - i), FullChain(w, h)});
        for (size_t k = i; k < end; ++k) {
            PicturePlace& p = plan.places[bySize[k]];
            p.array = (int)plan.arrays.size() - 1;
            p.layer = (int)(k - i);
            p.levels = plan.arrays.back().levels;
        }
        i = end;
    }

    // Chained pictures on cells, packed at their size as made; a group that goes up from
    // a coarser level takes that level of the layout, whose cells and borders still lie on
    // whole texels.
    std::vector<std::pair<int, int>> made, loaded;
    for (const PictureShape& s : shapes) {
        made.emplace_back(s.width, s.height);
        loaded.emplace_back(Side(s.width, s.firstLevel), Side(s.height, s.firstLevel));
    }
    for (auto& [level, list] : cells) {
        ArrayShape a;
        Pack(list, made, kCell, maxSize, plan.places, a);
        a.width >>= level;
        a.height >>= level;
        a.levels = kCellLevels - level;
        plan.arrays.push_back(a);
        for (int i : list) {
            PicturePlace& p = plan.places[i];
            p.array = (int)plan.arrays.size() - 1;
            p.x >>= level;
            p.y >>= level;
            p.border >>= level;
            p.levels = a.levels;
        }
    }
    // Pictures without a chain: a one-texel border at their one level.
    if (!plain.empty()) {
        ArrayShape a;
        Pack(plain, loaded, 1, maxSize, plan.places, a);
        a.levels = 1;
        plan.arrays.push_back(a);
        for (int i : plain) {
            plan.places[i].array = (int)plan.arrays.size() - 1;
            plan.places[i].levels = 1;
        }
    }
    return plan;
}

}  // namespace engine::gl
