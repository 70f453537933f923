// The GLES 3 renderer: the screen and the renderer's own target, what a frame has to
// draw, the frame's walk over the draw list (whole, or once per damaged rectangle under a
// scissor), the hand-off of each command to its part (GUI batcher, material draws, GPU
// cache), and the copy to the screen.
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

    // A colour-only framebuffer of RGBA8: the headless screen, or the target that keeps
    // the frame behind a screen that does not.
    struct ColourTarget {
        GLuint fbo = 0, color = 0;
        int width = 0, height = 0;

        // True when it was made or resized (its pixels are undefined then).
        bool Ensure(int w, int h) {
            if (fbo && width == w && height == h) return false;
            if (!fbo) {
                glGenFramebuffers(1, &fbo);
                glGenRenderbuffers(1, &color);
            }
            glBindRenderbuffer(GL_RENDERBUFFER, color);
            glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, w, h);
            glBindFramebuffer(GL_FRAMEBUFFER, fbo);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color);
            width = w;
            height = h;
            return true;
        }
        void Release() {
            if (fbo) glDeleteFramebuffers(1, &fbo);
            if (color) glDeleteRenderbuffers(1, &color);
            *this = {};
        }
    };
    ColourTarget offscreen;  // the screen of a headless run
    ColourTarget kept;       // the frame, behind a screen that does not keep it

    void Release() {
        gui.Release();
        draws.Release();
        cache.Release();
        quads.Release();
        offscreen.Release();
        kept.Release();
    }

    // Executes the commands of the list in order; with `clip`, only the GUI draws that
    // reach into it (the scissor keeps the rest of the target as it is).
    void Execute(const DrawList& list, const PixelRect* clip, GLuint frameTarget, int width, int height,
                 bool batching, RenderStats& stats);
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
    LabelFontAtlas atlas;
    if (!ReadLabelFont(ttfPath, atlas, error)) return false;
    SetFont(std::move(atlas));
    return true;
}

void GlRenderer::SetFont(LabelFontAtlas atlas) {
    impl_->gui.SetFont(std::move(atlas));
    impl_->last.Forget();
}

void GlRenderer::UseOffscreenScreen(int width, int height) {
    Impl& d = *impl_;
    if (d.offscreen.Ensure(width, height)) d.last.Forget();
    SetScreenTarget(d.offscreen.fbo, width, height);
    ownScreen_ = true;
}

void GlRenderer::SetScreenTarget(unsigned framebuffer, int width, int height) {
    screenFbo_ = framebuffer;
    screenW_ = width;
    screenH_ = height;
    ownScreen_ = false;
}

void GlRenderer::PrepareTextures(const std::vector<TextureHandle>& textures, const PictureWalk& walk) {
    Impl& d = *impl_;
    // The pictures of a scene that ended go first, so that the GPU never holds both scenes.
    d.cache.ReleaseOrphans();
    const int before = stats_.uploads;
    d.cache.PrepareGuiImages(textures, walk, dropPixels_);
    d.preparedUploads += stats_.uploads - before;
    stats_.uploads = before;
    // A picture drawn before may have moved into an array with the new ones.
    d.last.Forget();
}

void GlRenderer::SetOpaqueDraws(bool on) {
    opaqueDraws_ = on;
    impl_->gui.SetOpaqueDraws(on);
}

unsigned GlRenderer::FrameTarget() {
    Impl& d = *impl_;
    if (ownScreen_ || screenW_ <= 0 || screenH_ <= 0) return screenFbo_;
    if (d.kept.Ensure(screenW_, screenH_)) d.last.Forget();
    return d.kept.fbo;
}

bool GlRenderer::Render(const DrawList& list, bool force) {
    Impl& d = *impl_;
    gl::FrameState& s = d.state;
    stats_ = {};
    stats_.uploads = d.preparedUploads;
    d.preparedUploads = 0;
    // Pictures whose textures went (their scene ended) leave the GPU.
    d.cache.ReleaseOrphans();
    const GLuint target = FrameTarget();
    const int w = screenW_, h = screenH_;
    const FrameSurface surface{target, w, h, batching_, opaqueDraws_};
    // One reference captured, so that the comparison's callback is not allocated.
    const struct {
        gl::GuiBatcher& gui;
        int w, h;
    } on{d.gui, w, h};
    const FrameDamage& damage = d.last.Compare(list, surface, [&on](const DrawList& l, const DrawCommand& c) {
        return c.type == CommandType::Label ? on.gui.LabelPixels(l, c, on.w, on.h)
               : c.color.a == 0.0f          ? PixelRect{}  // skipped below
                                            : PixelsOf(c.rect, on.w, on.h);
    });
    const FrameDamage::Kind kind = force ? FrameDamage::Kind::Full : damage.kind;
    if (kind == FrameDamage::Kind::None) return false;
    ++s.frame;
    if (s.frame % 120 == 0) d.cache.Evict();

    glBindFramebuffer(GL_FRAMEBUFFER, target);
    s.targetW = w;
    s.targetH = h;
    d.draws.UploadImmediateVertices(list);
    glClearColor(0, 0, 0, 1);
    if (kind == FrameDamage::Kind::Full) {
        s.SetViewport(0, 0, w, h);
        glClear(GL_COLOR_BUFFER_BIT);
        d.Execute(list, nullptr, target, w, h, batching_, stats_);
        stats_.pixels = (long)w * h;
    } else {
        // Each rectangle as the whole frame would draw it, the rest of the target kept.
        glEnable(GL_SCISSOR_TEST);
        for (const PixelRect& r : damage.rects) {
            glScissor(r.x0, h - r.y1, r.x1 - r.x0, r.y1 - r.y0);
            s.SetViewport(0, 0, w, h);
            glClearColor(0, 0, 0, 1);
            glClear(GL_COLOR_BUFFER_BIT);
            d.Execute(list, &r, target, w, h, batching_, stats_);
        }
        glDisable(GL_SCISSOR_TEST);
        stats_.partial = true;
        stats_.rects = (int)damage.rects.size();
        stats_.pixels = damage.Area();
    }
    // The screen shows the whole frame; a window's back buffer kept nothing of the last.
    if (target != screenFbo_) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, target);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, screenFbo_);
        glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, screenFbo_);
    d.last.Remember(list, surface);
    stats_.drew = true;
    return true;
}

