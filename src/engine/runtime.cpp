// The frame loop, one for every backend: where a window, a page and an offscreen run
// differ, the loop asks the backend's traits (a fixed clock, an offscreen screen, audio
// pulled by the loop, Escape quitting), never which backend it is. It decides what the
// window's own keys mean (F11, Escape), and the backend offers what it can of them.
#include "engine/runtime.h"

#include <stb_image_write.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <future>
#include <memory>

#include "engine/frame_pacer.h"
#include "engine/input_policy.h"
#include "engine/log.h"
#include "engine/output_file.h"
#include "engine/platform/platform.h"
#include "engine/render/gl_renderer.h"
#include "engine/wav_writer.h"

namespace engine {

namespace {

double WallSeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

bool WritePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba, std::string* error) {
    namespace fs = std::filesystem;
    // A device or a pipe is written as it is. A file is written next to itself (next to
    // what a link names) under a temporary name, and renamed over it once whole.
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    const bool inPlace = fs::exists(status) && !fs::is_regular_file(status);
    const fs::path real = fs::exists(status) ? fs::canonical(path, ec) : fs::path(path);
    const std::string target = ec ? path : real.string();
    const std::string temp = inPlace ? path : target + "." + std::to_string(::getpid()) + ".part";

    OutputFile file;
    int why = 0;
    if (file.Open(temp, !inPlace)) {
        // The encoder makes the whole file in memory and hands it over in one piece.
        auto put = [](void* to, void* bytes, int size) { static_cast<OutputFile*>(to)->Append(bytes, (size_t)size); };
        const bool encoded = stbi_write_png_to_func(put, &file, width, height, 4, rgba.data(), width * 4) != 0;
        if (!file.Close())
            why = file.ErrorCode();
        else if (!encoded)
            why = ENOMEM;  // the encoder could not have its buffer
        else if (!inPlace && std::rename(temp.c_str(), target.c_str()) != 0)
            why = errno;
        if (why && !inPlace) std::remove(temp.c_str());
    } else {
        why = file.ErrorCode();
    }
    if (why && error) *error = CannotWrite(path, why);
    return !why;
}

namespace {

// One run of the frame loop: what it opened, what it is writing, and where it stands.
// It lives on the heap, so that a browser backend, whose frames come after Run has
// returned, can keep it.
class FrameLoop {
public:
    FrameLoop(Context& ctx, const RunConfig& config, RunResult& result, Platform& platform)
        : ctx_(ctx), config_(config), result_(result), platform_(platform) {}
    ~FrameLoop() { Finish(); }

    bool Open();
    // One frame; false when the run is over.
    bool Frame();
    // Writes the run's files and says what was written; runs once.
    void Finish();

private:
    void Shoot(const std::string& path);
    // What this frame's keys ask of the window: full screen on or off, or the end of the
    // run (false).
    bool WindowKeys(const std::vector<KeyEvent>& keys);
    void SetFullscreen(bool on);
    // The frame clock's share of audio for this frame.
    int AudioShare();
    // Pulls `frames` of audio from the mixer into the WAV (if one is written), where no
    // device pulls it.
    void PullAudio(int frames);

