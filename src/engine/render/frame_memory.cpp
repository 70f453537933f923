// The last drawn frame, and the comparison of a new draw list with it.
#include "engine/render/frame_memory.h"

#include <cstring>

namespace engine {

namespace {

// How far ahead the draw-by-draw comparison looks for the place where the two lists agree
// again after a difference (a note put on the staff adds a few draws in the middle).
constexpr size_t kLookAhead = 8;

template <class T>
bool Bits(const T& a, const T& b) {
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

template <class T>
bool SameBits(const std::vector<T>& a, const std::vector<T>& b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
}

// Field by field (the structs have padding); resource pointers are compared by stamp.
bool SameCommand(const DrawCommand& a, const DrawCommand& b) {
    return a.type == b.type && a.assembly == b.assembly && Bits(a.style.fontSize, b.style.fontSize) &&
           Bits(a.style.color, b.style.color) && a.style.align == b.style.align && Bits(a.rect, b.rect) &&
           Bits(a.texCoords, b.texCoords) && Bits(a.color, b.color) && a.first == b.first && a.count == b.count &&
           a.paramFirst == b.paramFirst && a.paramCount == b.paramCount && a.matrixFirst == b.matrixFirst;
}

bool SameParam(const ParamValue& a, const ParamValue& b) {
    return a.id == b.id && a.type == b.type && std::memcmp(a.v, b.v, sizeof a.v) == 0;
}

}  // namespace

void FrameMemory::StampsOf(const DrawList& list, std::vector<Stamp>& out) {
    out.clear();
    auto texture = [&](const Texture* t) { out.push_back(t ? Stamp{t->uid, t->version} : Stamp{0, 0}); };
    for (const DrawCommand& c : list.commands) {
        texture(c.texture);
        out.push_back(c.mesh ? Stamp{c.mesh->uid, c.mesh->version} : Stamp{0, 0});
        out.push_back(c.target ? Stamp{c.target->uid, (uint64_t)(uint32_t)c.target->width << 32 | (uint32_t)c.target->height}
                               : Stamp{0, 0});
        out.push_back(c.shader ? Stamp{c.shader->uid, 0} : Stamp{0, 0});
    }
    for (const ParamValue& p : list.params)
        if (p.type == ParamType::Texture) texture(p.texture);
}

bool FrameMemory::GuiOnly(const DrawList& list) {
    for (const DrawCommand& c : list.commands)
        if (c.type != CommandType::GuiTexture && c.type != CommandType::Label && c.type != CommandType::Viewport)
            return false;
    return true;
}

bool FrameMemory::Same(const DrawList& list) const {
    if (list.commands.size() != commands_.size() || scratch_ != stamps_ || list.text != text_ ||
        !SameBits(list.immediateVertices, vertices_) || !SameBits(list.matrices, matrices_) ||
        list.params.size() != params_.size())
        return false;
    for (size_t i = 0; i < commands_.size(); ++i)
        if (!SameCommand(list.commands[i], commands_[i])) return false;
    for (size_t i = 0; i < params_.size(); ++i)
        if (!SameParam(list.params[i], params_[i])) return false;
    return true;
}

bool FrameMemory::SameDraw(size_t o, const DrawList& list, size_t n) const {
    const DrawCommand& a = commands_[o];
    const DrawCommand& b = list.commands[n];
    if (a.type != b.type || !Bits(a.rect, b.rect)) return false;
    switch (a.type) {
        case CommandType::GuiTexture:
            return stamps_[o * kStampsPerCommand] == scratch_[n * kStampsPerCommand] && Bits(a.texCoords, b.texCoords) &&
                   Bits(a.color, b.color);
        case CommandType::Label:
            // The text itself: where it sits in the list's text moves with every label before it.
            return Bits(a.style.fontSize, b.style.fontSize) && Bits(a.style.color, b.style.color) &&
                   a.style.align == b.style.align && a.count == b.count &&
                   std::string_view(text_).substr((size_t)a.first, (size_t)a.count) == list.TextOf(b);
        default: return true;  // a viewport: the rectangle is all of it
    }
}

void FrameMemory::DiffGuiDraws(const DrawList& list) {
    const size_t olds = commands_.size(), news = list.commands.size();
    size_t o = 0, n = 0;
    auto skip = [&](size_t oldCount, size_t newCount) {
        for (size_t k = 0; k < oldCount; ++k) AddDamage(damage_, pixels_[o + k]);
        for (size_t k = 0; k < newCount; ++k) AddDamage(damage_, newPixels_[n + k]);
        o += oldCount;
        n += newCount;
    };
    while (o < olds && n < news) {
        if (SameDraw(o, list, n)) {
            ++o, ++n;
            continue;
        }
        // The nearest pair of equal draws ahead: the fewest draws skipped, and of those the
        // most even split (a draw changed in place is the usual case). Any pairing in
        // order is correct; a closer one only damages less.
        bool found = false;
        auto pairAt = [&](size_t a, size_t b) {
            if (found || a > kLookAhead || b > kLookAhead || o + a >= olds || n + b >= news) return;
            if (!SameDraw(o + a, list, n + b)) return;
            skip(a, b);
            found = true;
        };
        for (size_t d = 1; d <= 2 * kLookAhead && !found; ++d)
            for (size_t spread = d % 2; spread <= d && !found; spread += 2) {
                pairAt((d + spread) / 2, (d - spread) / 2);
                if (spread > 0) pairAt((d - spread) / 2, (d + spread) / 2);
            }
        if (!found) skip(1, 1);
    }
    skip(olds - o, news - n);
}

const FrameDamage& FrameMemory::Compare(const DrawList& list, const FrameSurface& surface, const Bounds& bounds) {
    StampsOf(list, scratch_);
    const bool gui = GuiOnly(list);
    newPixels_.assign(list.commands.size(), PixelRect{});
    if (gui)
        for (size_t i = 0; i < list.commands.size(); ++i) {
            const DrawCommand& c = list.commands[i];
            if (c.type != CommandType::Viewport) newPixels_[i] = bounds(list, c);
        }
    damage_.rects.clear();
    damage_.kind = FrameDamage::Kind::Full;
    if (!valid_ || !(surface == surface_)) return damage_;
    if (!gui || !guiOnly_) {
        if (Same(list)) damage_.kind = FrameDamage::Kind::None;
        return damage_;
    }
    damage_.kind = FrameDamage::Kind::Rects;
    DiffGuiDraws(list);
    Settle(damage_, surface.width, surface.height);
    return damage_;
}

void FrameMemory::Remember(const DrawList& list, const FrameSurface& surface) {
    valid_ = true;
    guiOnly_ = GuiOnly(list);
    surface_ = surface;
    commands_ = list.commands;
    vertices_ = list.immediateVertices;
    params_ = list.params;
    matrices_ = list.matrices;
    text_ = list.text;
    stamps_.swap(scratch_);
    pixels_ = newPixels_;
}

}  // namespace engine