void GlRenderer::Impl::Execute(const DrawList& list, const PixelRect* clip, GLuint frameTarget, int width, int height,
                               bool batching, RenderStats& stats) {
    gl::FrameState& s = state;
    const std::vector<PixelRect>& pixels = last.CommandPixels();
    for (size_t i = 0; i < list.commands.size(); ++i) {
        const DrawCommand& c = list.commands[i];
        if (c.type != CommandType::GuiTexture && c.type != CommandType::Label) gui.Flush();
        if (clip && (c.type == CommandType::GuiTexture || c.type == CommandType::Label) && !pixels[i].Overlaps(*clip))
            continue;
        switch (c.type) {
            case CommandType::GuiTexture: {
                ++stats.guiDraws;
                if (c.color.a == 0.0f) {
                    ++stats.skipped;
                    break;
                }
                const gl::GuiImage& image = *cache.GuiImageFor(c.texture);
                // An opaque draw of plain white over the whole target (a screen's
                // background) gives every pixel its tint: a clear does that without
                // running the GUI shader over every pixel, to the same bytes.
                if (image.opaqueWhite && c.color.a >= 1.0f && c.rect.x <= 0 && c.rect.y <= 0 &&
                    c.rect.x + c.rect.width >= (float)s.targetW && c.rect.y + c.rect.height >= (float)s.targetH) {
                    gui.Flush();
                    glClearColor(std::clamp(c.color.r, 0.0f, 1.0f), std::clamp(c.color.g, 0.0f, 1.0f),
                                 std::clamp(c.color.b, 0.0f, 1.0f), 1.0f);
                    glClear(GL_COLOR_BUFFER_BIT);
                    ++stats.clears;
                    break;
                }
                // (u, v) at the rectangle's bottom-left corner, (u + w, v + h) at its top-right.
                gui.AddQuad(image, c.rect.x, c.rect.y, c.rect.x + c.rect.width, c.rect.y + c.rect.height, c.texCoords.x,
                            c.texCoords.y, c.texCoords.x + c.texCoords.width, c.texCoords.y + c.texCoords.height,
                            c.color, batching);
                break;
            }
            case CommandType::Label: gui.AddLabel(list, c, batching); break;
            case CommandType::Immediate: draws.DrawImmediate(list, c); break;
            case CommandType::MeshDraw: draws.DrawMesh(list, c); break;
            case CommandType::Viewport:
                s.SetViewport((GLint)std::lround(c.rect.x), (GLint)std::lround(c.rect.y),
                              (GLint)std::lround(c.rect.width), (GLint)std::lround(c.rect.height));
                break;
            case CommandType::SwitchTarget:
                if (c.target) {
                    gl::GpuTarget& t = cache.TargetFor(c.target, width, height);
                    glBindFramebuffer(GL_FRAMEBUFFER, t.fbo);
                    s.targetW = t.width;
                    s.targetH = t.height;
                } else {
                    glBindFramebuffer(GL_FRAMEBUFFER, frameTarget);
                    s.targetW = width;
                    s.targetH = height;
                }
                s.SetViewport(0, 0, s.targetW, s.targetH);
                break;
            case CommandType::Clear:
                glClearColor(c.color.r, c.color.g, c.color.b, c.color.a);
                glClear(GL_COLOR_BUFFER_BIT);
                break;
        }
    }
    gui.Flush();
}

void GlRenderer::ReadScreen(std::vector<uint8_t>& out) {
    const size_t row = (size_t)screenW_ * 4;
    out.resize(row * screenH_);
    glBindFramebuffer(GL_FRAMEBUFFER, FrameTarget());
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

bool GlRenderer::PictureOnGpu(uint64_t uid) const { return impl_->cache.HasPicture(uid); }
size_t GlRenderer::PicturesOnGpu() const { return impl_->cache.PictureCount(); }

}  // namespace engine
