// A small TrueType font for tests and fuzz seeds, written table by table.
#pragma once

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "support/media_files.h"

namespace testing_support {

inline void PutBE16(std::vector<uint8_t>& b, uint32_t v) {
    b.push_back((uint8_t)(v >> 8));
    b.push_back((uint8_t)v);
}

// `part` places the composite's second part: its flags word (offsets in shorts, and a
// scale where asked) and the words that follow, as a font file writes them.
struct CompositePart {
    std::vector<int> words = {1 | 2, 2, 700, 0};  // the triangle, 700 units to the right
};

// A small TrueType font written table by table: a missing glyph, a square, a triangle
// with a point off the curve, a composite of the two and an empty space, mapped from
// ' ' and 'A' to 'C' by a format 4 (segments) or format 12 (groups) character map.
inline std::vector<uint8_t> SmallTrueTypeFont(bool longLoca, int cmapFormat, const CompositePart& part = {}) {
    auto simple = [](std::vector<std::pair<int, int>> points, std::vector<uint8_t> flags) {
        std::vector<uint8_t> g;
        int xMin = 10000, yMin = 10000, xMax = -10000, yMax = -10000;
        for (auto [x, y] : points) {
            xMin = std::min(xMin, x), yMin = std::min(yMin, y), xMax = std::max(xMax, x), yMax = std::max(yMax, y);
        }
        for (int v : {1, xMin, yMin, xMax, yMax, (int)points.size() - 1, 0}) PutBE16(g, (uint32_t)v);  // one contour
        g.insert(g.end(), flags.begin(), flags.end());
        for (int axis = 0; axis < 2; ++axis) {
            int last = 0;
            for (auto p : points) {
                const int v = axis ? p.second : p.first;
                PutBE16(g, (uint32_t)(v - last));
                last = v;
            }
        }
        return g;
    };
    std::vector<std::vector<uint8_t>> glyphs = {
        {},
        simple({{100, 0}, {100, 700}, {600, 700}, {600, 0}}, {1, 1, 1, 1}),
        simple({{50, 0}, {300, 700}, {550, 0}}, {1, 0, 1}),
        {},
        {},
    };
    // The composite: the square, then the second part.
    std::vector<uint8_t>& composite = glyphs[3];
    for (int v : {-1, 0, 0, 1300, 700}) PutBE16(composite, (uint32_t)v);
    for (int v : {1 | 2 | 32, 1, 0, 0}) PutBE16(composite, (uint32_t)v);
    for (int v : part.words) PutBE16(composite, (uint32_t)v);
    const uint32_t count = (uint32_t)glyphs.size();

    std::vector<uint8_t> glyf, loca;
    for (auto& g : glyphs) {
        if (g.size() & 1) g.push_back(0);
        longLoca ? PutBE32(loca, (uint32_t)glyf.size()) : PutBE16(loca, (uint32_t)glyf.size() / 2);
        glyf.insert(glyf.end(), g.begin(), g.end());
    }
    longLoca ? PutBE32(loca, (uint32_t)glyf.size()) : PutBE16(loca, (uint32_t)glyf.size() / 2);

    std::vector<uint8_t> head;
    for (uint32_t v : {0x00010000u, 0x00010000u, 0u, 0x5F0F3CF5u}) PutBE32(head, v);
    PutBE16(head, 0);     // flags
    PutBE16(head, 1000);  // units per em
    for (int i = 0; i < 16; ++i) head.push_back(0);  // created, modified
    for (int v : {0, -200, 2000, 800, 0, 8, 2, longLoca ? 1 : 0, 0}) PutBE16(head, (uint32_t)v);

    std::vector<uint8_t> hhea;
    PutBE32(hhea, 0x00010000);
    for (int v : {800, -200, 0, 1300, 0, 0, 1300, 1, 0, 0, 0, 0, 0, 0, 0, (int)count}) PutBE16(hhea, (uint32_t)v);

    std::vector<uint8_t> maxp;
    PutBE32(maxp, 0x00005000);
    PutBE16(maxp, count);

    std::vector<uint8_t> hmtx;
    for (uint32_t i = 0; i < count; ++i) {
        PutBE16(hmtx, i == 4 ? 300 : 700);
        PutBE16(hmtx, 50);
    }

    std::vector<uint8_t> map;
    if (cmapFormat == 4) {
        const std::vector<uint32_t> ends = {32, 67, 0xFFFF}, starts = {32, 65, 0xFFFF};
        const std::vector<int> deltas = {4 - 32, 1 - 65, 1};
        for (int v : {4, 16 + 8 * 3, 0, 6, 4, 1, 2}) PutBE16(map, (uint32_t)v);
        for (uint32_t v : ends) PutBE16(map, v);
        PutBE16(map, 0);
        for (uint32_t v : starts) PutBE16(map, v);
        for (int v : deltas) PutBE16(map, (uint32_t)v);
        for (int i = 0; i < 3; ++i) PutBE16(map, 0);
    } else {
        PutBE16(map, 12);
        PutBE16(map, 0);
        PutBE32(map, 16 + 12 * 2);
        PutBE32(map, 0);
        PutBE32(map, 2);
        for (uint32_t v : {32u, 32u, 4u, 65u, 67u, 1u}) PutBE32(map, v);
    }
    std::vector<uint8_t> cmap;
    for (int v : {0, 1, 3, cmapFormat == 4 ? 1 : 10}) PutBE16(cmap, (uint32_t)v);
    PutBE32(cmap, 12);
    cmap.insert(cmap.end(), map.begin(), map.end());

    const std::vector<std::pair<const char*, std::vector<uint8_t>*>> tables = {
        {"cmap", &cmap}, {"glyf", &glyf}, {"head", &head}, {"hhea", &hhea},
        {"hmtx", &hmtx}, {"loca", &loca}, {"maxp", &maxp}};
    std::vector<uint8_t> font;
    PutBE32(font, 0x00010000);
    for (int v : {(int)tables.size(), 64, 2, 48}) PutBE16(font, (uint32_t)v);
    uint32_t offset = 12 + 16 * (uint32_t)tables.size();
    for (auto& [tag, body] : tables) {
        PutText(font, tag);
        PutBE32(font, 0);  // checksum: not read
        PutBE32(font, offset);
        PutBE32(font, (uint32_t)body->size());
        offset += ((uint32_t)body->size() + 3) & ~3u;
    }
    for (auto& [tag, body] : tables) {
        font.insert(font.end(), body->begin(), body->end());
        while (font.size() & 3) font.push_back(0);
    }
    return font;
}

}  // namespace testing_support
