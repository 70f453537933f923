// The headless backend: an offscreen GLES 3 context straight from EGL (Mesa's software
// rasteriser where there is no GPU), desktop GL 3.3 core where ES is missing; no window,
// never hidden, no input but the ending signals. Its clock moves a 60th of a second a
// frame and it has no audio device: the frame loop pulls one frame of audio a frame.
// So a headless run is the same from input to output on every machine and every run.
#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "engine/platform/native/gl_driver.h"
#include "engine/platform/native/signals.h"
#include "engine/platform/platform.h"

namespace engine {

namespace {

constexpr int kDefaultWidth = 1600, kDefaultHeight = 1000;

bool HasExtension(const char* list, const char* name) {
    if (!list) return false;
    const size_t n = std::strlen(name);
    for (const char* p = list; (p = std::strstr(p, name)); p += n)
        if ((p == list || p[-1] == ' ') && (p[n] == ' ' || p[n] == '\0')) return true;
    return false;
}

// A display with no window system: Mesa's surfaceless platform, else the first EGL
// device that initialises, else the default display.
EGLDisplay OpenDisplay() {
    const char* client = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    auto getPlatformDisplay = (PFNEGLGETPLATFORMDISPLAYEXTPROC)eglGetProcAddress("eglGetPlatformDisplayEXT");
    auto tryDisplay = [](EGLDisplay d) {
        if (d != EGL_NO_DISPLAY && eglInitialize(d, nullptr, nullptr)) return d;
        return EGL_NO_DISPLAY;
    };
    if (getPlatformDisplay && HasExtension(client, "EGL_MESA_platform_surfaceless"))
        if (EGLDisplay d = tryDisplay(getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr)))
            return d;
    auto queryDevices = (PFNEGLQUERYDEVICESEXTPROC)eglGetProcAddress("eglQueryDevicesEXT");
    if (getPlatformDisplay && queryDevices && HasExtension(client, "EGL_EXT_platform_device")) {
        EGLDeviceEXT devices[8];
        EGLint count = 0;
        if (queryDevices(8, devices, &count))
            for (EGLint i = 0; i < count; ++i)
                if (EGLDisplay d = tryDisplay(getPlatformDisplay(EGL_PLATFORM_DEVICE_EXT, devices[i], nullptr))) return d;
    }
    return tryDisplay(eglGetDisplay(EGL_DEFAULT_DISPLAY));
}

class HeadlessPlatform final : public Platform {
public:
    ~HeadlessPlatform() override {
        if (display_ == EGL_NO_DISPLAY) return;
        eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        if (context_ != EGL_NO_CONTEXT) eglDestroyContext(display_, context_);
        if (surface_ != EGL_NO_SURFACE) eglDestroySurface(display_, surface_);
        eglTerminate(display_);
        eglReleaseThread();
    }

    PlatformTraits Traits() const override {
        PlatformTraits t;
        t.fixedClock = true;
        t.offscreen = true;
        t.loopPullsAudio = true;
        t.escapeQuits = true;
        return t;
    }
    Status Open(const SurfaceRequest& request, std::string* error) override;
    bool IsGles() const override { return gles_; }
    void SurfaceSize(int& width, int& height) const override {
        width = width_;
        height = height_;
    }
    void Poll(PolledInput& input) override {
        ++frames_;
        if (int signal = native::QuitSignal()) {
            input.quit = true;
            input.quitSignal = signal;
        }
    }
    void WaitForEvent(int) override {}
    void Present() override {}
    bool PresentPaces60() const override { return false; }
    bool OpenAudio(Mixer&, std::string* error) override {
        if (error) *error = "a headless run has no audio device";
        return false;
    }
    bool AudioRunning() const override { return false; }
    void CloseAudio() override {}
    double Now() const override { return frames_ / 60.0; }
    void SleepUntil(double) override {}

private:
    EGLDisplay display_ = EGL_NO_DISPLAY;
    EGLSurface surface_ = EGL_NO_SURFACE;
    EGLContext context_ = EGL_NO_CONTEXT;
    int width_ = 0, height_ = 0;
    bool gles_ = true;
    long frames_ = 0;  // polls so far: one a frame
};

Platform::Status HeadlessPlatform::Open(const SurfaceRequest& request, std::string* error) {
    width_ = request.width > 0 ? request.width : kDefaultWidth;
    height_ = request.height > 0 ? request.height : kDefaultHeight;
    native::CatchQuitSignals();
    // Mesa's software rasteriser takes every core unless told otherwise; a few threads
    // give nearly all of its speed and leave the machine usable.
    if (!std::getenv("LP_NUM_THREADS")) {
        unsigned n = std::thread::hardware_concurrency();
        std::string v = std::to_string(n == 0 ? 2 : (n > 8 ? 8 : n));
        setenv("LP_NUM_THREADS", v.c_str(), 0);
    }
    display_ = OpenDisplay();
    if (display_ == EGL_NO_DISPLAY) {
        if (error) *error = "no EGL display";
        return Status::Failed;
    }
    // GLES 3.0 first; desktop GL 3.3 core where ES is missing. The surface is a pbuffer of
    // the requested size, so that the default framebuffer exists and has the surface's
    // size; the headless frame loop draws into an offscreen target of its own.
    for (int attempt = 0; attempt < 2 && context_ == EGL_NO_CONTEXT; ++attempt) {
        gles_ = attempt == 0;
        if (!eglBindAPI(gles_ ? EGL_OPENGL_ES_API : EGL_OPENGL_API)) continue;
        const EGLint configAttributes[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT,
                                           EGL_RENDERABLE_TYPE, gles_ ? EGL_OPENGL_ES3_BIT : EGL_OPENGL_BIT,
                                           EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_NONE};
        EGLConfig config;
        EGLint configs = 0;
        if (!eglChooseConfig(display_, configAttributes, &config, 1, &configs) || configs < 1) continue;
        const EGLint esAttributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 0, EGL_NONE};
        const EGLint glAttributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 3,
                                       EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
        context_ = eglCreateContext(display_, config, EGL_NO_CONTEXT, gles_ ? esAttributes : glAttributes);
        if (context_ == EGL_NO_CONTEXT) continue;
        const EGLint surfaceAttributes[] = {EGL_WIDTH, width_, EGL_HEIGHT, height_, EGL_NONE};
        surface_ = eglCreatePbufferSurface(display_, config, surfaceAttributes);
        if (surface_ == EGL_NO_SURFACE) {
            eglDestroyContext(display_, context_);
            context_ = EGL_NO_CONTEXT;
        }
    }
    if (context_ == EGL_NO_CONTEXT || !eglMakeCurrent(display_, surface_, surface_, context_)) {
        if (error) *error = "no OpenGL ES 3 or OpenGL 3.3 context (EGL error " + std::to_string(eglGetError()) + ")";
        return Status::Failed;
    }
    native::PinGlDriver();
    return Status::Ok;
}

}  // namespace

std::unique_ptr<Platform> CreateHeadlessPlatform() { return std::make_unique<HeadlessPlatform>(); }

}  // namespace engine
