// The frame loop for the desktop and the headless run.
#include "engine/runtime.h"

#include <stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/platform/sdl/sdl_platform.h"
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

bool Run(Context& ctx, const RunConfig& config, RunResult& result) {
    const bool headless = config.headless;
    int width = config.width, height = config.height;
    if (headless && (width <= 0 || height <= 0)) width = kHeadlessWidth, height = kHeadlessHeight;
    const int frameLimit = config.frames >= 0 ? config.frames : (headless ? kHeadlessFrames : -1);

    SdlPlatform platform;
    std::string error;
    switch (platform.Open(headless, width, height, &error)) {
        case SdlPlatform::Status::Ok: break;
        case SdlPlatform::Status::NoDisplay:
            result.noDisplay = true;
            result.error = "no display (" + error + ")";
            return false;
        case SdlPlatform::Status::Failed: result.error = error; return false;
    }
    GlRenderer renderer;
    if (!renderer.Init(platform.IsGles(), &error)) {
        result.error = error;
        return false;
    }
    if (!config.fontPath.empty() && !renderer.LoadFont(config.fontPath, &error))
        ctx.resources.Warn(error + "; labels will not show");

    FILE* trace = nullptr;
    if (!config.tracePath.empty()) {
        trace = std::fopen(config.tracePath.c_str(), "w");
        if (!trace) {
            result.error = "cannot write the trace '" + config.tracePath + "'";
            return false;
        }
        ctx.trace.SetFile(trace);
    }
    WavWriter wav;
    if (headless && !config.audioOut.empty() && !wav.Open(config.audioOut, ctx.mixer.OutputRate())) {
        result.error = "cannot write '" + config.audioOut + "'";
        if (trace) std::fclose(trace);
        ctx.trace.SetFile(nullptr);
        return false;
    }
    if (!headless) {
        if (!platform.OpenAudio(ctx.mixer, &error)) ctx.resources.Warn("no audio device (" + error + "); silent");
    }

    const std::string& start = config.startScene.empty() && !ctx.SceneNames().empty() ? ctx.SceneNames().front()
                                                                                      : config.startScene;
    ctx.StartSceneNow(start);

    std::vector<PointerEvent> events;
    std::vector<PointerEvent> carried;  // desktop events held over to the next frame
    std::vector<uint8_t> pixels;
    std::vector<float> audio((size_t)ctx.mixer.OutputRate() / 60 * 2);
    size_t scriptAt = 0;
    const double t0 = SdlPlatform::Now();
    double last = t0, next = t0;
    bool running = true;
    auto shoot = [&](const std::string& path) {
        renderer.ReadScreen(pixels);
        if (WritePng(path, renderer.ScreenWidth(), renderer.ScreenHeight(), pixels))
            result.written.push_back(path);
        else
            ctx.resources.Warn("cannot write '" + path + "'");
    };

    while (running && (frameLimit < 0 || ctx.frame < frameLimit)) {
        events.assign(carried.begin(), carried.end());
        carried.clear();
        bool focusLost = false;
        if (!headless) {
            SdlPlatform::Polled polled;
            platform.Poll(events, polled);
            if (polled.quit) break;
            focusLost = polled.focusLost;
            if (focusLost) events.clear();
            CarryQuickReleases(events, carried);
            // No frame runs while the window has no area; the audio device goes on.
            if (platform.Minimized()) {
                if (focusLost) ctx.input.ReleaseAll();
                platform.WaitForEvent(100);
                last = next = SdlPlatform::Now();
                continue;
            }
        }
        const int frame = ctx.frame;
        while (scriptAt < config.script.size() && config.script[scriptAt].frame < frame) ++scriptAt;
        while (scriptAt < config.script.size() && config.script[scriptAt].frame == frame)
            events.push_back(config.script[scriptAt++].event);
        FrameRequests requests{&events, {}, false};
        if (config.hook) config.hook(ctx, requests);
        if (requests.stop) break;

        int w = width, h = height;
        if (!headless) platform.DrawableSize(w, h);
        ctx.screenWidth = w;
        ctx.screenHeight = h;
        if (headless) {
            ctx.frameTime = 1.0f / 60.0f;
        } else {
            double now = SdlPlatform::Now();
            ctx.frameTime = platform.VsyncPaces60() ? 1.0f / 60.0f : (float)std::clamp(now - last, 0.0, 0.1);
            last = now;
        }

        ctx.RunFrame(events, focusLost);

        if (headless)
            renderer.UseOffscreenScreen(w, h);
        else
            renderer.SetScreenTarget(0, w, h);
        renderer.Render(ctx.drawList);
        for (const Screenshot& s : config.screenshots)
            if (s.frame == frame) shoot(s.path);
        if (!requests.screenshot.empty()) shoot(requests.screenshot);

        if (headless) {
            // Exactly one frame of audio per frame: 800 stereo frames at 48 kHz.
            const int n = ctx.mixer.OutputRate() / 60;
            ctx.mixer.Mix(audio.data(), n);
            wav.Write(audio.data(), n);
        } else {
            platform.Present();
            if (!platform.VsyncPaces60()) {
                // Our own pacing at 60 per second; a frame that ran late restarts the beat.
                next += 1.0 / 60.0;
                double now = SdlPlatform::Now();
                if (now > next + 1.0 / 60.0) next = now;
                SdlPlatform::SleepUntil(next);
            }
        }
        ++result.frames;
    }
    result.seconds = SdlPlatform::Now() - t0;
    for (const Screenshot& s : config.screenshots)
        if (s.frame >= ctx.frame)
            ctx.resources.Warn("no screenshot '" + s.path + "': the run ended before frame " + std::to_string(s.frame));

    if (wav.IsOpen()) {
        if (wav.Close())
            result.written.push_back(config.audioOut);
        else
            ctx.resources.Warn("cannot write '" + config.audioOut + "'");
    }
    if (trace) {
        std::fclose(trace);
        ctx.trace.SetFile(nullptr);
        result.written.push_back(config.tracePath);
    }
    return true;
}

}  // namespace engine
