// The GUI batcher: GUI texture draws and label glyphs become quads of one streamed vertex
// buffer, drawn with the engine's GUI shader, which fetches once per fragment from one
// texture array. Consecutive quads share a draw call while they sample the same array
// the same way (pictures packed together when their scene loaded share one array);
// a draw of another kind ends the batch. Included only by the renderer's files.
#pragma once

#include <string>
#include <vector>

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
    // Draws the batch under construction, if any.
    void Flush();

private:
    FrameState& state_;
    QuadIndices& quads_;
    GpuCache& cache_;
    Program program_;
    GLint targetSize_ = -1;
    GLuint vao_ = 0, vbo_ = 0;
    std::vector<float> vertices_;
    GLuint batchArray_ = 0, batchSampler_ = 0;
    int quadCount_ = 0;

    bool hasFont_ = false;
    LabelFontAtlas font_;
    Texture fontTexture_;  // white glyphs, coverage as alpha, with a mip chain
};

}  // namespace engine::gl
