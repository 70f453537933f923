// The SDL2 backend: window and GL context, events, vsync and the audio device.
#include "engine/platform/sdl/sdl_platform.h"

#include <SDL.h>
#include <dlfcn.h>
#include <link.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "engine/audio/mixer.h"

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

}  // namespace

struct SdlPlatform::Impl {
    SDL_Window* window = nullptr;
    SDL_GLContext gl = nullptr;
    SDL_AudioDeviceID audio = 0;
    Mixer* mixer = nullptr;
    bool videoUp = false;

    static void AudioCallback(void* user, Uint8* stream, int bytes) {
        auto* self = static_cast<Impl*>(user);
        self->mixer->Mix(reinterpret_cast<float*>(stream), bytes / (int)(2 * sizeof(float)));
    }
};

SdlPlatform::SdlPlatform() : impl_(std::make_unique<Impl>()) {}

SdlPlatform::~SdlPlatform() {
    if (impl_->audio) SDL_CloseAudioDevice(impl_->audio);
    if (impl_->gl) SDL_GL_DeleteContext(impl_->gl);
    if (impl_->window) SDL_DestroyWindow(impl_->window);
    if (impl_->videoUp) SDL_Quit();
}

SdlPlatform::Status SdlPlatform::Open(bool headless, int width, int height, std::string* error) {
    headless_ = headless;
    if (headless) {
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
    if (!headless && !std::getenv("SDL_VIDEODRIVER") && !std::getenv("XDG_RUNTIME_DIR"))
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11,kmsdrm");
    // Touch and mouse arrive once each: no synthetic copies of the other kind.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        if (error) *error = SDL_GetError();
        return headless ? Status::Failed : Status::NoDisplay;
    }
    impl_->videoUp = true;
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!headless && (SDL_GetNumVideoDisplays() < 1 || (driver && (!std::strcmp(driver, "offscreen") ||
                                                                    !std::strcmp(driver, "dummy"))))) {
        if (error) *error = "no display";
        return Status::NoDisplay;
    }

    Uint32 flags = SDL_WINDOW_OPENGL;
    if (!headless) {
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
    for (int attempt = 0; attempt < 2 && !impl_->gl; ++attempt) {
        gles_ = attempt == 0;
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK,
                            gles_ ? SDL_GL_CONTEXT_PROFILE_ES : SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, gles_ ? 0 : 3);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
        if (impl_->window) SDL_DestroyWindow(impl_->window);
        impl_->window = SDL_CreateWindow("Tonvale", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                         flags);
        if (!impl_->window) continue;
        impl_->gl = SDL_GL_CreateContext(impl_->window);
    }
    if (!impl_->window || !impl_->gl) {
        if (error) *error = std::string("no OpenGL ES 3 or OpenGL 3.3 context: ") + SDL_GetError();
        return Status::Failed;
    }
    SDL_GL_MakeCurrent(impl_->window, impl_->gl);
    PinGlDriver();
    if (const char* v = (const char*)SDL_GL_GetProcAddress("glGetString")) {
        using GetString = const unsigned char* (*)(unsigned);
        const unsigned char* s = reinterpret_cast<GetString>((void*)v)(0x1F02 /* GL_VERSION */);
        if (s) glVersion_ = (const char*)s;
    }

    if (!headless) {
        // A swap interval that gives 60 frames per second on this display (2 on a
        // 120 Hz screen); else no vsync and the runtime paces the frames itself.
        SDL_DisplayMode mode;
        int refresh = SDL_GetWindowDisplayMode(impl_->window, &mode) == 0 ? mode.refresh_rate : 0;
        int k = (int)std::lround(refresh / 60.0);
        vsync60_ = refresh > 0 && k >= 1 && std::abs(refresh - 60 * k) <= 1 && SDL_GL_SetSwapInterval(k) == 0;
        if (!vsync60_) SDL_GL_SetSwapInterval(0);
    }
    return Status::Ok;
}

void SdlPlatform::DrawableSize(int& width, int& height) const {
    SDL_GL_GetDrawableSize(impl_->window, &width, &height);
}

void SdlPlatform::Poll(std::vector<PointerEvent>& events, Polled& polled) {
    int ww = 1, wh = 1, dw = 1, dh = 1;
    SDL_GetWindowSize(impl_->window, &ww, &wh);
    SDL_GL_GetDrawableSize(impl_->window, &dw, &dh);
    // Mouse positions come in window points; the engine works in drawable pixels.
    const float sx = ww > 0 ? (float)dw / ww : 1, sy = wh > 0 ? (float)dh / wh : 1;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
            case SDL_QUIT: polled.quit = true; break;
            case SDL_APP_WILLENTERBACKGROUND: polled.focusLost = true; break;
            case SDL_WINDOWEVENT:
                if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST || e.window.event == SDL_WINDOWEVENT_MINIMIZED)
                    polled.focusLost = true;
                if (e.window.event == SDL_WINDOWEVENT_CLOSE) polled.quit = true;
                break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP:
                if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) break;
                events.push_back({e.type == SDL_MOUSEBUTTONDOWN ? PointerEvent::Down : PointerEvent::Up,
                                  e.button.x * sx, e.button.y * sy, 0});
                break;
            case SDL_MOUSEMOTION:
                if (e.motion.which == SDL_TOUCH_MOUSEID) break;
                events.push_back({PointerEvent::Move, e.motion.x * sx, e.motion.y * sy, 0});
                break;
            case SDL_FINGERDOWN:
            case SDL_FINGERMOTION:
            case SDL_FINGERUP: {
                if (e.tfinger.touchId == SDL_MOUSE_TOUCHID) break;
                PointerEvent::Kind k = e.type == SDL_FINGERDOWN ? PointerEvent::Down
                                       : e.type == SDL_FINGERUP ? PointerEvent::Up
                                                                : PointerEvent::Move;
                events.push_back({k, e.tfinger.x * dw, e.tfinger.y * dh, (int)e.tfinger.fingerId + 1});
                break;
            }
            default: break;
        }
    }
}

bool SdlPlatform::Minimized() const {
    if (headless_) return false;
    if (SDL_GetWindowFlags(impl_->window) & SDL_WINDOW_MINIMIZED) return true;
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(impl_->window, &w, &h);
    return w <= 0 || h <= 0;
}

void SdlPlatform::WaitForEvent(int milliseconds) { SDL_WaitEventTimeout(nullptr, milliseconds); }

void SdlPlatform::Present() {
    if (!headless_) SDL_GL_SwapWindow(impl_->window);
}

bool SdlPlatform::OpenAudio(Mixer& mixer, std::string* error) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        if (error) *error = SDL_GetError();
        return false;
    }
    impl_->mixer = &mixer;
    SDL_AudioSpec want{}, have{};
    want.freq = mixer.OutputRate();
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = 256;
    want.callback = &Impl::AudioCallback;
    want.userdata = impl_.get();
    // Rate, format and channels are the mixer's: SDL converts if the device differs.
    impl_->audio = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
    if (!impl_->audio) {
        if (error) *error = SDL_GetError();
        return false;
    }
    audioFrames_ = have.samples;
    SDL_PauseAudioDevice(impl_->audio, 0);
    return true;
}

double SdlPlatform::Now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void SdlPlatform::SleepUntil(double t) {
    double d = t - Now();
    if (d > 0) std::this_thread::sleep_for(std::chrono::duration<double>(d));
}

}  // namespace engine
