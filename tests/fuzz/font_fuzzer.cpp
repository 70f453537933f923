// Fuzzes the label font baker: any bytes give either an atlas whose glyph boxes lie
// inside it, or false and a reason; never a read outside the file. The atlas is smaller
// than the renderer's, so that each run is quick; the file is read the same way.
#include "engine/render/label_font.h"
#include "fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> ttf(data, data + size);
    engine::LabelFontAtlas atlas;
    atlas.width = 256;
    atlas.height = 128;
    atlas.bakedSize = 16;
    std::string error;
    if (!engine::BakeLabelFont(ttf, atlas, &error)) {
        FUZZ_CHECK(!error.empty());
        return 0;
    }
    FUZZ_CHECK(atlas.coverage.size() == (size_t)atlas.width * atlas.height);
    for (const engine::LabelGlyph& g : atlas.glyphs) {
        FUZZ_CHECK(0 <= g.x0 && g.x0 <= g.x1 && g.x1 <= atlas.width);
        FUZZ_CHECK(0 <= g.y0 && g.y0 <= g.y1 && g.y1 <= atlas.height);
    }
    return 0;
}
