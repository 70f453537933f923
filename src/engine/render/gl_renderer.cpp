// The GLES 3 renderer: the screen target, the frame's walk over the draw list, and the
// hand-off of each command to its part (GUI batcher, material draws, GPU cache).
#include "engine/render/gl_renderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/render/frame_memory.h"
#include "engine/render/gl_state.h"
#include "engine/render/gpu_cache.h"
#include "engine/render/gui_batcher.h"
#include "engine/render/label_font.h"
#include "engine/render/material_draws.h"
#include "engine/resources/resources.h"

namespace engine {

struct GlRenderer::Impl {
    gl::FrameState state;
    gl::QuadIndices quads;
    gl::GpuCache cache{state};
    gl::GuiBatcher gui{state, quads, cache};
    FrameMemory last;
    int preparedUploads = 0;  // PrepareTextures's, counted with the next frame
    gl::MaterialDraws draws{state, quads, cache};
    bool initialised = false;

    GLuint offscreenFbo = 0, offscreenColor = 0;
    int offscreenW = 0, offscreenH = 0;

    void Release() {
        gui.Release();
        draws.Release();
        cache.Release();
        quads.Release();
        if (offscreenFbo) glDeleteFramebuffers(1, &offscreenFbo);
        if (offscreenColor) glDeleteRenderbuffers(1, &offscreenColor);
        offscreenFbo = offscreenColor = 0;
    }
};

GlRenderer::GlRenderer() : impl_(std::make_unique<Impl>()) { impl_->state.stats = &stats_; }

GlRenderer::~GlRenderer() {
    // Only a renderer that made GL objects has a context to free them on.
    if (impl_->initialised) impl_->Release();
}

bool GlRenderer::Init(bool gles, std::string* error) {
    Impl& d = *impl_;
    std::string log;
    const bool gui = d.gui.Init(gles, log);
    const bool draws = d.draws.Init(gles, log);
    d.initialised = true;
    if (!gui || !draws) {
        if (error) *error = "the engine's shaders do not build: " + log;
        return false;
    }
    d.cache.Init(gles);
    d.quads.Ensure(1024);

    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_BLEND);
    d.state.blendOn = true;
    return true;
}

bool GlRenderer::LoadFont(const std::string& ttfPath, std::string* error) {
    std::vector<uint8_t> ttf;
    if (!ReadFile(ttfPath, ttf)) {
        if (error) *error = "no font at '" + ttfPath + "'";
        return false;
    }
    LabelFontAtlas atlas;
    std::string why;
    if (!BakeLabelFont(ttf, atlas, &why)) {
        if (error) *error = "the font '" + ttfPath + "' does not load: " + why;
        return false;
    }
    impl_->gui.SetFont(std::move(atlas));
    return true;
}

void GlRenderer::SetScreenTarget(unsigned framebuffer, int width, int height) {
    screenFbo_ = framebuffer;
    screenW_ = width;
    screenH_ = height;
}

void GlRenderer::UseOffscreenScreen(int width, int height) {
    Impl& d = *impl_;
    if (!d.offscreenFbo || d.offscreenW != width || d.offscreenH != height) {
        if (!d.offscreenFbo) {
            glGenFramebuffers(1, &d.offscreenFbo);
            glGenRenderbuffers(1, &d.offscreenColor);
        }
        glBindRenderbuffer(GL_RENDERBUFFER, d.offscreenColor);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
        glBindFramebuffer(GL_FRAMEBUFFER, d.offscreenFbo);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, d.offscreenColor);
        d.offscreenW = width;
        d.offscreenH = height;
    }
    SetScreenTarget(d.offscreenFbo, width, height);
}

void GlRenderer::PrepareTextures(const std::vector<TextureHandle>& textures, const PictureWalk& walk) {
    const int before = stats_.uploads;
    impl_->cache.PrepareGuiImages(textures, walk, dropPixels_);
    impl_->preparedUploads += stats_.uploads - before;
    stats_.uploads = before;
}

