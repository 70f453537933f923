// What the renderer remembers of the last frame it drew into its target, and what a new
// frame has to draw against it.
//
// A frame of GUI draws alone (texture draws, labels, viewports: the game scene's) is
// compared with the last one draw by draw, in order: a draw that has no equal in the other
// list (moved, retinted, another picture or text, one more or one less) marks the pixels
// it covers in either frame as damaged. Every other pixel is covered by the same draws in
// the same order in both frames, so it comes out as it is already in the target; only the
// damaged rectangles need drawing again, with every draw that reaches into them.
//
// A frame with anything else (meshes, immediate vertices, render targets, clears: the
// intro's shapes) is either bit for bit the last one, and not drawn, or drawn whole. So is
// a frame on another target or at another size, or after Forget.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/render/draw_list.h"
#include "engine/render/frame_damage.h"

namespace engine {

struct FrameSurface {
    unsigned framebuffer = 0;
    int width = 0, height = 0;
    bool batching = true;
    bool opaqueDraws = true;
    bool operator==(const FrameSurface&) const = default;
};

class FrameMemory {
public:
    // The pixels a GUI draw can touch within the surface.
    using Bounds = std::function<PixelRect(const DrawList&, const DrawCommand&)>;

    // What `list` on `surface` has to draw against the frame remembered last.
    const FrameDamage& Compare(const DrawList& list, const FrameSurface& surface, const Bounds& bounds);
    // The pixels of each command of the list last compared (empty for a draw that
    // touches none, and for every command of a list that is not all GUI draws).
    const std::vector<PixelRect>& CommandPixels() const { return newPixels_; }
    // Remembers the list last compared as drawn, on its surface.
    void Remember(const DrawList& list, const FrameSurface& surface);
    // The target no longer holds the frame remembered (new pictures on the GPU, a new
    // font, a target made again): the next frame is drawn whole.
    void Forget() { valid_ = false; }

private:
    // Who a command's resources are: (uid, version) pairs in command order.
    struct Stamp {
        uint64_t uid;
        uint64_t version;
        bool operator==(const Stamp&) const = default;
    };
    static constexpr int kStampsPerCommand = 4;  // texture, mesh, target, shader
    static void StampsOf(const DrawList& list, std::vector<Stamp>& out);
    static bool GuiOnly(const DrawList& list);
    // Bit for bit the frame remembered (lists that are not all GUI draws).
    bool Same(const DrawList& list) const;
    // Whether command `n` of `list` draws what remembered command `o` drew.
    bool SameDraw(size_t o, const DrawList& list, size_t n) const;
    // Marks what differs between the remembered GUI draws and those of `list`.
    void DiffGuiDraws(const DrawList& list);

    bool valid_ = false;
    bool guiOnly_ = false;
    FrameSurface surface_;
    std::vector<DrawCommand> commands_;
    std::vector<ImmediateVertex> vertices_;
    std::vector<ParamValue> params_;
    std::vector<Mat4> matrices_;
    std::string text_;
    std::vector<Stamp> stamps_, scratch_;
    std::vector<PixelRect> pixels_, newPixels_;  // by command, remembered and compared
    FrameDamage damage_;
};

}  // namespace engine
