// The test harness: a headless engine context with a given screen size and the fixed
// frame time, a scene built from a definition, queued pointer, key and wheel events,
// and the mixer pulled for one frame of audio after every frame, as the headless
// program does.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "engine/context.h"

namespace testing_support {

class Engine {
public:
    explicit Engine(int width = 1600, int height = 1000, bool withAssets = true) {
        ctx.screenWidth = width;
        ctx.screenHeight = height;
        ctx.frameTime = 1.0f / 60.0f;
        if (withAssets && std::filesystem::is_directory(TONVALE_BUILD_ASSET_DIR))
            ctx.resources.SetRoot(TONVALE_BUILD_ASSET_DIR);
        engine::SetCurrent(&ctx);
    }
    ~Engine() { engine::SetCurrent(nullptr); }

    // Registers the definition under `name` and builds the scene at once.
    void Build(engine::SceneDefinition definition, const std::string& name = "Test") {
        ctx.RegisterScene(name, std::move(definition));
        ctx.StartSceneNow(name);
    }

    void Down(float x, float y, int id = 0) { events.push_back({engine::PointerEvent::Down, x, y, id}); }
    void Move(float x, float y, int id = 0) { events.push_back({engine::PointerEvent::Move, x, y, id}); }
    void Up(float x, float y, int id = 0) { events.push_back({engine::PointerEvent::Up, x, y, id}); }
    // A computer key ('z', '2', engine::KeyEvent::Escape, ...) and a wheel turn.
    void Key(int key, bool down, bool repeat = false) { keys.push_back({down, key, repeat}); }
    void Wheel(float dx, float dy, bool ctrl = false) { wheels.push_back({dx, dy, ctrl}); }

    // Runs one frame with the queued events, then pulls one frame of audio
    // (800 stereo frames at 48 kHz and 60 frames per second).
    void Step(bool focusLost = false) {
        input.Clear();
        input.pointers.swap(events);
        input.keys.swap(keys);
        input.wheels.swap(wheels);
        input.releaseAll = focusLost;
        ctx.RunFrame(input);
        events.clear();
        keys.clear();
        wheels.clear();
        engine::SetCurrent(&ctx);
        const int frames = ctx.mixer.OutputRate() / 60;
        block.resize((size_t)frames * 2);
        ctx.mixer.Mix(block.data(), frames);
        if (captureAudio) audio.insert(audio.end(), block.begin(), block.end());
    }
    void Steps(int n) {
        for (int i = 0; i < n; ++i) Step();
    }

    engine::Scene& Scene() { return *ctx.ActiveScene(); }
    engine::SceneObject* Find(const std::string& name) { return ctx.ActiveScene()->Find(name); }
    // The draw list of the last frame's repaint pass.
    const engine::DrawList& Draws() const { return ctx.drawList; }
    const engine::Shader* ShaderAt(const char* path) { return ctx.resources.LoadShader(path).get(); }
    // The draw commands made with the shader of `path`, in order.
    std::vector<const engine::DrawCommand*> DrawsWith(const char* path) {
        std::vector<const engine::DrawCommand*> out;
        const engine::Shader* s = ShaderAt(path);
        for (const auto& c : ctx.drawList.commands)
            if (c.shader == s) out.push_back(&c);
        return out;
    }

    engine::Context ctx;
    std::vector<engine::PointerEvent> events;
    std::vector<engine::KeyEvent> keys;
    std::vector<engine::WheelEvent> wheels;
    engine::FrameInput input;
    bool captureAudio = false;
    std::vector<float> audio;  // interleaved stereo, every frame's block when captureAudio
    std::vector<float> block;
};

// The mixer's next `frames` stereo frames, interleaved, pulled in one call.
inline std::vector<float> MixFrames(engine::Mixer& mixer, int frames) {
    std::vector<float> out((size_t)frames * 2);
    mixer.Mix(out.data(), frames);
    return out;
}

// A clip of `frames` stereo frames of a constant level, for voices in logic tests.
inline engine::AudioClipHandle ConstantClip(int64_t frames, int16_t level = 8000, int rate = 48000) {
    auto c = std::make_shared<engine::AudioClip>();
    c->channels = 2;
    c->sampleRate = rate;
    c->frames = frames;
    c->samples.assign((size_t)frames * 2, level);
    return c;
}

}  // namespace testing_support
