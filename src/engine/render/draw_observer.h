// A watcher of what the drawing side makes and sets: the materials and meshes a context
// makes and every parameter set on a material, in order. Tests install one on a context
// to count what a shape builds and to read the order of its parameters; a running
// program has none, so each of these costs it one null check.
#pragma once

namespace engine {

class Material;
struct Mesh;
struct ParamValue;

class DrawObserver {
public:
    virtual void MaterialMade(const Material&) {}
    virtual void MeshMade(const Mesh&) {}
    virtual void ParamSet(const Material&, const ParamValue&) {}

protected:
    ~DrawObserver() = default;
};

}  // namespace engine
