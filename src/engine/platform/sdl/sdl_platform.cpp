// The SDL2 backend for the desktop: a window with a GLES 3 context, desktop GL 3.3 core
// where ES is missing; the mouse, touch, keys by their place, the wheel, focus loss,
// hiding and minimizing reported as they come; SIGINT, SIGTERM, SIGHUP and SIGQUIT end
// the run; vsync set up for 60 frames per second; the audio device pulling from the mixer.
#include <SDL.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "engine/audio/mixer.h"
#include "engine/platform/native/gl_driver.h"
#include "engine/platform/native/signals.h"
#include "engine/platform/platform.h"
#include "engine/surface_points.h"

namespace engine {

namespace {

// SDL's scancodes are the keys' USB HID usages, which the engine's key table goes by.
static_assert(SDL_SCANCODE_A == 0x04 && SDL_SCANCODE_Z == 0x1D && SDL_SCANCODE_1 == 0x1E && SDL_SCANCODE_0 == 0x27 &&
              SDL_SCANCODE_RETURN == 0x28 && SDL_SCANCODE_ESCAPE == 0x29 && SDL_SCANCODE_TAB == 0x2B &&
              SDL_SCANCODE_SPACE == 0x2C && SDL_SCANCODE_KP_ENTER == 0x58 && SDL_SCANCODE_LCTRL == 0xE0 &&
              SDL_SCANCODE_RCTRL == 0xE4);

class SdlPlatform final : public Platform {
public:
    ~SdlPlatform() override {
        CloseAudio();
        if (gl_) SDL_GL_DeleteContext(gl_);
        if (window_) SDL_DestroyWindow(window_);
        if (videoUp_) SDL_Quit();
    }

    // A window's: the wall clock, a presented screen, a sound device, and Escape quits.
    PlatformTraits Traits() const override { return {}; }
    Status Open(const SurfaceRequest& request, std::string* error) override;
    bool IsGles() const override { return gles_; }
    void SurfaceSize(int& width, int& height) const override { SDL_GL_GetDrawableSize(window_, &width, &height); }
    void Poll(PolledInput& input) override;
    void WaitForEvent(int milliseconds) override { SDL_WaitEventTimeout(nullptr, milliseconds); }
    void Present() override { SDL_GL_SwapWindow(window_); }
    bool PresentPaces60() const override { return vsync60_; }
    bool OpenAudio(Mixer& mixer, std::string* error) override;
    bool AudioRunning() const override {
        return audio_ && SDL_GetAudioDeviceStatus(audio_) == SDL_AUDIO_PLAYING;
    }
    // A lost device's thread goes on calling the callback; closing it ends the thread.
    void CloseAudio() override {
        if (audio_) SDL_CloseAudioDevice(audio_);
        audio_ = 0;
    }
    double Now() const override {
        using namespace std::chrono;
        return duration<double>(steady_clock::now().time_since_epoch()).count();
    }
    void SleepUntil(double t) override {
        double d = t - Now();
        if (d > 0) std::this_thread::sleep_for(std::chrono::duration<double>(d));
    }

private:
    static void AudioCallback(void* user, Uint8* stream, int bytes) {
        static_cast<Mixer*>(user)->Mix(reinterpret_cast<float*>(stream), bytes / (int)(2 * sizeof(float)));
    }
    bool WindowHidden() const { return SDL_GetWindowFlags(window_) & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN); }

    SDL_Window* window_ = nullptr;
    SDL_GLContext gl_ = nullptr;
    SDL_AudioDeviceID audio_ = 0;
    bool videoUp_ = false;
    bool gles_ = true;
    bool vsync60_ = false;
    bool hiddenSaid_ = false;  // the last of Hidden and Shown reported
};

Platform::Status SdlPlatform::Open(const SurfaceRequest& request, std::string* error) {
    int width = request.width, height = request.height;
    // Without a runtime directory no Wayland compositor can be reached; leaving Wayland
    // out keeps its client library from printing an error before we say "no display".
    if (!std::getenv("SDL_VIDEODRIVER") && !std::getenv("XDG_RUNTIME_DIR")) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11,kmsdrm");
    // Touch and mouse arrive once each: no synthetic copies of the other kind.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    // Our own handlers end the run within a frame.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    native::CatchQuitSignals();
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        if (error) *error = SDL_GetError();
        return Status::NoDisplay;
    }
    videoUp_ = true;
    const char* driver = SDL_GetCurrentVideoDriver();
    if (SDL_GetNumVideoDisplays() < 1 || (driver && (!std::strcmp(driver, "offscreen") || !std::strcmp(driver, "dummy")))) {
        if (error) *error = "no display";
        return Status::NoDisplay;
    }

    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (width <= 0 || height <= 0) {
        SDL_Rect r;
        if (SDL_GetDisplayUsableBounds(0, &r) == 0) {
            width = r.w;
            height = r.h;
        } else {
            width = 1600;
            height = 1000;
        }
        flags |= SDL_WINDOW_MAXIMIZED;
    }

