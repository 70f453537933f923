// The GUI batcher: the GUI shader, the streamed quad vertices and the label glyphs.
#include "engine/render/gui_batcher.h"

namespace engine::gl {

namespace {

// The engine's GUI shader: pixel positions (origin top-left) of the active target,
// texture colour times the per-vertex tint. One batch samples up to kBatchTextures
// textures; each vertex names its texture's slot (every vertex of a quad the same, so
// a 2 x 2 pixel block never mixes slots and the implicit derivatives stay sound).
const char* kGuiVertex = R"(
in vec3 a_Position;
in vec3 a_Normal;
in vec2 a_TexCoord;
in vec4 a_Color;
uniform vec2 u_TargetSize;
out vec2 v_TexCoord;
out vec4 v_Color;
flat out int v_Slot;
void main() {
    v_TexCoord = a_TexCoord;
    v_Color = a_Color;
    v_Slot = int(a_Normal.x + 0.5);
    gl_Position = vec4(a_Position.x / u_TargetSize.x * 2.0 - 1.0,
                       1.0 - a_Position.y / u_TargetSize.y * 2.0, 0.0, 1.0);
}
)";
const char* kGuiFragment = R"(
in vec2 v_TexCoord;
in vec4 v_Color;
flat in int v_Slot;
uniform sampler2D u_Textures[8];
out vec4 o_Color;
vec4 Sample() {
    // Sampler arrays take constant indices only in GLSL ES 3.00.
    if (v_Slot < 4) {
        if (v_Slot < 2) return v_Slot == 0 ? texture(u_Textures[0], v_TexCoord) : texture(u_Textures[1], v_TexCoord);
        return v_Slot == 2 ? texture(u_Textures[2], v_TexCoord) : texture(u_Textures[3], v_TexCoord);
    }
    if (v_Slot < 6) return v_Slot == 4 ? texture(u_Textures[4], v_TexCoord) : texture(u_Textures[5], v_TexCoord);
    return v_Slot == 6 ? texture(u_Textures[6], v_TexCoord) : texture(u_Textures[7], v_TexCoord);
}
void main() { o_Color = Sample() * v_Color; }
)";

constexpr int kFloatsPerVertex = 9;  // x, y, u, v, r, g, b, a, texture slot

}  // namespace

bool GuiBatcher::Init(bool gles, std::string& log) {
    program_ = BuildProgram(gles, kGuiVertex, kGuiFragment, true, log);
    if (!program_.ok) return false;
    targetSize_ = glGetUniformLocation(program_.id, "u_TargetSize");
    // Slot i samples texture unit i, for good.
    GLint units[kBatchTextures];
    for (int i = 0; i < kBatchTextures; ++i) units[i] = i;
    glUseProgram(program_.id);
    glUniform1iv(glGetUniformLocation(program_.id, "u_Textures"), kBatchTextures, units);
    glUseProgram(0);

    glGenVertexArrays(1, &vao_);
    glGenBuffers(1, &vbo_);
    glBindVertexArray(vao_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    const GLsizei stride = kFloatsPerVertex * sizeof(float);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, stride, nullptr);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, (const void*)(2 * sizeof(float)));
    glVertexAttribPointer(3, 4, GL_FLOAT, GL_FALSE, stride, (const void*)(4 * sizeof(float)));
    glVertexAttribPointer(1, 1, GL_FLOAT, GL_FALSE, stride, (const void*)(8 * sizeof(float)));
    for (int i = 0; i < 4; ++i) glEnableVertexAttribArray(i);
    glBindVertexArray(0);
    quads_.Attach(vao_);
    return true;
}

void GuiBatcher::Release() {
    DeleteProgram(program_);
    if (vao_) glDeleteVertexArrays(1, &vao_);
    if (vbo_) glDeleteBuffers(1, &vbo_);
    if (fontTexture_) glDeleteTextures(1, &fontTexture_);
    vao_ = vbo_ = fontTexture_ = 0;
}

