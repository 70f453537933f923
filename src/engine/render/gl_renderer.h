// The GLES 3 renderer: executes a frame's draw command list on the GL context that is
// current (GLES 3.0, or desktop GL 3.3 core where ES is missing; only the shaders'
// version line differs). GUI texture draws that follow each other on the same texture
// array become one draw call; a scene's pictures are packed into as few arrays as their
// sizes allow when it loads; those of opaque pictures draw without blending. GPU objects
// are keyed by each resource's uid and uploaded again when its version changes, and a
// scene's pictures go from the GPU when their textures go. The frame is drawn into a
// target of the renderer's own that keeps it: a frame whose draw list equals the last one
// is not drawn again, and one that differs in a few GUI draws is drawn again only where
// they were and are (see frame_memory.h), then copied to the screen. No GL type appears
// in this header, so that the code above the platform layer can hold a renderer without
// including GL.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/render/draw_list.h"
#include "engine/render/label_font.h"
#include "engine/resources/assets.h"

namespace engine {

struct RenderStats {
    int drawCalls = 0;     // glDraw* calls of the last frame
    int guiDraws = 0;      // GUI texture draws executed (before batching)
    int skipped = 0;       // draws skipped because they could change no pixel
    int clears = 0;        // opaque full-target draws of plain white done as clears
    int uploads = 0;       // texture and mesh uploads of the last frame
    bool drew = false;     // false: the frame equalled the last one drawn and was skipped
    bool partial = false;  // drawn only within the rectangles of what changed
    int rects = 0;         // those rectangles
    long pixels = 0;       // pixels drawn again: the rectangles' or the whole target's
};

class GlRenderer {
public:
    GlRenderer();
    ~GlRenderer();
    GlRenderer(const GlRenderer&) = delete;
    GlRenderer& operator=(const GlRenderer&) = delete;

    // Compiles the engine's own shaders on the current context. `gles` picks the shader
    // version line. False (and `error` filled) when GL is not usable.
    bool Init(bool gles, std::string* error = nullptr);
    // Bakes the label font from a TrueType file; without it labels draw nothing.
    bool LoadFont(const std::string& ttfPath, std::string* error = nullptr);
    // The label font, baked already (ReadLabelFont): its glyphs go up to the GPU.
    void SetFont(LabelFontAtlas atlas);

    // The framebuffer that shows the frame (0: a window's). Its pixels need not last
    // from one frame to the next (a window's back buffer does not keep them): the
    // renderer draws into a target of its own of the same size and copies every frame it
    // draws there.
    void SetScreenTarget(unsigned framebuffer, int width, int height);
    // Creates (or resizes) an offscreen colour FBO that is the screen and the renderer's
    // own target at once (headless runs): nothing is copied.
    void UseOffscreenScreen(int width, int height);

    // Uploads the pictures of a scene that is loading (the resource store's textures that
    // are not on the GPU yet), so that no later frame waits for an upload. `walk` hands
    // each picture over with its pixels, level 0 first, then its chain (the resource
    // store's DecodeTextures, which decodes pending pictures as their turn comes); each
    // goes up as it comes, and with SetDropPixels on its CPU copy is freed at once.
    // Without `walk` the textures' own pixels are used.
    using PictureLevels = std::vector<const uint8_t*>;
    using PictureWalk =
        std::function<void(const std::vector<TextureHandle>&, const std::function<void(Texture&, const PictureLevels&)>&)>;
    void PrepareTextures(const std::vector<TextureHandle>& textures, const PictureWalk& walk = {});
    // On by default: the resource store's pictures need no CPU copy once the GPU has them.
    // A platform that may lose its GL context keeps the compressed files instead (see
    // Resources::keepTextureFiles).
    void SetDropPixels(bool on) { dropPixels_ = on; }

    // Clears the target to opaque black, resets the viewport to the whole target, then
    // executes every command of the list in order, and copies the target to the screen.
    // When the list equals the last one drawn, on the same screen, with every texture,
    // mesh and target unchanged, nothing is drawn nor copied and false is returned: the
    // last picture is still the right one. When it differs from the last only in some GUI
    // draws, the clear and the commands are done only within the pixels those draws
    // cover in either frame, to the same bytes. `force` draws everything (a screenshot).
    bool Render(const DrawList& list, bool force = false);

    // Reads the last frame drawn: RGBA8, top row first (as image files store it).
    void ReadScreen(std::vector<uint8_t>& rgbaTopFirst);
    int ScreenWidth() const { return screenW_; }
    int ScreenHeight() const { return screenH_; }

    // Batching and opaque draws without blending can each be switched off to measure
    // what they save; neither changes a pixel.
    void SetBatching(bool on) { batching_ = on; }
    void SetOpaqueDraws(bool on);
    const RenderStats& Stats() const { return stats_; }
    int DrawCalls() const { return stats_.drawCalls; }

    // Finishes every queued GL command (benchmarks time the rasteriser with it).
    void Finish();

    // GUI pictures on the GPU: whether the texture of `uid` has one, and how many there are.
    bool PictureOnGpu(uint64_t uid) const;
    size_t PicturesOnGpu() const;

private:
    // The framebuffer that keeps the frame: the screen itself when it is the renderer's
    // own, else a target of the screen's size (made when needed).
    unsigned FrameTarget();

    struct Impl;
    std::unique_ptr<Impl> impl_;
    unsigned screenFbo_ = 0;
    int screenW_ = 0, screenH_ = 0;
    bool batching_ = true;
    bool opaqueDraws_ = true;
    bool dropPixels_ = true;
    bool ownScreen_ = false;  // the screen is the renderer's own target
    RenderStats stats_;
};

}  // namespace engine
