// The last drawn frame and the comparison of a new draw list with it.
#include "engine/render/frame_memory.h"

#include <cstring>

namespace engine {

namespace {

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

bool FrameMemory::Same(const DrawList& list, const FrameSurface& surface) {
    StampsOf(list, scratch_);
    if (!valid_ || !(surface == surface_) || list.commands.size() != commands_.size() || scratch_ != stamps_ ||
        list.text != text_ || !SameBits(list.immediateVertices, vertices_) || !SameBits(list.matrices, matrices_) ||
        list.params.size() != params_.size())
        return false;
    for (size_t i = 0; i < commands_.size(); ++i)
        if (!SameCommand(list.commands[i], commands_[i])) return false;
    for (size_t i = 0; i < params_.size(); ++i)
        if (!SameParam(list.params[i], params_[i])) return false;
    return true;
}

void FrameMemory::Remember(const DrawList& list, const FrameSurface& surface) {
    valid_ = true;
    surface_ = surface;
    commands_ = list.commands;
    vertices_ = list.immediateVertices;
    params_ = list.params;
    matrices_ = list.matrices;
    text_ = list.text;
    stamps_.swap(scratch_);
}

}  // namespace engine
