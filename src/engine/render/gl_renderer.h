// The GLES 3 renderer: executes a frame's draw command list on the GL context that is
// current (GLES 3.0, or desktop GL 3.3 core where ES is missing; only the shaders'
// version line differs). GUI texture draws that follow each other on the same texture
// array become one draw call; a scene's pictures are packed into as few arrays as their
// sizes allow when it loads. GPU objects are keyed by each resource's uid and uploaded
// again when its version changes. A frame whose draw list equals the last one drawn is
// not drawn again. No GL type appears in this header, so that the code above the
// platform layer can hold a renderer without including GL.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/render/draw_list.h"
#include "engine/resources/assets.h"

namespace engine {

struct RenderStats {
    int drawCalls = 0;     // glDraw* calls of the last frame
    int guiDraws = 0;      // GUI texture draws executed (before batching)
    int skipped = 0;       // draws skipped because they could change no pixel
    int clears = 0;        // opaque full-target draws of plain white done as clears
    int uploads = 0;       // texture and mesh uploads of the last frame
    bool drew = false;     // false: the frame equalled the last one drawn and was skipped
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

    // The framebuffer that stands for "the screen": 0 for a window, an FBO when headless.
    void SetScreenTarget(unsigned framebuffer, int width, int height);
    // Creates (or resizes) an offscreen colour FBO and makes it the screen target.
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

    // Clears the screen to opaque black, resets the viewport to the whole screen, then
    // executes every command of the list in order. When the list equals the last one
    // drawn, on the same screen, with every texture, mesh and target unchanged, nothing is
    // drawn (unless `force`: a screenshot, or a window whose back buffer is not kept) and
    // false is returned: the last picture is still the right one.
    bool Render(const DrawList& list, bool force = false);

    // Reads the screen target: RGBA8, top row first (as image files store it).
    void ReadScreen(std::vector<uint8_t>& rgbaTopFirst);
    int ScreenWidth() const { return screenW_; }
    int ScreenHeight() const { return screenH_; }

    // Batching can be switched off to measure what it saves.
    void SetBatching(bool on) { batching_ = on; }
    const RenderStats& Stats() const { return stats_; }
    int DrawCalls() const { return stats_.drawCalls; }

    // Finishes every queued GL command (benchmarks time the rasteriser with it).
    void Finish();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    unsigned screenFbo_ = 0;
    int screenW_ = 0, screenH_ = 0;
    bool batching_ = true;
    bool dropPixels_ = true;
    RenderStats stats_;
};

}  // namespace engine
