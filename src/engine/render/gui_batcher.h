// The GUI batcher: GUI texture draws and label glyphs become quads of one streamed vertex
// buffer, drawn with the engine's GUI shader; consecutive quads share a draw call until
// a draw of another kind comes or the batch would need more textures than the shader
// samples. Included only by the renderer's files.
#pragma once

#include <string>
#include <vector>

#include "engine/render/gl_state.h"
#include "engine/render/label_font.h"

namespace engine::gl {

class GuiBatcher {
public:
    static constexpr int kBatchTextures = 8;  // within the 16 fragment texture units GLES 3 guarantees

    GuiBatcher(FrameState& state, QuadIndices& quads) : state_(state), quads_(quads) {}

    bool Init(bool gles, std::string& log);
    void Release();

    // Uploads the baked label font; labels draw nothing until it is there.
    void SetFont(LabelFontAtlas atlas);
    bool HasFont() const { return fontTexture_ != 0; }

    // One GUI quad in pixels (origin top-left of the active target) with its texture
    // coordinates at the bottom-left (u0, v0) and top-right (u1, v1) corners. Without
    // batching every quad is its own draw call.
    void AddQuad(GLuint texture, float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1,
                 const Color& c, bool batching);
    // The glyphs of a label, in the label's colour.
    void AddLabel(const DrawList& list, const DrawCommand& c, bool batching);
    // Draws the batch under construction, if any.
    void Flush();

private:
    FrameState& state_;
    QuadIndices& quads_;
    Program program_;
    GLint targetSize_ = -1;
    GLuint vao_ = 0, vbo_ = 0;
    std::vector<float> vertices_;
    GLuint textures_[kBatchTextures] = {};
    int textureCount_ = 0;
    int quadCount_ = 0;

    GLuint fontTexture_ = 0;
    LabelFontAtlas font_;
};

}  // namespace engine::gl
