// Shared by the shape tests: a headless engine whose resource store holds an empty
// stand-in for every shape shader (so each draw names the shader it used), with the
// renderer's slots emptied and a recorder of what its drawing makes and sets, plus
// readers for the draw list.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "gfx/gfx.h"
#include "support/draw_recorder.h"
#include "support/fixture.h"

namespace shapes_test {

inline const char* const kShaderPaths[] = {
    "Gfx/Shader/ClearShader",       "Gfx/Shader/LineShader",      "Gfx/Shader/CircleShader",
    "Gfx/Shader/CircleBarShader",   "Gfx/Shader/CircleFillShader", "Gfx/Shader/CircleSliceShader",
    "Gfx/Shader/RotatorShader",     "Gfx/Shader/RectangleShader", "Gfx/Shader/RectangleArcShader",
    "Gfx/Shader/GfxShader",         "Gfx/Shader/PolygonShader",
};

struct ShapeEngine : testing_support::Engine {
    explicit ShapeEngine(int width = 1600, int height = 1000) : Engine(width, height, false) {
        Ostra::GFX::ResetSlots();
        for (const char* path : kShaderPaths) ctx.resources.Provide(path, std::make_shared<engine::Shader>());
    }
    ~ShapeEngine() { Ostra::GFX::ResetSlots(); }

    // The names of the parameters set on `material`, in the order of setting.
    std::vector<std::string> ParamOrder(const engine::MaterialHandle& material) const {
        return draws.ParamOrder(material.get());
    }

    float Float(const engine::DrawCommand& c, std::string_view name) const {
        const engine::ParamValue* p = ctx.drawList.ParamOf(c, name);
        EXPECT_NE(p, nullptr) << name;
        return p ? p->AsFloat() : 0.0f;
    }
    engine::Vec4 Vector(const engine::DrawCommand& c, std::string_view name) const {
        const engine::ParamValue* p = ctx.drawList.ParamOf(c, name);
        EXPECT_NE(p, nullptr) << name;
        return p ? p->AsVector() : engine::Vec4{};
    }

    const engine::ImmediateVertex& VertexOf(const engine::DrawCommand& c, int i) const {
        return ctx.drawList.immediateVertices[c.first + i];
    }

    testing_support::DrawRecorder draws{ctx};
};

inline std::vector<std::string> Repeat(std::vector<std::string> names, int times) {
    std::vector<std::string> out;
    for (int i = 0; i < times; ++i) out.insert(out.end(), names.begin(), names.end());
    return out;
}

// A shader as it stands in the source tree, so that a test reads what the build copies.
inline engine::ShaderHandle SourceShader(const std::string& path) {
    std::vector<uint8_t> bytes;
    if (!engine::ReadFile(std::string(TONVALE_SOURCE_DIR) + "/assets/" + path + ".glsl", bytes)) return nullptr;
    return engine::ParseShader(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// The GLSL type of the uniform that takes a parameter of this kind.
inline const char* GlslType(engine::ParamType t) {
    switch (t) {
        case engine::ParamType::Float: return "float";
        case engine::ParamType::Vector:
        case engine::ParamType::Color: return "vec4";
        case engine::ParamType::Matrix: return "mat4";
        case engine::ParamType::Texture: return "sampler2D";
    }
    return "?";
}

// Every parameter that the recorded draws set on `material` is declared in `source` as a
// uniform of the matching type, and there was at least one.
inline void ExpectEveryParameterDeclared(const ShapeEngine& e, const engine::Material* material,
                                         const std::string& source) {
    int checked = 0;
    for (const auto& p : e.draws.params) {
        if (p.material != material) continue;
        const std::string decl =
            std::string("uniform ") + GlslType(p.value.type) + " " + std::string(engine::ParamName(p.value.id)) + ";";
        EXPECT_NE(source.find(decl), std::string::npos) << "lacks " << decl;
        ++checked;
    }
    EXPECT_GT(checked, 0);
}

}  // namespace shapes_test
