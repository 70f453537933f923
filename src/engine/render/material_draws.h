// Immediate and mesh draws: vertices sent between Begin and End, or a mesh, drawn with
// the material pass that was active at the call (its shader, its parameter snapshot and
// the three transforms), or with the engine's plain vertex-colour shader when no pass
// was. Included only by the renderer's files.
#pragma once

#include <string>

#include "engine/render/gpu_cache.h"

namespace engine::gl {

class MaterialDraws {
public:
    MaterialDraws(FrameState& state, QuadIndices& quads, GpuCache& cache)
        : state_(state), quads_(quads), cache_(cache) {}

    bool Init(bool gles, std::string& log);
    void Release();

    // Every immediate vertex of the frame goes up in one buffer, before the draws.
    void UploadImmediateVertices(const DrawList& list);
    void DrawImmediate(const DrawList& list, const DrawCommand& c);
    void DrawMesh(const DrawList& list, const DrawCommand& c);

private:
    Program& ProgramFor(const Shader* shader) { return shader ? cache_.ProgramFor(shader) : plain_; }
    GLint ParamLocation(Program& p, int id);
    void SetUniforms(Program& p, const DrawList& list, const DrawCommand& c);
    bool Invisible(const Program& p, const DrawList& list, const DrawCommand& c) const;

    FrameState& state_;
    QuadIndices& quads_;
    GpuCache& cache_;
    Program plain_;
    GLuint vao_ = 0, vbo_ = 0;
    int colorParam_ = ParamId("Color");
};

}  // namespace engine::gl
