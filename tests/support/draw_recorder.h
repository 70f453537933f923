// Watches a context's drawing for a test, installed on it for the recorder's lifetime:
// how many materials and meshes it makes, and every parameter set on a material, in the
// order of setting.
#pragma once

#include <string>
#include <vector>

#include "engine/context.h"

namespace testing_support {

class DrawRecorder : public engine::DrawObserver {
public:
    struct Set {
        const engine::Material* material;
        engine::ParamValue value;
    };

    explicit DrawRecorder(engine::Context& ctx) : ctx_(ctx), previous_(ctx.drawObserver) { ctx.drawObserver = this; }
    ~DrawRecorder() { ctx_.drawObserver = previous_; }
    DrawRecorder(const DrawRecorder&) = delete;
    DrawRecorder& operator=(const DrawRecorder&) = delete;

    void MaterialMade(const engine::Material&) override { ++materials; }
    void MeshMade(const engine::Mesh&) override { ++meshes; }
    void ParamSet(const engine::Material& m, const engine::ParamValue& v) override { params.push_back({&m, v}); }

    // The names of the parameters set on `material`, in the order of setting.
    std::vector<std::string> ParamOrder(const engine::Material* material) const {
        std::vector<std::string> out;
        for (const Set& p : params)
            if (p.material == material) out.emplace_back(engine::ParamName(p.value.id));
        return out;
    }

    int materials = 0;  // made since the recorder was installed
    int meshes = 0;
    std::vector<Set> params;

private:
    engine::Context& ctx_;
    engine::DrawObserver* previous_;
};

}  // namespace testing_support
