// Label font baking. stb_truetype reads a font through the offsets written in it and
// trusts every one of them, so this file first walks the parts of the file that the
// baking will read (table directory, head, hhea, hmtx, maxp, loca, the character map and
// each baked glyph's outline, composite parts included) and checks each read against the
// file's length, and that no composite places a part beyond the 16-bit coordinates the
// shape reader stores. Only then is stb_truetype asked for metrics and glyph bitmaps, by glyph
// index, so that its own unchecked character-map lookup is never used.
#include "engine/render/label_font.h"

#include <stb_truetype.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/resources/resources.h"

namespace engine {

namespace {

// A bounds-checked view of the font file.
class FontFile {
public:
    explicit FontFile(const std::vector<uint8_t>& b) : b_(b) {}
    size_t Size() const { return b_.size(); }
    bool Has(uint64_t at, uint64_t n) const { return at <= b_.size() && n <= b_.size() - at; }
    uint32_t U8(uint64_t at) const { return b_[at]; }
    uint32_t U16(uint64_t at) const { return (uint32_t)b_[at] << 8 | b_[at + 1]; }
    int32_t S16(uint64_t at) const { return (int16_t)U16(at); }
    uint32_t U32(uint64_t at) const { return U16(at) << 16 | U16(at + 2); }

private:
    const std::vector<uint8_t>& b_;
};

struct Table {
    uint32_t offset = 0, length = 0;
    bool found = false;
};

struct Checked {
    Table cmap, head, hhea, hmtx, loca, glyf, maxp;
    uint32_t numGlyphs = 0;
    bool longLoca = false;
    uint32_t charMap = 0;  // the character-map subtable stb_truetype would pick, absolute
};

// Byte range of glyph `g` inside glyf; false when loca points outside it or backwards.
bool GlyphRange(const FontFile& f, const Checked& c, uint32_t g, uint64_t& begin, uint64_t& end) {
    const uint64_t a = c.loca.offset;
    begin = c.longLoca ? f.U32(a + 4ull * g) : 2ull * f.U16(a + 2ull * g);
    end = c.longLoca ? f.U32(a + 4ull * g + 4) : 2ull * f.U16(a + 2ull * g + 2);
    return begin <= end && end <= c.glyf.length;
}

// The smallest box around a glyph's points in font units, as the shape reader stores
// them (16-bit), with the origin in it: a line's unused control point is (0, 0).
struct Box {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    void Add(float x, float y) {
        x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
    }
};

// Walks a glyph's outline as stb_truetype's shape reader will, staying inside its range,
// and gives the box of its points. A composite moves and scales its parts' points and
// stores them again in 16 bits, unchecked: a part placed beyond that range is refused.
bool CheckGlyph(const FontFile& f, const Checked& c, uint32_t g, int depth, Box& box) {
    box = {};
    if (g >= c.numGlyphs || depth > 8) return false;
    uint64_t begin, end;
    if (!GlyphRange(f, c, g, begin, end)) return false;
    if (begin == end) return true;  // no outline (a space)
    const uint64_t base = c.glyf.offset + begin, len = end - begin;
    if (len < 10) return false;
    const int contours = f.S16(base);
    if (contours == 0) return true;
    if (contours > 0) {
        uint64_t p = 10 + 2ull * contours;
        if (p + 2 > len) return false;
        const uint32_t points = f.U16(base + p - 2) + 1;  // last contour's end point + 1
        p += 2 + f.U16(base + p);                          // instructions
        std::vector<uint8_t> flags(points);
        for (uint32_t i = 0; i < points;) {
            if (p >= len) return false;
            const uint8_t fl = (uint8_t)f.U8(base + p++);
            uint32_t repeat = 0;
            if (fl & 8) {
                if (p >= len) return false;
                repeat = f.U8(base + p++);
            }
            for (uint32_t k = 0; k <= repeat && i < points; ++k) flags[i++] = fl;
        }
        // Contours in order, and none that starts off the curve with no second point
        // (the shape reader looks one point ahead there).
        uint32_t first = 0;
        for (int k = 0; k < contours; ++k) {
            const uint32_t last = f.U16(base + 10 + 2ull * k);
            if (last < first || last >= points) return false;
            if (!(flags[first] & 1) && last == first) return false;
            first = last + 1;
        }
        // The coordinates: deltas summed as the reader sums them, kept as 16-bit values.
        std::vector<int16_t> xs(points), ys(points);
        for (int axis = 0; axis < 2; ++axis) {
            const uint8_t isShort = axis ? 4 : 2, same = axis ? 32 : 16;
            std::vector<int16_t>& out = axis ? ys : xs;
            int32_t v = 0;
            for (uint32_t i = 0; i < points; ++i) {
                const uint8_t fl = flags[i];
                if (fl & isShort) {
                    if (p + 1 > len) return false;
                    const int32_t d = (int32_t)f.U8(base + p++);
                    v += (fl & same) ? d : -d;
                } else if (!(fl & same)) {
                    if (p + 2 > len) return false;
                    v += f.S16(base + p);
                    p += 2;
                }
                out[i] = (int16_t)(uint16_t)(uint32_t)v;
            }
        }
        for (uint32_t i = 0; i < points; ++i) box.Add(xs[i], ys[i]);
        return true;
    }
    // A composite: parts placed by x and y offsets (the only kind the baker knows).
    uint64_t p = 10;
    for (bool more = true; more;) {
        if (p + 4 > len) return false;
        const uint32_t flags = f.U16(base + p), part = f.U16(base + p + 2);
        p += 4;
        if (!(flags & 2)) return false;
        float m[6] = {1, 0, 0, 1, 0, 0};  // the part's matrix and offset, as the reader reads them
        if (flags & 1) {
            if (p + 4 > len) return false;
            m[4] = (float)f.S16(base + p), m[5] = (float)f.S16(base + p + 2);
            p += 4;
        } else {
            if (p + 2 > len) return false;
            m[4] = (float)(int8_t)f.U8(base + p), m[5] = (float)(int8_t)f.U8(base + p + 1);
            p += 2;
        }
        auto scale = [&](uint64_t at) { return (float)f.S16(base + at) / 16384.0f; };
        if (flags & 8) {
            if (p + 2 > len) return false;
            m[0] = m[3] = scale(p);
            p += 2;
        } else if (flags & 64) {
            if (p + 4 > len) return false;
            m[0] = scale(p), m[3] = scale(p + 2);
            p += 4;
        } else if (flags & 128) {
            if (p + 8 > len) return false;
            m[0] = scale(p), m[1] = scale(p + 2), m[2] = scale(p + 4), m[3] = scale(p + 6);
            p += 8;
        }
        Box partBox;
        if (!CheckGlyph(f, c, part, depth + 1, partBox)) return false;
        // The reader's own arithmetic at the corners of the part's box: an affine map takes
        // its extremes there. Every result must fit the 16-bit coordinate it is stored in.
        const float sx = std::sqrt(m[0] * m[0] + m[1] * m[1]), sy = std::sqrt(m[2] * m[2] + m[3] * m[3]);
        for (float x : {partBox.x0, partBox.x1})
            for (float y : {partBox.y0, partBox.y1}) {
                const float tx = sx * (m[0] * x + m[2] * y + m[4]), ty = sy * (m[1] * x + m[3] * y + m[5]);
                if (!(tx > -32768.0f && tx < 32767.0f && ty > -32768.0f && ty < 32767.0f)) return false;
                box.Add(std::trunc(tx), std::trunc(ty));
            }
        more = flags & 32;
    }
    return true;
}

// The glyph of a character through the checked character map; 0 (the missing glyph) when
// the map has none or names a glyph the font does not have.
uint32_t GlyphOf(const FontFile& f, const Checked& c, uint32_t ch) {
    const uint64_t m = c.charMap;
    uint32_t glyph = 0;
    switch (f.U16(m)) {
        case 0:  // one byte per character code 0 to 255
            if (ch < 256 && f.Has(m + 6, 256)) glyph = f.U8(m + 6 + ch);
            break;
        case 6: {  // a dense range
            if (!f.Has(m, 10)) break;
            const uint32_t first = f.U16(m + 6), count = f.U16(m + 8);
            if (ch >= first && ch - first < count && f.Has(m + 10, 2ull * count)) glyph = f.U16(m + 10 + 2ull * (ch - first));
            break;
        }
        case 4: {  // segments of the basic plane
            if (!f.Has(m, 14)) break;
            const uint32_t segs = f.U16(m + 6) / 2;
            const uint64_t ends = m + 14, starts = ends + 2ull * segs + 2, deltas = starts + 2ull * segs,
                           ranges = deltas + 2ull * segs;
            if (!f.Has(ends, 8ull * segs + 2)) break;
            for (uint32_t s = 0; s < segs; ++s) {
                if (ch > f.U16(ends + 2ull * s)) continue;
                const uint32_t start = f.U16(starts + 2ull * s);
                if (ch < start) break;
                const uint32_t delta = f.U16(deltas + 2ull * s), range = f.U16(ranges + 2ull * s);
                if (range == 0) {
                    glyph = (ch + delta) & 0xFFFF;
                } else {
                    const uint64_t at = ranges + 2ull * s + range + 2ull * (ch - start);
                    if (f.Has(at, 2) && f.U16(at)) glyph = (f.U16(at) + delta) & 0xFFFF;
                }
                break;
            }
            break;
        }
        case 12: {  // groups over every plane
            if (!f.Has(m, 16)) break;
            const uint32_t groups = f.U32(m + 12);
            if (!f.Has(m + 16, 12ull * groups)) break;
            for (uint32_t i = 0; i < groups; ++i) {
                const uint64_t gp = m + 16 + 12ull * i;
                if (ch >= f.U32(gp) && ch <= f.U32(gp + 4)) {
                    glyph = f.U32(gp + 8) + (ch - f.U32(gp));
                    break;
                }
            }
            break;
        }
        default: break;
    }
    return glyph < c.numGlyphs ? glyph : 0;
}

constexpr uint32_t Tag(const char* t) {
    return (uint32_t)(uint8_t)t[0] << 24 | (uint32_t)(uint8_t)t[1] << 16 | (uint32_t)(uint8_t)t[2] << 8 | (uint8_t)t[3];
}

bool Fail(std::string* error, const char* why) {
    if (error) *error = why;
    return false;
}

// Checks the tables that stb_truetype reads when it opens the font and when it measures
// and draws glyphs.
bool CheckFont(const FontFile& f, Checked& c, std::string* error) {
    if (f.Size() == 0) return Fail(error, "the font file is empty");
    if (f.Size() < 12) return Fail(error, "the font file is truncated (no table directory)");
    const uint32_t version = f.U32(0);
    if (version != 0x00010000 && version != 0x74727565 /* 'true' */)
        return Fail(error, "not a TrueType font (only single fonts with TrueType outlines are read)");
    const uint32_t tables = f.U16(4);
    if (!f.Has(12, 16ull * tables)) return Fail(error, "the font file is truncated (in its table directory)");
    struct Want {
        const char* tag;
        Table* table;
        uint32_t minLength;
    } wants[] = {{"cmap", &c.cmap, 4}, {"head", &c.head, 54}, {"hhea", &c.hhea, 36}, {"hmtx", &c.hmtx, 4},
                 {"loca", &c.loca, 2}, {"glyf", &c.glyf, 0},  {"maxp", &c.maxp, 6}};
    for (uint32_t i = 0; i < tables; ++i) {
        const uint64_t rec = 12 + 16ull * i;
        if (!f.Has(f.U32(rec + 8), f.U32(rec + 12)))
            return Fail(error, "the font file is truncated (a table ends past the end of the file)");
        for (Want& w : wants)
            if (!w.table->found && f.U32(rec) == Tag(w.tag)) {
                w.table->offset = f.U32(rec + 8);
                w.table->length = f.U32(rec + 12);
                w.table->found = true;
            }
    }
    for (const Want& w : wants) {
        if (!w.table->found) return Fail(error, "the font lacks a table that TrueType outlines need");
        if (w.table->length < w.minLength) return Fail(error, "a table of the font is too short");
    }
    c.numGlyphs = f.U16(c.maxp.offset + 4);
    const uint32_t locaFormat = f.U16(c.head.offset + 50);
    if (locaFormat > 1) return Fail(error, "the font's glyph index format is unknown");
    c.longLoca = locaFormat == 1;
    if (c.numGlyphs == 0) return Fail(error, "the font has no glyphs");
    if (c.loca.length < (c.numGlyphs + 1ull) * (c.longLoca ? 4 : 2)) return Fail(error, "the font's glyph index is short");
    const uint32_t longMetrics = f.U16(c.hhea.offset + 34);
    if (longMetrics == 0 || c.hmtx.length < 4ull * longMetrics +
                                                (c.numGlyphs > longMetrics ? 2ull * (c.numGlyphs - longMetrics) : 0))
        return Fail(error, "the font's horizontal metrics are short");
    if (f.S16(c.hhea.offset + 4) - f.S16(c.hhea.offset + 6) <= 0) return Fail(error, "the font has no line height");
    // The character map stb_truetype picks: the last Unicode one.
    const uint32_t maps = f.U16(c.cmap.offset + 2);
    if (c.cmap.length < 4ull + 8ull * maps) return Fail(error, "the font's character map is truncated");
    for (uint32_t i = 0; i < maps; ++i) {
        const uint64_t rec = c.cmap.offset + 4 + 8ull * i;
        const uint32_t platform = f.U16(rec), encoding = f.U16(rec + 2);
        if (platform == 0 || (platform == 3 && (encoding == 1 || encoding == 10))) {
            const uint64_t at = (uint64_t)c.cmap.offset + f.U32(rec + 4);
            if (!f.Has(at, 2)) return Fail(error, "the font's character map points past the end of the file");
            c.charMap = (uint32_t)at;
        }
    }
    if (!c.charMap) return Fail(error, "the font has no Unicode character map");
    return true;
}

// stb_truetype's own types stay in this file.
struct Opened {
    stbtt_fontinfo info;
};

}  // namespace

bool BakeLabelFont(const std::vector<uint8_t>& ttf, LabelFontAtlas& out, std::string* error) {
    const FontFile f(ttf);
    Checked c;
    if (!CheckFont(f, c, error)) return false;
    uint32_t glyphs[LabelFontAtlas::kCharCount];
    for (int i = 0; i < LabelFontAtlas::kCharCount; ++i) {
        glyphs[i] = GlyphOf(f, c, (uint32_t)(LabelFontAtlas::kFirstChar + i));
        Box box;
        if (!CheckGlyph(f, c, glyphs[i], 0, box)) return Fail(error, "a glyph outline of the font is broken");
    }
    Opened font;
    if (!stbtt_InitFont(&font.info, ttf.data(), 0)) return Fail(error, "the font does not open");

    LabelFontAtlas atlas;
    atlas.width = out.width;
    atlas.height = out.height;
    atlas.bakedSize = out.bakedSize;
    atlas.coverage.assign((size_t)atlas.width * atlas.height, 0);
    const float scale = stbtt_ScaleForPixelHeight(&font.info, atlas.bakedSize);
    // Glyphs in rows, one pixel apart and one from the atlas's edges.
    int x = 1, y = 1, bottom = 1;
    for (int i = 0; i < LabelFontAtlas::kCharCount; ++i) {
        const int g = (int)glyphs[i];
        int advance = 0, lsb = 0, x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        stbtt_GetGlyphHMetrics(&font.info, g, &advance, &lsb);
        stbtt_GetGlyphBitmapBox(&font.info, g, scale, scale, &x0, &y0, &x1, &y1);
        const int gw = x1 - x0, gh = y1 - y0;
        if (gw < 0 || gh < 0 || gw >= atlas.width - 2 || gh >= atlas.height - 2)
            return Fail(error, "a glyph of the font is larger than the atlas");
        if (x + gw + 1 >= atlas.width) y = bottom, x = 1;
        if (y + gh + 1 >= atlas.height) return Fail(error, "the font's glyphs do not fit the atlas");
        stbtt_MakeGlyphBitmap(&font.info, atlas.coverage.data() + x + (size_t)y * atlas.width, gw, gh, atlas.width,
                              scale, scale, g);
        LabelGlyph& o = atlas.glyphs[i];
        o.x0 = x, o.y0 = y, o.x1 = x + gw, o.y1 = y + gh;
        o.xadvance = scale * advance;
        o.xoff = (float)x0;
        o.yoff = (float)y0;
        x += gw + 1;
        if (y + gh + 1 > bottom) bottom = y + gh + 1;
    }
    int ascent = 0, descent = 0, gap = 0;
    stbtt_GetFontVMetrics(&font.info, &ascent, &descent, &gap);
    atlas.ascent = ascent * scale;
    out = std::move(atlas);
    return true;
}

bool ReadLabelFont(const std::string& ttfPath, LabelFontAtlas& out, std::string* error) {
    std::vector<uint8_t> ttf;
    if (!ReadFile(ttfPath, ttf)) {
        if (error) *error = "no font at '" + ttfPath + "'";
        return false;
    }
    std::string why;
    if (!BakeLabelFont(ttf, out, &why)) {
        if (error) *error = "the font '" + ttfPath + "' does not load: " + why;
        return false;
    }
    return true;
}

}  // namespace engine
