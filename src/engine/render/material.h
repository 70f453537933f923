// Materials: a shader and its named parameters (float, colour, vector, matrix, texture).
// Parameter names are interned to small ids, so that setting a parameter and copying
// a snapshot of all of them into the draw list never allocates once a name is known.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "engine/math.h"
#include "engine/resources/assets.h"

namespace engine {

// Interns a parameter name; the same name always gives the same id, process-wide.
int ParamId(std::string_view name);
std::string_view ParamName(int id);

enum class ParamType : uint8_t { Float, Vector, Color, Matrix, Texture };

struct ParamValue {
    int id = -1;
    ParamType type = ParamType::Float;
    float v[16] = {};            // float: v[0]; vector and colour: v[0..3]; matrix: all 16
    const Texture* texture = nullptr;

    float AsFloat() const { return v[0]; }
    Vec4 AsVector() const { return {v[0], v[1], v[2], v[3]}; }
    Color AsColor() const { return {v[0], v[1], v[2], v[3]}; }
    Mat4 AsMatrix() const {
        Mat4 m;
        for (int i = 0; i < 16; ++i) m.m[i] = v[i];
        return m;
    }
};

class Material {
public:
    explicit Material(ShaderHandle shader) : shader_(std::move(shader)) {}

    void SetFloat(std::string_view name, float value);
    void SetVector(std::string_view name, Vec4 value);
    void SetColor(std::string_view name, Color value);
    void SetMatrix(std::string_view name, const Mat4& value);
    void SetTexture(std::string_view name, TextureHandle value);

    // Reads back a parameter; nullptr when it was never set.
    const ParamValue* Find(std::string_view name) const;
    const std::vector<ParamValue>& Params() const { return params_; }
    const ShaderHandle& GetShader() const { return shader_; }

    // Makes this material's pass the one that the following immediate and mesh draws
    // use. Materials have one pass; other pass numbers do nothing and return false.
    bool ActivatePass(int pass);

private:
    ParamValue& Slot(int id, ParamType type);
    void SetFour(std::string_view name, ParamType type, float a, float b, float c, float d);  // vector, colour
    void Observed(const ParamValue& value);  // tells the current context's observer

    ShaderHandle shader_;
    std::vector<ParamValue> params_;
    std::vector<TextureHandle> textures_;  // keeps the textures of texture parameters alive
};
using MaterialHandle = std::shared_ptr<Material>;

}  // namespace engine
