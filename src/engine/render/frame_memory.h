// What the renderer remembers of the last frame it drew, so that a frame whose draw list
// is the same (the game scene at rest) is not drawn again. Two lists are the same when
// every command, vertex, parameter, matrix and label text is bit for bit equal and every
// resource they name is the same resource at the same version (or, for a render target,
// the same size): the picture would come out identical.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/render/draw_list.h"

namespace engine {

struct FrameSurface {
    unsigned framebuffer = 0;
    int width = 0, height = 0;
    bool batching = true;
    bool operator==(const FrameSurface&) const = default;
};

class FrameMemory {
public:
    // True when `list` on `surface` would draw exactly what was remembered last.
    bool Same(const DrawList& list, const FrameSurface& surface);
    // Remembers `list` as drawn (the stamps were taken by the last Same).
    void Remember(const DrawList& list, const FrameSurface& surface);
    void Forget() { valid_ = false; }

private:
    // Who a command's resources are: (uid, version) pairs in command order.
    struct Stamp {
        uint64_t uid;
        uint64_t version;
        bool operator==(const Stamp&) const = default;
    };
    static void StampsOf(const DrawList& list, std::vector<Stamp>& out);

    bool valid_ = false;
    FrameSurface surface_;
    std::vector<DrawCommand> commands_;
    std::vector<ImmediateVertex> vertices_;
    std::vector<ParamValue> params_;
    std::vector<Mat4> matrices_;
    std::string text_;
    std::vector<Stamp> stamps_, scratch_;
};

}  // namespace engine
