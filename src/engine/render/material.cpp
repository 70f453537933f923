// Materials and the process-wide table of interned parameter names.
#include "engine/render/material.h"

#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>

#include "engine/context.h"

namespace engine {

namespace {
// Interns parameter names into process-wide integer ids and keeps each material's parameters in a
// flat list keyed by those ids. A setter turns its name into an id, finds or appends the slot,
// writes the value and only then reports the slot to the current context's draw observer. The name
// table is shared under a mutex and only grows, while a material's own lists have no lock.
struct NameHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
struct NameTable {
    std::mutex mutex;
    std::vector<std::string> names;
    // The transparent hash and equal_to<> let find take a string_view, so looking up a known name
    // builds no string.
    std::unordered_map<std::string, int, NameHash, std::equal_to<>> ids;
};
NameTable& Names() {
    static NameTable table;
    return table;
}
}  // namespace

int ParamId(std::string_view name) {
    NameTable& t = Names();
    std::lock_guard<std::mutex> lock(t.mutex);
    auto it = t.ids.find(name);
    if (it != t.ids.end()) return it->second;
    // Ids are positions in names: the first name gets 0, the next 1. Both containers change under
    // the one lock, which keeps them in step.
    int id = (int)t.names.size();
    t.names.emplace_back(name);
    t.ids.emplace(std::string(name), id);
    return id;
}

std::string_view ParamName(int id) {
    NameTable& t = Names();
    std::lock_guard<std::mutex> lock(t.mutex);
    if (id < 0 || id >= (int)t.names.size()) return {};
    return t.names[id];
}

// Linear search by id, appending when absent. The reference points into params_, so a later append
// may invalidate it.
ParamValue& Material::Slot(int id, ParamType type) {
    for (auto& p : params_)
        if (p.id == id) {
            // Setting a name again may change its type. Old components stay in v beyond those the
            // setter writes, so readers must go by type.
            p.type = type;
            return p;
        }
    params_.push_back(ParamValue{});
    params_.back().id = id;
    params_.back().type = type;
    return params_.back();
}

void Material::Observed(const ParamValue& value) {
    Context* ctx = CurrentOrNull();
    if (ctx && ctx->drawObserver) ctx->drawObserver->ParamSet(*this, value);
}

void Material::SetFloat(std::string_view name, float value) {
    ParamValue& p = Slot(ParamId(name), ParamType::Float);
    p.v[0] = value;
    Observed(p);
}

void Material::SetFour(std::string_view name, ParamType type, float a, float b, float c, float d) {
    ParamValue& p = Slot(ParamId(name), type);
    p.v[0] = a;
    p.v[1] = b;
    p.v[2] = c;
    p.v[3] = d;
    Observed(p);
}

void Material::SetVector(std::string_view name, Vec4 value) {
    SetFour(name, ParamType::Vector, value.x, value.y, value.z, value.w);
}

void Material::SetColor(std::string_view name, Color value) {
    SetFour(name, ParamType::Color, value.r, value.g, value.b, value.a);
}

void Material::SetMatrix(std::string_view name, const Mat4& value) {
    ParamValue& p = Slot(ParamId(name), ParamType::Matrix);
    std::memcpy(p.v, value.m, sizeof p.v);
    Observed(p);
}

void Material::SetTexture(std::string_view name, TextureHandle value) {
    ParamValue& p = Slot(ParamId(name), ParamType::Texture);
    // The raw pointer is taken before the handle is moved from below; textures_ holds the
    // ownership.
    p.texture = value.get();
    bool kept = false;
    for (auto& t : textures_)
        if (t == value) kept = true;
    if (!kept && value) textures_.push_back(std::move(value));
    Observed(p);
}

const ParamValue* Material::Find(std::string_view name) const {
    // Looking up a name interns it too, even if no material ever set it.
    int id = ParamId(name);
    for (auto& p : params_)
        if (p.id == id) return &p;
    return nullptr;
}

bool Material::ActivatePass(int pass) {
    if (pass != 0) return false;
    if (Context* ctx = CurrentOrNull()) ctx->graphics.SetActivePass(this);
    return true;
}

}  // namespace engine
