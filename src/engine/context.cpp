// The engine context and the frame.
#include "engine/context.h"

#include "engine/log.h"

namespace engine {

namespace {
Context* g_current = nullptr;
}

Context& Current() { return *g_current; }
Context* CurrentOrNull() { return g_current; }
void SetCurrent(Context* ctx) { g_current = ctx; }

Context::Context() : gui(*this), graphics(*this) {}

Context::~Context() {
    ScopedContext scope(*this);
    scene_.reset();
}

MaterialHandle Context::MakeMaterial(const ShaderHandle& shader) {
    auto material = std::make_shared<Material>(shader);
    if (drawObserver) drawObserver->MaterialMade(*material);
    return material;
}

MeshHandle Context::MakeMesh() {
    auto mesh = std::make_shared<Mesh>();
    if (drawObserver) drawObserver->MeshMade(*mesh);
    return mesh;
}

void Context::UseMixer(MixerFront& front) {
    audio_ = &front;
    if (&front == &mixer)
        resources.SetClipListener(nullptr);
    else
        resources.SetClipListener([&front](const AudioClipHandle& clip) { front.ClipReady(clip); });
}

void Context::RegisterScene(const std::string& name, SceneDefinition definition) {
    if (!definitions_.count(name)) order_.push_back(name);
    definitions_[name] = std::move(definition);
}

bool Context::StartSceneNow(const std::string& name) {
    auto it = definitions_.find(name);
    if (it == definitions_.end()) {
        Warn("no scene named '" + name + "'");
        return false;
    }
    ScopedContext scope(*this);
    resources.SetSurface(screenWidth, screenHeight);  // the pictures it loads are for this size
    dropEndedScenes_ = dropEndedScenes_ || scene_ != nullptr;
    scene_.reset();  // the old scene and all its objects end first
    resources.SetScene(++sceneSerial_);
    scene_ = std::make_unique<Scene>(*this, name);
    // Logged before the definition runs, so that what the new scene starts follows it.
    if (trace.Enabled()) trace.SceneLoaded(frame, name);
    it->second(*scene_);
    return true;
}

void Context::RunPass(GuiEventKind type, Vec2 mouse) {
    gui.SetEvent({type, mouse});
    scene_->GuiAll();
}

void Context::RunFrame(const std::vector<PointerEvent>& events, bool releaseAll) {
    frameInput_.Clear();
    frameInput_.pointers.assign(events.begin(), events.end());
    frameInput_.releaseAll = releaseAll;
    RunFrame(frameInput_);
}

void Context::RunFrame(const FrameInput& in) {
    ScopedContext scope(*this);
    resources.SetSurface(screenWidth, screenHeight);
    input.BeginFrame();
    drawList.Clear();
    graphics.ResetFrame();
    // Let go first: the events that follow came after the focus or the window returned.
    if (in.releaseAll) input.ReleaseAll();
    const std::vector<PointerEvent>& events = in.pointers;

    // Each event of the primary pointer becomes one GUI event; a move counts only as a
    // drag, with the button held.
    struct Queued {
        GuiEventKind type;
        Vec2 position;
    };
    Queued queued[64];
    int queuedCount = 0;
    for (const PointerEvent& e : events) {
        bool heldBefore = input.Held() && !input.Released();
        if (!input.Apply(e)) continue;
        GuiEventKind t = GuiEventKind::None;
        if (e.kind == PointerEvent::Down) t = GuiEventKind::PointerPress;
        if (e.kind == PointerEvent::Up) t = GuiEventKind::PointerRelease;
        if (e.kind == PointerEvent::Move && heldBefore) t = GuiEventKind::PointerDrag;
        if (t != GuiEventKind::None && queuedCount < 64) queued[queuedCount++] = {t, {e.x, e.y}};
    }
    for (const KeyEvent& k : in.keys) input.ApplyKey(k);
    for (const WheelEvent& w : in.wheels) input.ApplyWheel(w);

    if (scene_) {
        scene_->StartPending();
        // The new scene has loaded what it needs, and the last frame of the old one is
        // gone with the draw list: what only the old one used can go.
        if (dropEndedScenes_) {
            dropEndedScenes_ = false;
            resources.DropTexturesOfEndedScenes();
        }
        scene_->UpdateAll();
        for (int i = 0; i < queuedCount; ++i) {
            RunPass(GuiEventKind::Arrange, queued[i].position);
            RunPass(queued[i].type, queued[i].position);
        }
        RunPass(GuiEventKind::Arrange, input.Position());
        RunPass(GuiEventKind::Paint, input.Position());
        gui.SetEvent({});
        scene_->FlushRemovals();
    }
    if (!pendingScene_.empty()) {
        std::string name = std::move(pendingScene_);
        pendingScene_.clear();
        StartSceneNow(name);
    }
    ++frame;
}

}  // namespace engine
