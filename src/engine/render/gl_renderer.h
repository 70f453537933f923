// The GLES 3 renderer: executes a frame's draw command list on the GL context that is
// current (GLES 3.0, or desktop GL 3.3 core where ES is missing; only the shaders'
// version line differs). GUI texture draws that follow each other with the same texture
// and blend state become one draw call. GPU objects are keyed by each resource's uid and
// uploaded again when its version changes. No GL type appears in this header, so that
// the code above the platform layer can hold a renderer without including GL.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/render/draw_list.h"

namespace engine {

struct RenderStats {
    int drawCalls = 0;     // glDraw* calls of the last frame
    int guiDraws = 0;      // GUI texture draws executed (before batching)
    int skipped = 0;       // draws skipped because they could change no pixel
    int uploads = 0;       // texture and mesh uploads of the last frame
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

    // Clears the screen to opaque black, resets the viewport to the whole screen, then
    // executes every command of the list in order.
    void Render(const DrawList& list);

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
    RenderStats stats_;
};

}  // namespace engine