bool GlRenderer::Render(const DrawList& list, bool force) {
    Impl& d = *impl_;
    gl::FrameState& s = d.state;
    stats_ = {};
    stats_.uploads = d.preparedUploads;
    d.preparedUploads = 0;
    const FrameSurface surface{screenFbo_, screenW_, screenH_, batching_};
    if (!force && d.last.Same(list, surface)) return false;
    ++s.frame;
    if (s.frame % 120 == 0) d.cache.Evict();

    glBindFramebuffer(GL_FRAMEBUFFER, screenFbo_);
    s.targetW = screenW_;
    s.targetH = screenH_;
    s.SetViewport(0, 0, screenW_, screenH_);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    d.draws.UploadImmediateVertices(list);

    for (const DrawCommand& c : list.commands) {
        if (c.type != CommandType::GuiTexture && c.type != CommandType::Label) d.gui.Flush();
        switch (c.type) {
            case CommandType::GuiTexture: {
                ++stats_.guiDraws;
                if (c.color.a == 0.0f) {
                    ++stats_.skipped;
                    break;
                }
                const gl::GuiImage& image = *d.cache.GuiImageFor(c.texture);
                // An opaque draw of plain white over the whole target (a screen's
                // background) gives every pixel its tint: a clear does that without
                // running the GUI shader over every pixel, to the same bytes.
                if (image.opaqueWhite && c.color.a >= 1.0f && c.rect.x <= 0 && c.rect.y <= 0 &&
                    c.rect.x + c.rect.width >= (float)s.targetW && c.rect.y + c.rect.height >= (float)s.targetH) {
                    d.gui.Flush();
                    glClearColor(std::clamp(c.color.r, 0.0f, 1.0f), std::clamp(c.color.g, 0.0f, 1.0f),
                                 std::clamp(c.color.b, 0.0f, 1.0f), 1.0f);
                    glClear(GL_COLOR_BUFFER_BIT);
                    ++stats_.clears;
                    break;
                }
                // (u, v) at the rectangle's bottom-left corner, (u + w, v + h) at its top-right.
                d.gui.AddQuad(image, c.rect.x, c.rect.y, c.rect.x + c.rect.width, c.rect.y + c.rect.height, c.texCoords.x,
                              c.texCoords.y, c.texCoords.x + c.texCoords.width, c.texCoords.y + c.texCoords.height,
                              c.color, batching_);
                break;
            }
            case CommandType::Label: d.gui.AddLabel(list, c, batching_); break;
            case CommandType::Immediate: d.draws.DrawImmediate(list, c); break;
            case CommandType::MeshDraw: d.draws.DrawMesh(list, c); break;
            case CommandType::Viewport:
                s.SetViewport((GLint)std::lround(c.rect.x), (GLint)std::lround(c.rect.y),
                              (GLint)std::lround(c.rect.width), (GLint)std::lround(c.rect.height));
                break;
            case CommandType::SwitchTarget:
                if (c.target) {
                    gl::GpuTarget& t = d.cache.TargetFor(c.target, screenW_, screenH_);
                    glBindFramebuffer(GL_FRAMEBUFFER, t.fbo);
                    s.targetW = t.width;
                    s.targetH = t.height;
                } else {
                    glBindFramebuffer(GL_FRAMEBUFFER, screenFbo_);
                    s.targetW = screenW_;
                    s.targetH = screenH_;
                }
                s.SetViewport(0, 0, s.targetW, s.targetH);
                break;
            case CommandType::Clear:
                glClearColor(c.color.r, c.color.g, c.color.b, c.color.a);
                glClear(GL_COLOR_BUFFER_BIT);
                break;
        }
    }
    d.gui.Flush();
    glBindFramebuffer(GL_FRAMEBUFFER, screenFbo_);
    d.last.Remember(list, surface);
    stats_.drew = true;
    return true;
}

void GlRenderer::ReadScreen(std::vector<uint8_t>& out) {
    const size_t row = (size_t)screenW_ * 4;
    out.resize(row * screenH_);
    glBindFramebuffer(GL_FRAMEBUFFER, screenFbo_);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, screenW_, screenH_, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    // GL gives the bottom row first; image files want the top row first.
    std::vector<uint8_t> tmp(row);
    for (int y = 0; y < screenH_ / 2; ++y) {
        uint8_t* a = &out[y * row];
        uint8_t* b = &out[(screenH_ - 1 - y) * row];
        std::memcpy(tmp.data(), a, row);
        std::memcpy(a, b, row);
        std::memcpy(b, tmp.data(), row);
    }
}

void GlRenderer::Finish() { glFinish(); }

}  // namespace engine