    // GLES 3.0 first; desktop GL 3.3 core where ES is missing.
    for (int attempt = 0; attempt < 2 && !gl_; ++attempt) {
        gles_ = attempt == 0;
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, gles_ ? SDL_GL_CONTEXT_PROFILE_ES : SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, gles_ ? 0 : 3);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
        if (window_) SDL_DestroyWindow(window_);
        window_ = SDL_CreateWindow("Tonvale", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, flags);
        if (!window_) continue;
        gl_ = SDL_GL_CreateContext(window_);
    }
    if (!window_ || !gl_) {
        if (error) *error = std::string("no OpenGL ES 3 or OpenGL 3.3 context: ") + SDL_GetError();
        return Status::Failed;
    }
    SDL_GL_MakeCurrent(window_, gl_);
    native::PinGlDriver();

    // A swap interval that gives 60 frames per second on this display (2 on a 120 Hz
    // screen); else no vsync and the run loop paces the frames itself.
    SDL_DisplayMode mode;
    int refresh = SDL_GetWindowDisplayMode(window_, &mode) == 0 ? mode.refresh_rate : 0;
    int k = (int)std::lround(refresh / 60.0);
    vsync60_ = refresh > 0 && k >= 1 && std::abs(refresh - 60 * k) <= 1 && SDL_GL_SetSwapInterval(k) == 0;
    if (!vsync60_) SDL_GL_SetSwapInterval(0);
    return Status::Ok;
}

void SdlPlatform::Poll(PolledInput& in) {
    if (int signal = native::QuitSignal()) {
        in.quit = true;
        in.quitSignal = signal;
    }
    int ww = 1, wh = 1, dw = 1, dh = 1;
    SDL_GetWindowSize(window_, &ww, &wh);
    SDL_GL_GetDrawableSize(window_, &dw, &dh);
    auto mouse = [&](PointerEvent::Kind kind, int x, int y) {
        const Vec2 p = MouseToSurface((float)x, (float)y, (float)ww, (float)wh, dw, dh);
        return PlatformEvent::Mouse(kind, p.x, p.y);
    };
    std::vector<PlatformEvent>& out = in.events;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
            case SDL_QUIT: in.quit = true; break;
            case SDL_APP_WILLENTERBACKGROUND: out.push_back(PlatformEvent::Of(PlatformEvent::FocusLost)); break;
            case SDL_WINDOWEVENT:
                switch (e.window.event) {
                    case SDL_WINDOWEVENT_FOCUS_LOST: out.push_back(PlatformEvent::Of(PlatformEvent::FocusLost)); break;
                    case SDL_WINDOWEVENT_HIDDEN:
                    case SDL_WINDOWEVENT_MINIMIZED:
                        out.push_back(PlatformEvent::Of(PlatformEvent::Hidden));
                        hiddenSaid_ = true;
                        break;
                    case SDL_WINDOWEVENT_CLOSE: in.quit = true; break;
                    default: break;
                }
                break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP:
                if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) break;
                out.push_back(mouse(e.type == SDL_MOUSEBUTTONDOWN ? PointerEvent::Down : PointerEvent::Up, e.button.x,
                                    e.button.y));
                break;
            case SDL_MOUSEMOTION:
                if (e.motion.which == SDL_TOUCH_MOUSEID) break;
                out.push_back(mouse(PointerEvent::Move, e.motion.x, e.motion.y));
                break;
            case SDL_MOUSEWHEEL: {
                if (e.wheel.which == SDL_TOUCH_MOUSEID) break;
                const float flip = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
                out.push_back(PlatformEvent::Turn(e.wheel.preciseX * flip, e.wheel.preciseY * flip));
                break;
            }
            case SDL_FINGERDOWN:
            case SDL_FINGERMOTION:
            case SDL_FINGERUP: {
                if (e.tfinger.touchId == SDL_MOUSE_TOUCHID) break;
                PointerEvent::Kind k = e.type == SDL_FINGERDOWN ? PointerEvent::Down
                                       : e.type == SDL_FINGERUP ? PointerEvent::Up
                                                                : PointerEvent::Move;
                const Vec2 p = FingerToSurface(e.tfinger.x, e.tfinger.y, dw, dh);
                out.push_back(PlatformEvent::Finger(k, (uint64_t)e.tfinger.fingerId, p.x, p.y));
                break;
            }
            case SDL_KEYDOWN:
            case SDL_KEYUP:
                out.push_back(PlatformEvent::KeyAt(e.key.keysym.scancode, e.type == SDL_KEYDOWN, e.key.repeat != 0));
                break;
            default: break;
        }
    }
    // Whether the window shows, as its flags have it now: a hide or a restore may come
    // as more than one window event, or as none that says so.
    const bool hidden = WindowHidden();
    if (hidden != hiddenSaid_) out.push_back(PlatformEvent::Of(hidden ? PlatformEvent::Hidden : PlatformEvent::Shown));
    hiddenSaid_ = hidden;
}

bool SdlPlatform::OpenAudio(Mixer& mixer, std::string* error) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        if (error) *error = SDL_GetError();
        return false;
    }
    SDL_AudioSpec want{}, have{};
    want.freq = mixer.OutputRate();
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    // The smallest period worth asking for: a key's sound leaves at most this late.
    want.samples = 128;
    want.callback = &SdlPlatform::AudioCallback;
    want.userdata = &mixer;
    // Rate, format and channels are the mixer's: SDL converts if the device differs.
    audio_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
    if (!audio_) {
        if (error) *error = SDL_GetError();
        return false;
    }
    SDL_PauseAudioDevice(audio_, 0);
    return true;
}

}  // namespace

std::unique_ptr<Platform> CreateWindowPlatform() { return std::make_unique<SdlPlatform>(); }

}  // namespace engine