    Context& ctx_;
    const RunConfig& config_;
    RunResult& result_;
    Platform& platform_;
    PlatformTraits traits_;
    GlRenderer renderer_;
    int frameLimit_ = -1;
    WavWriter wav_;
    bool deviceAudio_ = false;  // a device pulls the mixer
    double audioDue_ = 0;       // frames of audio owed to the frame clock, fraction kept
    PolledInput polled_;
    InputPolicy input_;
    FramePacer pacer_;
    std::vector<uint8_t> pixels_;
    std::vector<float> audio_;
    size_t scriptAt_ = 0;
    uint64_t preparedTextures_ = 0;  // the store's texture generation last handed to the renderer
    double t0_ = 0, last_ = 0;
    bool opened_ = false;
    bool finished_ = false;
};

bool FrameLoop::Open() {
    traits_ = platform_.Traits();
    frameLimit_ = config_.frames;

    // The label font is baked while the platform opens (where the build has threads): a
    // window's or an offscreen surface's GL driver takes tens of milliseconds to load.
    struct Font {
        LabelFontAtlas atlas;
        bool ok = false;
        std::string error;
    };
    std::future<Font> font;
    if (!config_.fontPath.empty())
        font = std::async(Resources::DecodeThreads() > 0 ? std::launch::async : std::launch::deferred, [this] {
            Font f;
            f.ok = ReadLabelFont(config_.fontPath, f.atlas, &f.error);
            return f;
        });

    std::string error;
    switch (platform_.Open({config_.width, config_.height, config_.fullscreen}, &error)) {
        case Platform::Status::Ok: break;
        case Platform::Status::NoDisplay:
            result_.noDisplay = true;
            result_.error = "no display (" + error + ")";
            return false;
        case Platform::Status::Failed: result_.error = error; return false;
    }
    // A scene's pictures are read when it loads and decoded as they go up, each freed once
    // the GPU has it (the renderer drops CPU copies), so a loading scene never holds all
    // of its pictures decoded at once.
    ctx_.resources.deferTextureDecoding = true;
    // The clips stay packed until a voice plays them, which unpacks a block at a time:
    // packed on the threads that read them, where there are any (not in the browser, whose
    // one thread also mixes on the fallback path). A scene's bank of clips is read while
    // its first frame draws (its pictures going up, the shaders compiling), and is in
    // before the next frame's update.
    ctx_.resources.packClips = Resources::DecodeThreads() > 0;
    ctx_.resources.clipsInBackground = true;
    if (!renderer_.Init(platform_.IsGles(), &error)) {
        result_.error = error;
        return false;
    }
    if (font.valid()) {
        Font f = font.get();
        if (f.ok)
            renderer_.SetFont(std::move(f.atlas));
        else
            Warn(f.error + "; labels will not show");
    }

    if (!config_.tracePath.empty() && !ctx_.trace.Open(config_.tracePath, &result_.error)) return false;
    // The WAV is written from the frame loop's own pulls: a device's callback does no I/O.
    if (traits_.loopPullsAudio && !config_.audioOut.empty() && !wav_.Open(config_.audioOut, ctx_.mixer.OutputRate())) {
        result_.error = wav_.Error();
        return false;
    }
    if (!traits_.loopPullsAudio) {
        deviceAudio_ = platform_.OpenAudio(ctx_.mixer, &error);
        // The players talk to the output's own mixer where it runs one elsewhere, else to
        // the local one (also where a front handed out before could not open).
        MixerFront* front = deviceAudio_ ? platform_.RemoteFront() : nullptr;
        ctx_.UseMixer(front ? *front : ctx_.mixer);
        // Silent, yet the music and the voices go on in time: the intro still ends with
        // its music, and voices still fade and end.
        if (!deviceAudio_) Warn("no audio device (" + error + "); the piano is silent");
    }

    const std::string& start = config_.startScene.empty() && !ctx_.SceneNames().empty() ? ctx_.SceneNames().front()
                                                                                         : config_.startScene;
    // The first scene loads its pictures for the surface that will show them.
    platform_.SurfaceSize(ctx_.screenWidth, ctx_.screenHeight);
    ctx_.StartSceneNow(start);
    audio_.resize((size_t)ctx_.mixer.OutputRate() / 60 * 2);
    t0_ = WallSeconds();
    last_ = platform_.Now();
    opened_ = true;
    return true;
}

void FrameLoop::Shoot(const std::string& path) {
    renderer_.ReadScreen(pixels_);
    std::string error;
    if (WritePng(path, renderer_.ScreenWidth(), renderer_.ScreenHeight(), pixels_, &error))
        result_.written.push_back(path);
    else
        result_.failed.push_back(error);
}

int FrameLoop::AudioShare() {
    // A frame of exactly a 60th of a second has exactly a 60th of the rate: 800 stereo
    // frames at 48 kHz, with no fraction to carry.
    if (traits_.fixedClock || platform_.PresentPaces60()) return ctx_.mixer.OutputRate() / 60;
    // A measured frame has its share, the fraction of a sample kept for the next.
    audioDue_ += ctx_.frameTime * ctx_.mixer.OutputRate();
    const int n = (int)audioDue_;
    audioDue_ -= n;
    return n;
}

void FrameLoop::PullAudio(int n) {
    while (n > 0) {
        const int block = std::min(n, (int)audio_.size() / 2);
        ctx_.mixer.Mix(audio_.data(), block);
        wav_.Write(audio_.data(), block);
        n -= block;
    }
}

bool FrameLoop::Frame() {
    if (frameLimit_ >= 0 && ctx_.frame >= frameLimit_) return false;

    // Signals end a run of any kind; a window also brings the user's input.
    polled_.Clear();
    platform_.Poll(polled_);
    if (polled_.quit) {
        result_.quitSignal = polled_.quitSignal;
        return false;
    }
    input_.Take(polled_.events);
    int w = 0, h = 0;
    platform_.SurfaceSize(w, h);
    // No frame runs while the surface is hidden or has no area, so a release-all waits
    // for the next frame that runs; the audio device goes on meanwhile.
    if (input_.Hidden() || w <= 0 || h <= 0) {
        input_.Skip();
        platform_.WaitForEvent(100);
        last_ = platform_.Now();
        return true;
    }
    const double now = platform_.Now();
    pacer_.Begin(now);

    FrameInput& in = input_.Frame();
    const int frame = ctx_.frame;
    const auto& script = config_.script;
    while (scriptAt_ < script.size() && script[scriptAt_].frame < frame) ++scriptAt_;
    for (; scriptAt_ < script.size() && script[scriptAt_].frame == frame; ++scriptAt_) {
        if (script[scriptAt_].isKey)
            in.keys.push_back(script[scriptAt_].key);
        else
            in.pointers.push_back(script[scriptAt_].event);
    }
    FrameRequests requests{&in.pointers, &in, {}, false};
    if (config_.hook) config_.hook(ctx_, requests);
    if (requests.stop) return false;
    // Scripted and built-in taps are held over as the user's are, so that a script
    // sounds as the same input would on the desktop; scripts, hooks and backends can send
    // any position, and nothing far off the surface reaches the components.
    input_.Settle(w, h);
    if (!WindowKeys(in.keys)) return false;

    ctx_.screenWidth = w;
    ctx_.screenHeight = h;
    ctx_.frameTime =
        traits_.fixedClock || platform_.PresentPaces60() ? 1.0f / 60.0f : (float)std::clamp(now - last_, 0.0, 0.1);
    last_ = now;

    ctx_.resources.FinishClips();
    ctx_.RunFrame(in);
    platform_.FrameUpdated();

    if (traits_.offscreen)
        renderer_.UseOffscreenScreen(w, h);
    else
        renderer_.SetScreenTarget(0, w, h);
    // Pictures loaded in this frame (a scene's first) go up before it is drawn, so that no
    // later frame waits for an upload; pictures read again for a larger surface go up as
    // their decoding ends.
    if (ctx_.resources.TextureGeneration() != preparedTextures_ || ctx_.resources.PicturesGrowing()) {
        // Decoded on a few threads as their turn to go up comes (see Open).
        renderer_.PrepareTextures(ctx_.resources.LoadedTextures(), [this](const auto& textures, const auto& use) {
            ctx_.resources.DecodeTextures(textures, use);
        });
        preparedTextures_ = ctx_.resources.TextureGeneration();
    }
    bool shot = !requests.screenshot.empty();
    for (const Screenshot& s : config_.screenshots) shot = shot || s.frame == frame;
    // A frame that draws what the last one drew is not drawn, nor presented.
    const bool drew = renderer_.Render(ctx_.drawList, shot);
    // Offscreen, nothing else waits for the GL queue: without this the software
    // rasteriser's queue (and the memory it holds) grows frame after frame.
    if (traits_.offscreen && drew) renderer_.Finish();
    for (const Screenshot& s : config_.screenshots)
        if (s.frame == frame) Shoot(s.path);
    if (!requests.screenshot.empty()) Shoot(requests.screenshot);

    if (deviceAudio_ && !platform_.AudioRunning()) {
        // The device is closed before the frame clock takes over: a lost device's thread
        // may go on pulling, and the mixer has one consumer at a time.
        platform_.CloseAudio();
        deviceAudio_ = false;
        // The frame clock pulls the local mixer from now on: the players go back to it.
        ctx_.UseMixer(ctx_.mixer);
        Warn("the audio device was lost; the piano is silent");
    }
    if (!deviceAudio_) PullAudio(AudioShare());
    if (drew) platform_.Present();
    // Without a present that waits for the display, the loop keeps the beat itself.
    if (!drew || !platform_.PresentPaces60()) platform_.SleepUntil(pacer_.Next());
    ++result_.frames;
    return true;
}

bool FrameLoop::WindowKeys(const std::vector<KeyEvent>& keys) {
    // Each key is read against what the window is after the keys before it, as the
    // backend has it: one that cannot go full screen leaves Escape to quit.
    for (const KeyEvent& k : keys) {
        switch (AskOfWindow(k, platform_.Fullscreen(), traits_.escapeQuits)) {
            case WindowAsk::Nothing: break;
            case WindowAsk::Fullscreen: SetFullscreen(true); break;
            case WindowAsk::Window: SetFullscreen(false); break;
            case WindowAsk::Quit: return false;
        }
    }
    return true;
}

void FrameLoop::SetFullscreen(bool on) {
    // The surface's new size comes with the next frame's SurfaceSize, as any resize does.
    const bool was = platform_.Fullscreen();
    platform_.SetFullscreen(on);
    const bool is = platform_.Fullscreen();
    if (is != was && ctx_.trace.Enabled()) ctx_.trace.Fullscreen(ctx_.frame, is);
}

void FrameLoop::Finish() {
    if (finished_) return;
    finished_ = true;
    ctx_.UseMixer(ctx_.mixer);  // the output's front goes with the platform
    if (!opened_) {
        // A run that could not start writes nothing: close what was opened, quietly.
        ctx_.trace.Close(nullptr);
        wav_.Close();
        return;
    }
    result_.seconds = WallSeconds() - t0_;
    for (const Screenshot& s : config_.screenshots)
        if (s.frame >= ctx_.frame)
            Warn("no screenshot '" + s.path + "': the run ended before frame " + std::to_string(s.frame));
    // Each file is finished on its own: a full disk for the WAV still lets the trace close.
    if (wav_.IsOpen()) {
        if (wav_.Close())
            result_.written.push_back(config_.audioOut);
        else
            result_.failed.push_back(wav_.Error());
    }
    if (ctx_.trace.IsOpen()) {
        std::string error;
        if (ctx_.trace.Close(&error))
            result_.written.push_back(config_.tracePath);
        else
            result_.failed.push_back(error);
    }
}

}  // namespace

bool Run(Context& ctx, const RunConfig& config, RunResult& result) {
    std::unique_ptr<Platform> own;
    Platform* platform = config.platform;
    if (!platform) platform = (own = CreateWindowPlatform()).get();
    auto loop = std::make_shared<FrameLoop>(ctx, config, result, *platform);
    if (!loop->Open()) return false;
    if (!platform->LoopReturns()) {
        // The browser calls the frames from now on; the loop and its platform live on.
        own.release();
        platform->RunFrames([loop] {
            if (loop->Frame()) return true;
            loop->Finish();
            return false;
        });
        return true;
    }
    platform->RunFrames([&] { return loop->Frame(); });
    loop->Finish();
    loop.reset();  // the renderer goes while the platform's GL context is still current
    return true;
}

}  // namespace engine