void GuiBatcher::SetFont(LabelFontAtlas atlas) {
    font_ = std::move(atlas);
    // White glyphs with the coverage as alpha, so the GUI shader tints them.
    std::vector<uint8_t> rgba(font_.coverage.size() * 4, 255);
    for (size_t i = 0; i < font_.coverage.size(); ++i) rgba[i * 4 + 3] = font_.coverage[i];
    if (!fontTexture_) glGenTextures(1, &fontTexture_);
    glBindTexture(GL_TEXTURE_2D, fontTexture_);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, font_.width, font_.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    glGenerateMipmap(GL_TEXTURE_2D);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // The GPU has the glyphs; the layout needs only the boxes.
    font_.coverage.clear();
    font_.coverage.shrink_to_fit();
}

void GuiBatcher::AddQuad(GLuint texture, float x0, float y0, float x1, float y1, float u0, float v0, float u1,
                         float v1, const Color& c, bool batching) {
    int slot = 0;
    while (slot < textureCount_ && textures_[slot] != texture) ++slot;
    if (slot == textureCount_) {
        if (textureCount_ == kBatchTextures) {
            Flush();
            slot = 0;
        }
        textures_[slot] = texture;
        textureCount_ = slot + 1;
    }
    const float s = (float)slot;
    // Corners in the order bottom-left, bottom-right, top-right, top-left (y down).
    const float corners[4][4] = {{x0, y1, u0, v0}, {x1, y1, u1, v0}, {x1, y0, u1, v1}, {x0, y0, u0, v1}};
    for (auto& k : corners) {
        float v[kFloatsPerVertex] = {k[0], k[1], k[2], k[3], c.r, c.g, c.b, c.a, s};
        vertices_.insert(vertices_.end(), v, v + kFloatsPerVertex);
    }
    ++quadCount_;
    if (!batching) Flush();
}

void GuiBatcher::AddLabel(const DrawList& list, const DrawCommand& c, bool batching) {
    if (!fontTexture_) return;
    if (c.style.color.a == 0.0f) {
        ++state_.stats->skipped;
        return;
    }
    LayOutLabel(font_, list.TextOf(c), c.style, c.rect, [&](const LabelQuad& q) {
        AddQuad(fontTexture_, q.x0, q.y0, q.x1, q.y1, q.u0, q.v0, q.u1, q.v1, c.style.color, true);
    });
    if (!batching) Flush();
}

void GuiBatcher::Flush() {
    if (quadCount_ == 0) return;
    quads_.Ensure((size_t)quadCount_);
    state_.SetBlend(true);
    glUseProgram(program_.id);
    glUniform2f(targetSize_, (float)state_.targetW, (float)state_.targetH);
    for (int i = 0; i < textureCount_; ++i) {
        glActiveTexture(GL_TEXTURE0 + i);
        glBindTexture(GL_TEXTURE_2D, textures_[i]);
    }
    glActiveTexture(GL_TEXTURE0);
    // GUI draws cover the whole active target, whatever the low-level viewport is.
    const GLint* vp = state_.viewport;
    const bool full = vp[0] == 0 && vp[1] == 0 && vp[2] == state_.targetW && vp[3] == state_.targetH;
    if (!full) glViewport(0, 0, state_.targetW, state_.targetH);
    glBindVertexArray(vao_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    // Orphan the previous batch's storage, then stream this one.
    glBufferData(GL_ARRAY_BUFFER, vertices_.size() * sizeof(float), vertices_.data(), GL_STREAM_DRAW);
    glDrawElements(GL_TRIANGLES, quadCount_ * 6, GL_UNSIGNED_INT, nullptr);
    ++state_.stats->drawCalls;
    glBindVertexArray(0);
    if (!full) glViewport(vp[0], vp[1], vp[2], vp[3]);
    vertices_.clear();
    quadCount_ = 0;
    textureCount_ = 0;
}

}  // namespace engine::gl
