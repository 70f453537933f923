// The label font: a TrueType file baked on the CPU into a coverage atlas of the printable
// ASCII characters, and the layout of a label's text into glyph quads over that atlas.
// Nothing here touches GL, so the baking can be tested and fed arbitrary files alone.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/math.h"
#include "engine/render/draw_list.h"

namespace engine {

struct LabelGlyph {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // its box in the atlas, pixels, top row 0
    float xoff = 0, yoff = 0;            // from the pen on the baseline to the box's top-left
    float xadvance = 0;                  // pen advance, pixels at the baked size
};

struct LabelFontAtlas {
    static constexpr int kFirstChar = 32, kCharCount = 96;  // ' ' to DEL
    int width = 1024, height = 512;
    float bakedSize = 48;  // pixel height the glyphs were baked at
    float ascent = 0;      // baseline below the top of a line, pixels at the baked size
    LabelGlyph glyphs[kCharCount];
    std::vector<uint8_t> coverage;  // width x height, top row first

    const LabelGlyph* Glyph(unsigned char ch) const {
        return ch >= kFirstChar && ch < kFirstChar + kCharCount ? &glyphs[ch - kFirstChar] : nullptr;
    }
};

// Bakes the printable ASCII characters of a TrueType font. The file is checked before
// any of it is read as a font (its table directory, the tables the baker reads and the
// outlines of the glyphs it bakes, each against the file's length), so an empty,
// truncated or foreign file gives false and `error` says why.
bool BakeLabelFont(const std::vector<uint8_t>& ttf, LabelFontAtlas& out, std::string* error = nullptr);
// Reads a TrueType file and bakes it; false when there is no such file or it does not
// bake, with `error` saying which.
bool ReadLabelFont(const std::string& ttfPath, LabelFontAtlas& out, std::string* error = nullptr);

// One glyph of a laid-out label: pixel corners (origin top-left) and its atlas box in
// texture coordinates of an atlas uploaded top row first (so v grows downwards).
struct LabelQuad {
    float x0, y0, x1, y1;
    float u0, v0, u1, v1;  // at (x0, y1) and (x1, y0)
};

// Places the text of a label in its rectangle: scaled from the baked size to the style's
// font size, aligned left, centred or right, the first line's top at the rectangle's top.
// Characters outside the atlas are skipped.
template <class EachQuad>
void LayOutLabel(const LabelFontAtlas& font, std::string_view text, const LabelStyle& style, const Rect& rect,
                 EachQuad&& each) {
    const float scale = style.fontSize / font.bakedSize;
    float width = 0;
    for (unsigned char ch : text)
        if (const LabelGlyph* g = font.Glyph(ch)) width += g->xadvance * scale;
    float x = rect.x;
    if (style.align == TextAlign::Center) x += (rect.width - width) * 0.5f;
    if (style.align == TextAlign::Right) x += rect.width - width;
    const float baseline = rect.y + font.ascent * scale;
    for (unsigned char ch : text) {
        const LabelGlyph* g = font.Glyph(ch);
        if (!g) continue;
        if (g->x1 > g->x0 && g->y1 > g->y0) {
            LabelQuad q;
            q.x0 = x + g->xoff * scale;
            q.y0 = baseline + g->yoff * scale;
            q.x1 = q.x0 + (g->x1 - g->x0) * scale;
            q.y1 = q.y0 + (g->y1 - g->y0) * scale;
            q.u0 = g->x0 / (float)font.width;
            q.v0 = g->y1 / (float)font.height;
            q.u1 = g->x1 / (float)font.width;
            q.v1 = g->y0 / (float)font.height;
            each(q);
        }
        x += g->xadvance * scale;
    }
}

}  // namespace engine
