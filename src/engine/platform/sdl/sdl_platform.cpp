// The SDL2 backend for the desktop and headless runs: a window (or SDL's offscreen
// driver when headless) with a GLES 3 context, desktop GL 3.3 core where ES is missing;
// mouse, touch, keys and the wheel turned into the engine's input; focus loss, hiding
// and minimizing let everything go; SIGINT and SIGTERM end the run; vsync set up for 60
// frames per second; the audio device pulling from the mixer.
#include <SDL.h>
#include <dlfcn.h>
#include <link.h>

#include <chrono>
#include <csignal>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "engine/audio/mixer.h"
#include "engine/platform/platform.h"
#include "engine/platform/sdl/surface_points.h"

namespace engine {

namespace {

// The GL driver (Mesa's DRI driver and its EGL vendor library) is unloaded when the
// context goes; what its globals still held then looks like a leak to the sanitizer
// build, with no name to tell. Pinning the already loaded driver until the process
// ends costs nothing and keeps those reports out.
void PinGlDriver() {
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
            const char* name = info->dlpi_name;
            if (name && *name && (std::strstr(name, "_dri.so") || std::strstr(name, "libEGL_mesa") ||
                                  std::strstr(name, "libGLX_mesa") || std::strstr(name, "libgallium")))
                dlopen(name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            return 0;
        },
        nullptr);
}

// The signal that asked the run to end; read once per poll.
volatile std::sig_atomic_t g_quitSignal = 0;
extern "C" void OnQuitSignal(int signal) { g_quitSignal = signal; }

void CatchQuitSignals() {
    struct sigaction action {};
    action.sa_handler = OnQuitSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

// Keys by their place on a US keyboard, whatever the layout: the piano rows are where
// the fingers are, not where the letters are printed.
int KeyOf(SDL_Scancode s) {
    if (s >= SDL_SCANCODE_A && s <= SDL_SCANCODE_Z) return 'a' + (s - SDL_SCANCODE_A);
    if (s >= SDL_SCANCODE_1 && s <= SDL_SCANCODE_9) return '1' + (s - SDL_SCANCODE_1);
    switch (s) {
        case SDL_SCANCODE_0: return '0';
        case SDL_SCANCODE_ESCAPE: return KeyEvent::Escape;
        case SDL_SCANCODE_TAB: return KeyEvent::Tab;
        case SDL_SCANCODE_RETURN:
        case SDL_SCANCODE_KP_ENTER: return KeyEvent::Enter;
        case SDL_SCANCODE_SPACE: return KeyEvent::Space;
        default: return 0;
    }
}

class SdlPlatform final : public Platform {
public:
    ~SdlPlatform() override {
        if (audio_) SDL_CloseAudioDevice(audio_);
        if (gl_) SDL_GL_DeleteContext(gl_);
        if (window_) SDL_DestroyWindow(window_);
        if (videoUp_) SDL_Quit();
    }

    Status Open(const SurfaceRequest& request, std::string* error) override;
    bool IsGles() const override { return gles_; }
    void SurfaceSize(int& width, int& height) const override { SDL_GL_GetDrawableSize(window_, &width, &height); }
    void Poll(PolledInput& input) override;
    bool Hidden() const override;
    void WaitForEvent(int milliseconds) override { SDL_WaitEventTimeout(nullptr, milliseconds); }
    void Present() override {
        if (!headless_) SDL_GL_SwapWindow(window_);
    }
    bool PresentPaces60() const override { return vsync60_; }
    bool OpenAudio(Mixer& mixer, std::string* error) override;
    bool AudioRunning() const override {
        return audio_ && SDL_GetAudioDeviceStatus(audio_) == SDL_AUDIO_PLAYING;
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

    SDL_Window* window_ = nullptr;
    SDL_GLContext gl_ = nullptr;
    SDL_AudioDeviceID audio_ = 0;
    bool videoUp_ = false;
    bool headless_ = false;
    bool gles_ = true;
    bool vsync60_ = false;
    bool ctrl_ = false;  // from key events: pushed events never reach SDL's own key state
};

Platform::Status SdlPlatform::Open(const SurfaceRequest& request, std::string* error) {
    headless_ = request.headless;
    int width = request.width, height = request.height;
    if (headless_) {
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
        // Mesa's software rasteriser takes every core unless told otherwise; a few
        // threads give nearly all of its speed and leave the machine usable.
        if (!std::getenv("LP_NUM_THREADS")) {
            unsigned n = std::thread::hardware_concurrency();
            std::string v = std::to_string(n == 0 ? 2 : (n > 8 ? 8 : n));
            setenv("LP_NUM_THREADS", v.c_str(), 0);
        }
    }
    // Without a runtime directory no Wayland compositor can be reached; leaving Wayland
    // out keeps its client library from printing an error before we say "no display".
    if (!headless_ && !std::getenv("SDL_VIDEODRIVER") && !std::getenv("XDG_RUNTIME_DIR"))
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11,kmsdrm");
    // Touch and mouse arrive once each: no synthetic copies of the other kind.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    // Our own handlers end a run of any kind, headless included, within a frame.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    CatchQuitSignals();
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        if (error) *error = SDL_GetError();
        return headless_ ? Status::Failed : Status::NoDisplay;
    }
    videoUp_ = true;
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!headless_ && (SDL_GetNumVideoDisplays() < 1 ||
                       (driver && (!std::strcmp(driver, "offscreen") || !std::strcmp(driver, "dummy"))))) {
        if (error) *error = "no display";
        return Status::NoDisplay;
    }

    Uint32 flags = SDL_WINDOW_OPENGL;
    if (!headless_) {
        flags |= SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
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
    PinGlDriver();

    if (!headless_) {
        // A swap interval that gives 60 frames per second on this display (2 on a
        // 120 Hz screen); else no vsync and the run loop paces the frames itself.
        SDL_DisplayMode mode;
        int refresh = SDL_GetWindowDisplayMode(window_, &mode) == 0 ? mode.refresh_rate : 0;
        int k = (int)std::lround(refresh / 60.0);
        vsync60_ = refresh > 0 && k >= 1 && std::abs(refresh - 60 * k) <= 1 && SDL_GL_SetSwapInterval(k) == 0;
        if (!vsync60_) SDL_GL_SetSwapInterval(0);
    }
    return Status::Ok;
}

void SdlPlatform::Poll(PolledInput& in) {
    if (g_quitSignal) {
        in.quit = true;
        in.quitSignal = g_quitSignal;
    }
    int ww = 1, wh = 1, dw = 1, dh = 1;
    SDL_GetWindowSize(window_, &ww, &wh);
    SDL_GL_GetDrawableSize(window_, &dw, &dh);
    auto mouse = [&](PointerEvent::Kind kind, int x, int y) {
        const Vec2 p = sdl::MouseToSurface((float)x, (float)y, ww, wh, dw, dh);
        return PointerEvent{kind, p.x, p.y, 0};
    };
    FrameInput& f = in.frame;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
            case SDL_QUIT: in.quit = true; break;
            case SDL_APP_WILLENTERBACKGROUND: f.releaseAll = true; break;
            case SDL_WINDOWEVENT:
                switch (e.window.event) {
                    case SDL_WINDOWEVENT_FOCUS_LOST:
                    case SDL_WINDOWEVENT_HIDDEN:
                    case SDL_WINDOWEVENT_MINIMIZED: f.releaseAll = true; break;
                    case SDL_WINDOWEVENT_CLOSE: in.quit = true; break;
                    default: break;
                }
                break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP:
                if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) break;
                f.pointers.push_back(mouse(e.type == SDL_MOUSEBUTTONDOWN ? PointerEvent::Down : PointerEvent::Up,
                                           e.button.x, e.button.y));
                break;
            case SDL_MOUSEMOTION:
                if (e.motion.which == SDL_TOUCH_MOUSEID) break;
                f.pointers.push_back(mouse(PointerEvent::Move, e.motion.x, e.motion.y));
                break;
            case SDL_MOUSEWHEEL: {
                if (e.wheel.which == SDL_TOUCH_MOUSEID) break;
                const float flip = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
                f.wheels.push_back({e.wheel.preciseX * flip, e.wheel.preciseY * flip, ctrl_});
                break;
            }
            case SDL_FINGERDOWN:
            case SDL_FINGERMOTION:
            case SDL_FINGERUP: {
                if (e.tfinger.touchId == SDL_MOUSE_TOUCHID) break;
                PointerEvent::Kind k = e.type == SDL_FINGERDOWN ? PointerEvent::Down
                                       : e.type == SDL_FINGERUP ? PointerEvent::Up
                                                                : PointerEvent::Move;
                const Vec2 p = sdl::FingerToSurface(e.tfinger.x, e.tfinger.y, dw, dh);
                f.pointers.push_back({k, p.x, p.y, (int)e.tfinger.fingerId + 1});
                break;
            }
            case SDL_KEYDOWN:
            case SDL_KEYUP: {
                const SDL_Scancode s = e.key.keysym.scancode;
                if (s == SDL_SCANCODE_LCTRL || s == SDL_SCANCODE_RCTRL) ctrl_ = e.type == SDL_KEYDOWN;
                if (int key = KeyOf(s)) f.keys.push_back({e.type == SDL_KEYDOWN, key, e.key.repeat != 0});
                break;
            }
            default: break;
        }
    }
    if (f.releaseAll) ctrl_ = false;
}

bool SdlPlatform::Hidden() const {
    if (headless_) return false;
    const Uint32 flags = SDL_GetWindowFlags(window_);
    if (flags & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN)) return true;
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(window_, &w, &h);
    return w <= 0 || h <= 0;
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

std::unique_ptr<Platform> CreatePlatform() { return std::make_unique<SdlPlatform>(); }

}  // namespace engine
