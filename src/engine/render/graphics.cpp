// Low-level drawing: records viewport, render-target, clear, immediate and mesh
// commands into the draw list, each draw with a snapshot of the active material pass.
#include "engine/render/graphics.h"

#include "engine/context.h"

namespace engine {

// GUI code can run for several kinds of event, but draws are recorded only for a paint event or
// outside events. Otherwise the same drawing would enter the list more than once.
bool Graphics::Recording() const {
    GuiEventKind t = ctx_.gui.CurrentEvent().type;
    return t == GuiEventKind::Paint || t == GuiEventKind::None;
}

// Colour, texture coordinate and normal are not reset here, so they carry over from the previous
// frame until set again.
void Graphics::ResetFrame() {
    modelView_ = Mat4::Identity();
    projection_ = Mat4::Identity();
    stack_.clear();
    pass_ = nullptr;
    inAssembly_ = false;
    target_.reset();
}

void Graphics::Viewport(const Rect& r) {
    if (!Recording()) return;
    DrawCommand c;
    c.type = CommandType::Viewport;
    c.rect = r;
    ctx_.drawList.commands.push_back(c);
}

void Graphics::SaveTransform() { stack_.push_back({modelView_, projection_}); }

void Graphics::RestoreTransform() {
    // A restore without a matching save leaves both matrices as they are.
    if (stack_.empty()) return;
    modelView_ = stack_.back().modelView;
    projection_ = stack_.back().projection;
    stack_.pop_back();
}

void Graphics::SetOrthographic() { projection_ = Mat4::Ortho(0, 1, 0, 1, -1, 100); }

// Returns where the copied parameters start; the caller gets their count from how far the list
// grew, which is 0 without an active pass. Copying keeps later material changes out of draws
// already recorded.
int Graphics::SnapshotParams() {
    DrawList& dl = ctx_.drawList;
    int first = (int)dl.params.size();
    if (pass_) dl.params.insert(dl.params.end(), pass_->Params().begin(), pass_->Params().end());
    return first;
}

// A draw stores only the first index, so these three must stay adjacent and in this order:
// model-view, projection, model.
int Graphics::PushMatrices(const Mat4& model) {
    DrawList& dl = ctx_.drawList;
    int first = (int)dl.matrices.size();
    dl.matrices.push_back(modelView_);
    dl.matrices.push_back(projection_);
    dl.matrices.push_back(model);
    return first;
}

void Graphics::Begin(Assembly p) {
    inAssembly_ = true;
    assembly_ = p;
    // Marks where this primitive's vertices start. With 12 already in the list, a quad of four
    // gives End a first of 12 and a count of 4.
    assemblyFirst_ = (int)ctx_.drawList.immediateVertices.size();
}

void Graphics::Vertex(const Vec3& p) {
    if (!inAssembly_ || !Recording()) return;
    ctx_.drawList.immediateVertices.push_back({p, normal_, texCoord_, color_});
}

void Graphics::End() {
    if (!inAssembly_) return;
    // Cleared before the recording test, so the block is closed even in an event that records
    // nothing.
    inAssembly_ = false;
    if (!Recording()) return;
    DrawList& dl = ctx_.drawList;
    DrawCommand c;
    c.type = CommandType::Immediate;
    c.assembly = assembly_;
    c.first = assemblyFirst_;
    c.count = (int)dl.immediateVertices.size() - assemblyFirst_;
    c.shader = pass_ ? pass_->GetShader().get() : nullptr;
    c.paramFirst = SnapshotParams();
    c.paramCount = (int)dl.params.size() - c.paramFirst;
    c.matrixFirst = PushMatrices(Mat4::Identity());
    dl.commands.push_back(c);
}

void Graphics::SetRenderTarget(const RenderTargetHandle& target) {
    // Updated even when nothing is recorded, so ActiveRenderTarget answers the same in every
    // event.
    target_ = target;
    if (!Recording()) return;
    DrawCommand c;
    c.type = CommandType::SwitchTarget;
    c.target = target.get();
    // The command holds a raw pointer, so the list takes a reference to keep the target alive
    // after the caller lets go.
    if (target) ctx_.drawList.keepAlive.push_back(target);
    ctx_.drawList.commands.push_back(c);
}

void Graphics::Clear(const Color& color) {
    if (!Recording()) return;
    DrawCommand c;
    c.type = CommandType::Clear;
    c.color = color;
    ctx_.drawList.commands.push_back(c);
}

void Graphics::DrawMesh(const MeshHandle& mesh, const Mat4& matrix) {
    if (!mesh || !Recording()) return;
    DrawList& dl = ctx_.drawList;
    DrawCommand c;
    c.type = CommandType::MeshDraw;
    c.mesh = mesh.get();
    c.shader = pass_ ? pass_->GetShader().get() : nullptr;
    // The start must be taken before the count, since the snapshot is what makes the list grow.
    c.paramFirst = SnapshotParams();
    c.paramCount = (int)dl.params.size() - c.paramFirst;
    c.matrixFirst = PushMatrices(matrix);
    // Only a mesh whose last draw this frame was not already kept costs a reference.
    if (dl.keepAlive.empty() || dl.keepAlive.back().get() != mesh.get()) dl.keepAlive.push_back(mesh);
    dl.commands.push_back(c);
}

}  // namespace engine
