// The GUI batcher: GUI texture draws and label glyphs become quads of one streamed vertex
// buffer, drawn with the engine's GUI shader, which fetches once per fragment from one
// texture array. Consecutive quads share a draw call while they sample the same array
// the same way and blend alike (pictures packed together when their scene loaded share
// one array); a draw of another kind ends the batch. A quad of an opaque picture under
// an opaque tint draws without blending: its fragments have alpha 1, so blending would
// give the very same bytes, only after reading every pixel below. Included only by the
// renderer's files.
#pragma once

#include <string>
#include <vector>

#include "engine/render/frame_damage.h"
#include "engine/render/gpu_cache.h"
#include "engine/render/label_font.h"

namespace engine::gl {

class GuiBatcher {
public:
    GuiBatcher(FrameState& state, QuadIndices& quads, GpuCache& cache) : state_(state), quads_(quads), cache_(cache) {}

    bool Init(bool gles, std::string& log);
    void Release();

    // Uploads the baked label font; labels draw nothing until it is there.
    void SetFont(LabelFontAtlas atlas);
    bool HasFont() const { return hasFont_; }

    // One GUI quad in pixels (origin top-left of the active target) with its texture
    // coordinates at the bottom-left (u0, v0) and top-right (u1, v1) corners. Coordinates
    // within one period of the picture ([k, k + 1] for a whole k) are moved into 0..1 and
    // sampled clamped to the edge, so no texel of the opposite edge bleeds in; only a quad
    // that spans more than one period repeats. Without batching every quad is its own
    // draw call.
    void AddQuad(const GuiImage& image, float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1,
                 const Color& c, bool batching);
    // The glyphs of a label, in the label's colour.
    void AddLabel(const DrawList& list, const DrawCommand& c, bool batching);
    // The pixels of a target of width x height that the label's glyphs can cover (none
    // without a font, or when the label is invisible and skipped).
    PixelRect LabelPixels(const DrawList& list, const DrawCommand& c, int width, int height) const;
    // Draws the batch under construction, if any.
    void Flush();
    // Opaque quads without blending (on), or every quad blended (to measure what it saves).
    void SetOpaqueDraws(bool on) { opaqueDraws_ = on; }

private:
    FrameState& state_;
    QuadIndices& quads_;
    GpuCache& cache_;
    Program program_;
    GLint targetSize_ = -1;
    GLuint vao_ = 0, vbo_ = 0;
    std::vector<float> vertices_;
    GLuint batchArray_ = 0, batchSampler_ = 0;
    bool batchBlend_ = true;
    int quadCount_ = 0;
    bool opaqueDraws_ = true;

    bool hasFont_ = false;
    LabelFontAtlas font_;
    Texture fontTexture_;  // white glyphs, coverage as alpha, with a mip chain
};

}  // namespace engine::gl
