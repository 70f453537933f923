// The benchmarks' one set-up for a scene on the GPU, as the run loop has it: the offscreen
// GL context (the only one in the process while it lives), a context of the program's
// scenes on the build's assets at a surface size, and frames made as the loop makes them:
// the frame, the pictures it loaded (read at load, decoded on the store's threads as they
// go up), the render, which leaves a frame equal to the last undrawn as the program does,
// the finish of a frame drawn, and a frame of audio.
#pragma once

#include <string>
#include <vector>

#include "engine/context.h"
#include "engine/render/gl_renderer.h"
#include "support/gpu.h"

namespace bench {

class SceneOnGpu {
public:
    SceneOnGpu(int width, int height);
    ~SceneOnGpu();
    // False when no GL context could be made (Error says why).
    bool Ok() const { return renderer_ != nullptr; }
    const std::string& Error() const { return gpu_.Error(); }

    // Starts the program's scene `name` (a registered one).
    void Start(const std::string& name);
    // One frame as the run loop makes it; true when it was drawn. `force` draws a frame
    // that equals the last (a screenshot does), as a benchmark of the drawing itself wants.
    bool Frame(const std::vector<engine::PointerEvent>& events = {}, bool force = false);
    // The rest of a frame whose per-frame work the caller ran: the pictures, the render,
    // the finish, the audio.
    bool Draw(bool force = false);
    // The pictures loaded so far up on the GPU, as the loop does after the frame that
    // loaded them.
    void PrepareTextures();

    engine::GlRenderer& Renderer() { return *renderer_; }
    engine::Context ctx;

private:
    testing_support::OffscreenGpu gpu_;
    engine::GlRenderer* renderer_ = nullptr;
    engine::ScopedContext scope_{ctx};
    size_t prepared_ = 0;
    std::vector<float> audio_;
};

}  // namespace bench
