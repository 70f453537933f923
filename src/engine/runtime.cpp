// The frame loop for the desktop and the headless run.
#include "engine/runtime.h"

#include <stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "engine/platform/platform.h"
#include "engine/render/gl_renderer.h"

namespace engine {

namespace {

void PutU32(FILE* f, uint32_t v) {
    uint8_t b[4] = {(uint8_t)v, (uint8_t)(v >> 8), (uint8_t)(v >> 16), (uint8_t)(v >> 24)};
    std::fwrite(b, 1, 4, f);
}
void PutU16(FILE* f, uint16_t v) {
    uint8_t b[2] = {(uint8_t)v, (uint8_t)(v >> 8)};
    std::fwrite(b, 1, 2, f);
}

constexpr int kHeadlessWidth = 1600, kHeadlessHeight = 1000, kHeadlessFrames = 600;

}  // namespace

bool WavWriter::Open(const std::string& path, int sampleRate) {
    Close();
    file_ = std::fopen(path.c_str(), "wb");
    if (!file_) return false;
    frames_ = 0;
    std::fwrite("RIFF", 1, 4, file_);
    PutU32(file_, 0);  // patched on Close
    std::fwrite("WAVEfmt ", 1, 8, file_);
    PutU32(file_, 16);
    PutU16(file_, 1);  // PCM
    PutU16(file_, 2);
    PutU32(file_, (uint32_t)sampleRate);
    PutU32(file_, (uint32_t)sampleRate * 4);
    PutU16(file_, 4);
    PutU16(file_, 16);
    std::fwrite("data", 1, 4, file_);
    PutU32(file_, 0);  // patched on Close
    return true;
}

void WavWriter::Write(const float* in, int frames) {
    if (!file_ || frames <= 0) return;
    buffer_.resize((size_t)frames * 2);
    for (size_t i = 0; i < buffer_.size(); ++i) {
        float s = std::clamp(in[i], -1.0f, 1.0f);
        buffer_[i] = (int16_t)std::lround(s * 32767.0f);
    }
    // Little-endian samples, as WAV stores them (every target we build for is one).
    std::fwrite(buffer_.data(), 2, buffer_.size(), file_);
    frames_ += (uint32_t)frames;
}

bool WavWriter::Close() {
    if (!file_) return true;
    uint32_t data = frames_ * 4;
    std::fseek(file_, 4, SEEK_SET);
    PutU32(file_, 36 + data);
    std::fseek(file_, 40, SEEK_SET);
    PutU32(file_, data);
    bool ok = std::fclose(file_) == 0;
    file_ = nullptr;
    return ok;
}

bool WritePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba) {
    return stbi_write_png(path.c_str(), width, height, 4, rgba.data(), width * 4) != 0;
}

void ClampToSurface(PointerEvent& e, int width, int height) {
    auto sane = [](float v, int size) {
        const float s = (float)std::max(size, 1);
        return v == v ? std::clamp(v, -s, 2 * s) : 0.0f;  // NaN: the surface's corner
    };
    e.x = sane(e.x, width);
    e.y = sane(e.y, height);
}

void CarryQuickReleases(std::vector<PointerEvent>& events, std::vector<PointerEvent>& carried) {
    for (size_t i = 0; i < events.size(); ++i) {
        if (events[i].kind != PointerEvent::Up) continue;
        for (size_t j = 0; j < i; ++j)
            if (events[j].kind == PointerEvent::Down && events[j].id == events[i].id) {
                carried.assign(events.begin() + (long)i, events.end());
                events.resize(i);
                return;
            }
    }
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
    // Pulls `frames` of audio from the mixer into the WAV (if one is written), where no
    // device pulls it.
    void PullAudio(int frames);

    Context& ctx_;
    const RunConfig& config_;
    RunResult& result_;
    Platform& platform_;
    GlRenderer renderer_;
    bool headless_ = true;
    int width_ = 0, height_ = 0;
    int frameLimit_ = -1;
    FILE* trace_ = nullptr;
    WavWriter wav_;
    bool deviceAudio_ = false;  // a device pulls the mixer
    double audioDue_ = 0;       // frames of audio owed to the frame clock, fraction kept
    PolledInput polled_;
    FrameInput input_;
    std::vector<PointerEvent> carried_;  // events held over to the next frame (quick releases)
    bool releasePending_ = false;        // a release-all that came while no frame ran
    std::vector<uint8_t> pixels_;
    std::vector<float> audio_;
    size_t scriptAt_ = 0;
    size_t preparedTextures_ = 0;  // textures of the store already handed to the renderer
    double t0_ = 0, last_ = 0, next_ = 0;
    bool opened_ = false;
    bool finished_ = false;
};

