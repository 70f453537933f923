// The GUI batcher: the GUI shader, the streamed quad vertices and the label glyphs.
#include "engine/render/gui_batcher.h"

#include <algorithm>
#include <cmath>

namespace engine::gl {

namespace {

// The engine's GUI shader: pixel positions (origin top-left) of the active target,
// texture colour times the per-vertex tint, one fetch from a layer of the batch's array.
const char* kGuiVertex = R"(
in vec3 a_Position;
in vec3 a_Normal;
in vec2 a_TexCoord;
in vec4 a_Color;
uniform vec2 u_TargetSize;
out vec2 v_TexCoord;
out vec4 v_Color;
flat out float v_Layer;
void main() {
    v_TexCoord = a_TexCoord;
    v_Color = a_Color;
    v_Layer = a_Normal.x;
    gl_Position = vec4(a_Position.x / u_TargetSize.x * 2.0 - 1.0,
                       1.0 - a_Position.y / u_TargetSize.y * 2.0, 0.0, 1.0);
}
)";
const char* kGuiFragment = R"(
in vec2 v_TexCoord;
in vec4 v_Color;
flat in float v_Layer;
uniform highp sampler2DArray u_Pictures;
out vec4 o_Color;
void main() { o_Color = texture(u_Pictures, vec3(v_TexCoord, v_Layer)) * v_Color; }
)";

constexpr int kFloatsPerVertex = 9;  // x, y, u, v, r, g, b, a, layer

// Moves [lo, hi] by a whole number into 0..1 when it spans at most one period.
bool IntoOnePeriod(float& a, float& b) {
    const float k = std::floor(std::min(a, b));
    if (std::max(a, b) - k > 1.0f) return false;
    a -= k;
    b -= k;
    return true;
}

// The next mip level of an RGBA picture: each texel the mean of up to 2 x 2.
std::vector<uint8_t> Halve(const std::vector<uint8_t>& src, int w, int h) {
    const int nw = std::max(1, w / 2), nh = std::max(1, h / 2);
    std::vector<uint8_t> out((size_t)nw * nh * 4);
    for (int y = 0; y < nh; ++y)
        for (int x = 0; x < nw; ++x)
            for (int c = 0; c < 4; ++c) {
                const int x0 = std::min(2 * x, w - 1), x1 = std::min(2 * x + 1, w - 1);
                const int y0 = std::min(2 * y, h - 1), y1 = std::min(2 * y + 1, h - 1);
                const int sum = src[((size_t)y0 * w + x0) * 4 + c] + src[((size_t)y0 * w + x1) * 4 + c] +
                                src[((size_t)y1 * w + x0) * 4 + c] + src[((size_t)y1 * w + x1) * 4 + c];
                out[((size_t)y * nw + x) * 4 + c] = (uint8_t)((sum + 2) / 4);
            }
    return out;
}

}  // namespace

bool GuiBatcher::Init(bool gles, std::string& log) {
    program_ = BuildProgram(gles, kGuiVertex, kGuiFragment, true, log);
    if (!program_.ok) return false;
    targetSize_ = glGetUniformLocation(program_.id, "u_TargetSize");
    glUseProgram(program_.id);
    glUniform1i(glGetUniformLocation(program_.id, "u_Pictures"), 0);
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
    vao_ = vbo_ = 0;
    hasFont_ = false;
}

void GuiBatcher::SetFont(LabelFontAtlas atlas) {
    font_ = std::move(atlas);
    // White glyphs with the coverage as alpha, so the GUI shader tints them; the atlas
    // goes up top row first, which the layout's texture coordinates expect.
    fontTexture_.width = font_.width;
    fontTexture_.height = font_.height;
    fontTexture_.rgba.assign(font_.coverage.size() * 4, 255);
    for (size_t i = 0; i < font_.coverage.size(); ++i) fontTexture_.rgba[i * 4 + 3] = font_.coverage[i];
    fontTexture_.levels.clear();
    for (int w = font_.width, h = font_.height; w > 1 || h > 1; w = std::max(1, w / 2), h = std::max(1, h / 2))
        fontTexture_.levels.push_back(Halve(fontTexture_.levels.empty() ? fontTexture_.rgba : fontTexture_.levels.back(), w, h));
    ++fontTexture_.version;
    // The GPU keeps the glyphs for good, so no CPU copy of them stays (2.8 MB with the
    // chain); the layout needs only the boxes.
    cache_.KeepGuiImage(&fontTexture_);
    hasFont_ = true;
    std::vector<uint8_t>().swap(fontTexture_.rgba);
    std::vector<std::vector<uint8_t>>().swap(fontTexture_.levels);
    std::vector<uint8_t>().swap(font_.coverage);
}

