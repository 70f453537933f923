// Low-level drawing in the manner of an immediate-mode GL: viewport, model-view and
// projection matrices with a push/pop stack, immediate primitives, render targets and
// mesh draws. Everything lands in the context's draw list in call order; immediate and
// mesh draws copy the parameters of the material pass that is active at the call.
#pragma once

#include <vector>

#include "engine/math.h"
#include "engine/render/draw_list.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"

namespace engine {

class Context;

class Graphics {
public:
    explicit Graphics(Context& ctx) : ctx_(ctx) {}

    void Viewport(const Rect& pixelsBottomLeft);
    void SetModelView(const Mat4& m) { modelView_ = m; }
    const Mat4& ModelView() const { return modelView_; }
    void ResetModelView() { modelView_ = Mat4::Identity(); }
    void SaveTransform();
    void RestoreTransform();
    // Orthographic projection with (0, 0) at the bottom-left and (1, 1) at the top-right.
    void SetOrthographic();
    void SetProjection(const Mat4& p) { projection_ = p; }
    const Mat4& Projection() const { return projection_; }

    // Immediate primitives. Colour, texture coordinate and normal hold for every vertex
    // that follows until they are set again.
    void Begin(Assembly p);
    void SetColor(const Color& c) { color_ = c; }
    void TexCoord(float u, float v) { texCoord_ = {u, v}; }
    void Normal(const Vec3& n) { normal_ = n; }
    void Vertex(const Vec3& p);
    void Vertex(float x, float y, float z) { Vertex(Vec3{x, y, z}); }
    void End();

    void SetRenderTarget(const RenderTargetHandle& target);
    const RenderTargetHandle& ActiveRenderTarget() const { return target_; }
    void Clear(const Color& c);

    // Draws a mesh now with the active material pass and the given model matrix.
    void DrawMesh(const MeshHandle& mesh, const Mat4& matrix);

    // Set by Material::ActivatePass.
    void SetActivePass(Material* material) { pass_ = material; }
    Material* ActivePass() const { return pass_; }

    // Called by the runtime at the start of every frame.
    void ResetFrame();

private:
    bool Recording() const;
    int SnapshotParams();
    int PushMatrices(const Mat4& model);

    Context& ctx_;
    Mat4 modelView_;
    Mat4 projection_;
    struct Saved {
        Mat4 modelView, projection;
    };
    std::vector<Saved> stack_;
    Material* pass_ = nullptr;
    RenderTargetHandle target_;
    bool inAssembly_ = false;
    Assembly assembly_ = Assembly::Triangles;
    int assemblyFirst_ = 0;
    Color color_;
    Vec2 texCoord_;
    Vec3 normal_;
};

}  // namespace engine