bool FrameLoop::Open() {
    headless_ = config_.headless;
    width_ = config_.width;
    height_ = config_.height;
    if (headless_ && (width_ <= 0 || height_ <= 0)) width_ = kHeadlessWidth, height_ = kHeadlessHeight;
    frameLimit_ = config_.frames >= 0 ? config_.frames : (headless_ ? kHeadlessFrames : -1);

    std::string error;
    switch (platform_.Open({headless_, width_, height_}, &error)) {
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
    if (!renderer_.Init(platform_.IsGles(), &error)) {
        result_.error = error;
        return false;
    }
    if (!config_.fontPath.empty() && !renderer_.LoadFont(config_.fontPath, &error))
        ctx_.resources.Warn(error + "; labels will not show");

    if (!config_.tracePath.empty()) {
        trace_ = std::fopen(config_.tracePath.c_str(), "w");
        if (!trace_) {
            result_.error = "cannot write the trace '" + config_.tracePath + "'";
            return false;
        }
        ctx_.trace.SetFile(trace_);
    }
    if (headless_ && !config_.audioOut.empty() && !wav_.Open(config_.audioOut, ctx_.mixer.OutputRate())) {
        result_.error = "cannot write '" + config_.audioOut + "'";
        return false;
    }
    if (!headless_) {
        deviceAudio_ = platform_.OpenAudio(ctx_.mixer, &error);
        // Silent, yet the music and the voices go on in time: the intro still ends with
        // its music, and voices still fade and end.
        if (!deviceAudio_) ctx_.resources.Warn("no audio device (" + error + "); the piano is silent");
    }

    const std::string& start = config_.startScene.empty() && !ctx_.SceneNames().empty() ? ctx_.SceneNames().front()
                                                                                         : config_.startScene;
    // The first scene loads its pictures for the surface that will show them.
    platform_.SurfaceSize(ctx_.screenWidth, ctx_.screenHeight);
    ctx_.StartSceneNow(start);
    audio_.resize((size_t)ctx_.mixer.OutputRate() / 60 * 2);
    t0_ = last_ = next_ = platform_.Now();
    opened_ = true;
    return true;
}

void FrameLoop::Shoot(const std::string& path) {
    renderer_.ReadScreen(pixels_);
    if (WritePng(path, renderer_.ScreenWidth(), renderer_.ScreenHeight(), pixels_))
        result_.written.push_back(path);
    else
        ctx_.resources.Warn("cannot write '" + path + "'");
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
    input_.Clear();
    input_.pointers.assign(carried_.begin(), carried_.end());
    carried_.clear();

    // Signals end a run of any kind; a window also brings the user's input.
    polled_.frame.Clear();
    polled_.quit = false;
    platform_.Poll(polled_);
    if (polled_.quit) {
        result_.quitSignal = polled_.quitSignal;
        return false;
    }
    if (!headless_) {
        FrameInput& p = polled_.frame;
        // What came before a release-all belongs to the window that went away.
        if (p.releaseAll) input_.pointers.clear();
        input_.pointers.insert(input_.pointers.end(), p.pointers.begin(), p.pointers.end());
        input_.keys = p.keys;
        input_.wheels = p.wheels;
        input_.releaseAll = p.releaseAll || releasePending_;
        releasePending_ = false;
        // No frame runs while the window is hidden or has no area, so the release-all
        // waits for the next frame that runs; the audio device goes on meanwhile.
        if (platform_.Hidden()) {
            releasePending_ = input_.releaseAll;
            platform_.WaitForEvent(100);
            last_ = next_ = platform_.Now();
            return true;
        }
    }

    const int frame = ctx_.frame;
    const auto& script = config_.script;
    while (scriptAt_ < script.size() && script[scriptAt_].frame < frame) ++scriptAt_;
    for (; scriptAt_ < script.size() && script[scriptAt_].frame == frame; ++scriptAt_) {
        if (script[scriptAt_].isKey)
            input_.keys.push_back(script[scriptAt_].key);
        else
            input_.pointers.push_back(script[scriptAt_].event);
    }
    FrameRequests requests{&input_.pointers, &input_, {}, false};
    if (config_.hook) config_.hook(ctx_, requests);
    if (requests.stop) return false;
    // Scripted and built-in taps are held over as the user's are, so that a script
    // sounds as the same input would on the desktop.
    CarryQuickReleases(input_.pointers, carried_);
    // Escape quits where the program can end (not in a browser page).
    if (platform_.LoopReturns())
        for (const KeyEvent& k : input_.keys)
            if (k.down && k.key == KeyEvent::Escape) return false;

    int w = width_, h = height_;
    if (!headless_) platform_.SurfaceSize(w, h);
    ctx_.screenWidth = w;
    ctx_.screenHeight = h;
    if (headless_) {
        ctx_.frameTime = 1.0f / 60.0f;
    } else {
        double now = platform_.Now();
        ctx_.frameTime = platform_.PresentPaces60() ? 1.0f / 60.0f : (float)std::clamp(now - last_, 0.0, 0.1);
        last_ = now;
    }

    // Scripts, hooks and backends can send any number; the components turn positions
    // into integers and sum drags, so nothing far off the surface reaches them.
    for (PointerEvent& e : input_.pointers) ClampToSurface(e, w, h);

    ctx_.RunFrame(input_);

    if (headless_)
        renderer_.UseOffscreenScreen(w, h);
    else
        renderer_.SetScreenTarget(0, w, h);
    // Pictures loaded in this frame (a scene's first) go up before it is drawn, so that no
    // later frame waits for an upload; pictures read again for a larger surface go up as
    // their decoding ends.
    if (ctx_.resources.TextureCount() != preparedTextures_ || ctx_.resources.PicturesGrowing()) {
        // Decoded on a few threads as their turn to go up comes (see Open).
        renderer_.PrepareTextures(ctx_.resources.LoadedTextures(), [this](const auto& textures, const auto& use) {
            ctx_.resources.DecodeTextures(textures, use);
        });
        preparedTextures_ = ctx_.resources.TextureCount();
    }
    bool shot = !requests.screenshot.empty();
    for (const Screenshot& s : config_.screenshots) shot = shot || s.frame == frame;
    // A frame that draws what the last one drew is not drawn, nor presented.
    const bool drew = renderer_.Render(ctx_.drawList, shot);
    // Headless, nothing else waits for the GL queue: without this the software
    // rasteriser's queue (and the memory it holds) grows frame after frame.
    if (headless_ && drew) renderer_.Finish();
    for (const Screenshot& s : config_.screenshots)
        if (s.frame == frame) Shoot(s.path);
    if (!requests.screenshot.empty()) Shoot(requests.screenshot);

    if (headless_) {
        // Exactly one frame of audio per frame: 800 stereo frames at 48 kHz.
        PullAudio(ctx_.mixer.OutputRate() / 60);
    } else {
        if (deviceAudio_ && !platform_.AudioRunning()) {
            deviceAudio_ = false;
            ctx_.resources.Warn("the audio device was lost; the piano is silent");
        }
        if (!deviceAudio_) {
            // The frame clock's share of audio, the fraction of a sample kept for the next.
            audioDue_ += ctx_.frameTime * ctx_.mixer.OutputRate();
            const int n = (int)audioDue_;
            audioDue_ -= n;
            PullAudio(n);
        }
        if (drew) platform_.Present();
        // Without a present nothing waits for the display: pace the frame ourselves.
        if (!drew || !platform_.PresentPaces60()) {
            // Our own pacing at 60 per second; a frame that ran late restarts the beat.
            next_ += 1.0 / 60.0;
            double now = platform_.Now();
            if (now > next_ + 1.0 / 60.0) next_ = now;
            platform_.SleepUntil(next_);
        }
    }
    ++result_.frames;
    return true;
}

void FrameLoop::Finish() {
    if (finished_) return;
    finished_ = true;
    if (!opened_) {
        // A run that could not start writes nothing: close what was opened, quietly.
        if (trace_) {
            ctx_.trace.SetFile(nullptr);
            std::fclose(trace_);
        }
        wav_.Close();
        return;
    }
    result_.seconds = platform_.Now() - t0_;
    for (const Screenshot& s : config_.screenshots)
        if (s.frame >= ctx_.frame)
            ctx_.resources.Warn("no screenshot '" + s.path + "': the run ended before frame " + std::to_string(s.frame));
    if (wav_.IsOpen()) {
        if (wav_.Close())
            result_.written.push_back(config_.audioOut);
        else
            ctx_.resources.Warn("cannot write '" + config_.audioOut + "'");
    }
    if (trace_) {
        ctx_.trace.SetFile(nullptr);
        std::fclose(trace_);
        trace_ = nullptr;
        result_.written.push_back(config_.tracePath);
    }
}

}  // namespace

bool Run(Context& ctx, const RunConfig& config, RunResult& result) {
    std::unique_ptr<Platform> own;
    Platform* platform = config.platform;
    if (!platform) platform = (own = CreatePlatform()).get();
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