void GuiBatcher::AddQuad(const GuiImage& image, float x0, float y0, float x1, float y1, float u0, float v0, float u1,
                         float v1, const Color& c, bool batching) {
    const bool fits = IntoOnePeriod(u0, u1) & IntoOnePeriod(v0, v1);
    Wrap wrap = Wrap::Clamp;
    if (!fits) {
        if (image.whole) {
            wrap = Wrap::Repeat;
        } else {
            // A packed picture has neighbours, not copies of itself, around it.
            u0 = std::clamp(u0, 0.0f, 1.0f), u1 = std::clamp(u1, 0.0f, 1.0f);
            v0 = std::clamp(v0, 0.0f, 1.0f), v1 = std::clamp(v1, 0.0f, 1.0f);
        }
    }
    if (!image.whole) {
        u0 = image.u0 + u0 * image.du, u1 = image.u0 + u1 * image.du;
        v0 = image.v0 + v0 * image.dv, v1 = image.v0 + v1 * image.dv;
    }
    const GLuint sampler = cache_.Sampler(image, wrap);
    // Exactly 1: a tint above it would blend differently from a plain write.
    const bool blend = !(opaqueDraws_ && image.opaque && c.a == 1.0f);
    if (quadCount_ > 0 && (image.array != batchArray_ || sampler != batchSampler_ || blend != batchBlend_)) Flush();
    batchArray_ = image.array;
    batchSampler_ = sampler;
    batchBlend_ = blend;
    const float layer = (float)image.layer;
    // Corners in the order bottom-left, bottom-right, top-right, top-left (y down).
    const float corners[4][4] = {{x0, y1, u0, v0}, {x1, y1, u1, v0}, {x1, y0, u1, v1}, {x0, y0, u0, v1}};
    for (auto& k : corners) {
        float v[kFloatsPerVertex] = {k[0], k[1], k[2], k[3], c.r, c.g, c.b, c.a, layer};
        vertices_.insert(vertices_.end(), v, v + kFloatsPerVertex);
    }
    ++quadCount_;
    if (!batching) Flush();
}

void GuiBatcher::AddLabel(const DrawList& list, const DrawCommand& c, bool batching) {
    if (!hasFont_) return;
    if (c.style.color.a == 0.0f) {
        ++state_.stats->skipped;
        return;
    }
    const GuiImage* font = cache_.GuiImageFor(&fontTexture_);
    LayOutLabel(font_, list.TextOf(c), c.style, c.rect, [&](const LabelQuad& q) {
        AddQuad(*font, q.x0, q.y0, q.x1, q.y1, q.u0, q.v0, q.u1, q.v1, c.style.color, true);
    });
    if (!batching) Flush();
}

PixelRect GuiBatcher::LabelPixels(const DrawList& list, const DrawCommand& c, int width, int height) const {
    PixelRect all;
    if (!hasFont_ || c.style.color.a == 0.0f) return all;
    LayOutLabel(font_, list.TextOf(c), c.style, c.rect, [&](const LabelQuad& q) {
        all = Union(all, PixelsOf(Rect{q.x0, q.y0, q.x1 - q.x0, q.y1 - q.y0}, width, height));
    });
    return all;
}

void GuiBatcher::Flush() {
    if (quadCount_ == 0) return;
    quads_.Ensure((size_t)quadCount_);
    state_.SetBlend(batchBlend_);
    glUseProgram(program_.id);
    glUniform2f(targetSize_, (float)state_.targetW, (float)state_.targetH);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D_ARRAY, batchArray_);
    glBindSampler(0, batchSampler_);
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
    // Material draws bind their own textures on unit 0 and sample them as they are set.
    glBindSampler(0, 0);
    if (!full) glViewport(vp[0], vp[1], vp[2], vp[3]);
    vertices_.clear();
    quadCount_ = 0;
}

}  // namespace engine::gl
