// The one current engine context: screen size, frame time, input, the GUI, low-level
// drawing and its draw list, the resource store, the mixer (and the front that audio
// players talk to), the trace and the scene.
// Class-wide helpers of the system reach it through Current(), set by the runtime and
// by the test fixture, in the manner of an immediate-mode GUI's current context.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/mixer.h"
#include "engine/gui/gui.h"
#include "engine/input.h"
#include "engine/render/draw_list.h"
#include "engine/render/draw_observer.h"
#include "engine/render/graphics.h"
#include "engine/resources/resources.h"
#include "engine/scene/scene.h"
#include "engine/trace.h"

namespace engine {

class Context {
public:
    Context();
    ~Context();

    int screenWidth = 1600;
    int screenHeight = 1000;
    float frameTime = 1.0f / 60.0f;
    int frame = 0;  // frames counted from 0

    Input input;
    Gui gui;
    Graphics graphics;
    DrawList drawList;
    Resources resources;
    // The local mixer: pulled by the desktop's audio device, by the frame loop where no
    // device pulls it (headless runs), and by tests.
    Mixer mixer;
    Trace trace;

    // Told of every material and mesh made here and every parameter set while this
    // context is current; none outside tests.
    DrawObserver* drawObserver = nullptr;

    // What audio players and the spectrum's readers talk to: the local mixer, unless an
    // audio output whose mixer runs elsewhere (the browser's audio thread) gave its front.
    MixerFront& Audio() const { return *audio_; }
    // Switches the players to `front` (the local mixer again with `mixer`). A front of a
    // mixer elsewhere is told of every clip in the store that has its samples, and of each
    // one that gets them from now on.
    void UseMixer(MixerFront& front);

    MaterialHandle MakeMaterial(const ShaderHandle& shader);
    MeshHandle MakeMesh();

    // Scenes.
    void RegisterScene(const std::string& name, SceneDefinition definition);
    bool HasScene(const std::string& name) const { return definitions_.count(name) > 0; }
    // Takes effect at the end of the frame: the old scene ends, the new one is built.
    void RequestScene(const std::string& name) { pendingScene_ = name; }
    // Builds a scene at once (start-up and tests); false if no such definition.
    bool StartSceneNow(const std::string& name);
    Scene* ActiveScene() const { return scene_.get(); }
    const std::vector<std::string>& SceneNames() const { return order_; }

    // One frame: let everything go if asked, apply the events, Start what has not
    // started, Update, the GUI passes (per queued event an arrange pass and that event's
    // pass; then arrange and paint), then removals and the scene load.
    void RunFrame(const FrameInput& input);
    // The same with pointer events only.
    void RunFrame(const std::vector<PointerEvent>& events, bool releaseAll = false);

private:
    void RunPass(GuiEventKind type, Vec2 mouse);

    MixerFront* audio_ = &mixer;
    std::map<std::string, SceneDefinition> definitions_;
    std::vector<std::string> order_;
    std::unique_ptr<Scene> scene_;
    std::string pendingScene_;
    uint64_t sceneSerial_ = 0;      // the scenes started so far
    bool dropEndedScenes_ = false;  // a scene ended: its textures go once the next has started
    FrameInput frameInput_;  // reused by the pointer-only RunFrame
};

Context& Current();
Context* CurrentOrNull();
void SetCurrent(Context* ctx);

// Makes a context current for a scope and restores the previous one.
class ScopedContext {
public:
    explicit ScopedContext(Context& c) : previous_(CurrentOrNull()) { SetCurrent(&c); }
    ~ScopedContext() { SetCurrent(previous_); }

private:
    Context* previous_;
};

}  // namespace engine
