// The browser backend (emscripten): the page's canvas with a WebGL 2 context for the GLES 3
// renderer, drawn at the device's pixel ratio; touch (every finger with its own id), the
// mouse, keys and the wheel from the html5 event API; hiding the page and focus loss let
// every finger go and suspend the audio; the frames on requestAnimationFrame, paced to 60
// a second on faster displays and run early by input (OnAnimationFrame); the audio
// through Web Audio (web_audio.h): the mixer on the browser's audio thread in an audio
// worklet, or where the browser has none, a script processor pulling the local mixer.
#include <emscripten.h>
#include <emscripten/html5.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/platform/platform.h"
#include "engine/platform/web/web_audio.h"

namespace engine {

namespace {

constexpr const char* kCanvas = "#canvas";
constexpr double kFrameMs = 1000.0 / 60.0;

}  // namespace

}  // namespace engine

// Hiding the page or leaving it suspends the audio; coming back resumes it. Where the
// browser wants a new gesture for that, the page asks for a tap.
EM_JS(void, tonvale_audio_suspend, (int suspend), {
    if (Module.tonvaleSetAudioSuspended) Module.tonvaleSetAudioSuspended(!!suspend);
});

EM_JS(void, tonvale_page_started, (), {
    if (Module.tonvaleStarted) Module.tonvaleStarted();
});

// The browser took the WebGL context (a phone short of memory, a GPU reset). What the GPU
// held is gone, and the page starts again from a tap.
EM_JS(void, tonvale_page_context_lost, (), {
    if (Module.tonvaleContextLost) Module.tonvaleContextLost();
});

// Runs the frame that is due right after the input handler that calls it (a microtask:
// the browser holds other tasks back after a touch until its next refresh).
EM_JS(void, tonvale_frame_after_input, (), {
    queueMicrotask(function() { Module._tonvale_input_frame(); });
});

// After each frame: the page counts them, and how long each took on the main thread (its
// tests measure the frame rate, the time to the first frame and what is left for audio).
EM_JS(void, tonvale_page_frame, (int frames, double ms), {
    if (Module.tonvaleFrame) Module.tonvaleFrame(frames, ms);
});

namespace engine {

namespace {

int KeyOf(const char* code) {
    const std::string c = code;
    if (c.size() == 4 && c.compare(0, 3, "Key") == 0 && c[3] >= 'A' && c[3] <= 'Z') return 'a' + (c[3] - 'A');
    if (c.size() == 6 && c.compare(0, 5, "Digit") == 0 && c[5] >= '0' && c[5] <= '9') return c[5];
    if (c == "Escape") return KeyEvent::Escape;
    if (c == "Tab") return KeyEvent::Tab;
    if (c == "Enter" || c == "NumpadEnter") return KeyEvent::Enter;
    if (c == "Space") return KeyEvent::Space;
    return 0;
}

class WebPlatform final : public Platform {
public:
    ~WebPlatform() override {
        if (gl_) emscripten_webgl_destroy_context(gl_);
    }

    Status Open(const SurfaceRequest& request, std::string* error) override;
    bool IsGles() const override { return true; }
    void SurfaceSize(int& width, int& height) const override {
        width = width_;
        height = height_;
    }
    void Poll(PolledInput& input) override;
    bool Hidden() const override { return hidden_ || width_ <= 0 || height_ <= 0; }
    // The browser calls the next frame; nothing to wait for here.
    void WaitForEvent(int) override {}
    // WebGL shows the frame when the animation-frame callback returns.
    void Present() override {}
    bool PresentPaces60() const override { return true; }
    bool OpenAudio(Mixer& mixer, std::string* error) override;
    // A suspended context is still ours; only a closed one (or a failed worklet) is lost.
    bool AudioRunning() const override { return audio_.Running(); }
    MixerFront* RemoteFront() override { return audio_.Front(); }
    double Now() const override { return emscripten_get_now() / 1000.0; }
    void SleepUntil(double) override {}
    void RunFrames(std::function<bool()> frame) override;
    bool LoopReturns() const override { return false; }

private:
    static EM_BOOL OnAnimationFrame(double time, void* self);
    // Runs the frame that is due; false once the run is over.
    bool RunDue();
    // A press, a release or a key came: the frame that is due runs at once.
    void InputCame();
    friend void RunFrameAfterInput();
    static EM_BOOL OnTouch(int type, const EmscriptenTouchEvent* e, void* self);
    static EM_BOOL OnMouse(int type, const EmscriptenMouseEvent* e, void* self);
    static EM_BOOL OnWheel(int type, const EmscriptenWheelEvent* e, void* self);
    static EM_BOOL OnKey(int type, const EmscriptenKeyboardEvent* e, void* self);
    static EM_BOOL OnVisibility(int type, const EmscriptenVisibilityChangeEvent* e, void* self);
    static EM_BOOL OnFocus(int type, const EmscriptenFocusEvent* e, void* self);
    static EM_BOOL OnContextLost(int type, const void* reserved, void* self);

    // Sizes the canvas's drawing buffer to its CSS size times the pixel ratio.
    void FitCanvas();
    // Lets everything go (focus or page gone): the engine releases every pointer and key.
    void LetGo();
    void SetAway(bool hidden, bool blurred);
    // The engine's id of a browser touch: 1 and up, the lowest free one, so ids stay small
    // whatever the browser numbers its touches by.
    int FingerId(long identifier, bool down);
    void ForgetFinger(long identifier);

    EMSCRIPTEN_WEBGL_CONTEXT_HANDLE gl_ = 0;
    int width_ = 0, height_ = 0;
    double scaleX_ = 1, scaleY_ = 1;  // CSS pixels to drawing-buffer pixels
    bool hidden_ = false, blurred_ = false;
    WebAudio audio_;
    bool audioOpen_ = false;
    bool mouseDown_ = false;
    bool ctrl_ = false;
    FrameInput pending_;
    struct Finger {
        long identifier;
        int id;
    };
    std::vector<Finger> fingers_;
    std::function<bool()> frame_;
    double due_ = -1;  // when the next 60-per-second frame is due, in animation-frame time
    bool armed_ = false;     // a frame is due before the next refresh and has not run
    bool soon_ = false;      // input asked for it to run
    bool ended_ = false;     // the run is over
    int frames_ = 0;
};

Platform::Status WebPlatform::Open(const SurfaceRequest&, std::string* error) {
    EmscriptenWebGLContextAttributes attributes;
    emscripten_webgl_init_context_attributes(&attributes);
    attributes.majorVersion = 2;
    attributes.minorVersion = 0;
    attributes.alpha = EM_FALSE;  // an opaque page: the compositor need not blend it
    attributes.depth = EM_FALSE;
    attributes.stencil = EM_FALSE;
    attributes.antialias = EM_FALSE;
    attributes.premultipliedAlpha = EM_TRUE;
    attributes.powerPreference = EM_WEBGL_POWER_PREFERENCE_HIGH_PERFORMANCE;
    gl_ = emscripten_webgl_create_context(kCanvas, &attributes);
    if (gl_ <= 0) {
        gl_ = 0;
        if (error) *error = "this browser has no WebGL 2";
        return Status::Failed;
    }
    emscripten_webgl_make_context_current(gl_);
    FitCanvas();

    // Fingers on the canvas; the mouse goes down on the canvas and may move and come up
    // anywhere on the page; keys, focus and visibility belong to the whole window.
    emscripten_set_touchstart_callback(kCanvas, this, EM_FALSE, &WebPlatform::OnTouch);
    emscripten_set_touchmove_callback(kCanvas, this, EM_FALSE, &WebPlatform::OnTouch);
    emscripten_set_touchend_callback(kCanvas, this, EM_FALSE, &WebPlatform::OnTouch);
    emscripten_set_touchcancel_callback(kCanvas, this, EM_FALSE, &WebPlatform::OnTouch);
    emscripten_set_mousedown_callback(kCanvas, this, EM_FALSE, &WebPlatform::OnMouse);
    emscripten_set_mousemove_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, this, EM_FALSE, &WebPlatform::OnMouse);
    emscripten_set_mouseup_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, this, EM_FALSE, &WebPlatform::OnMouse);
    emscripten_set_wheel_callback(kCanvas, this, EM_FALSE, &WebPlatform::OnWheel);
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_FALSE, &WebPlatform::OnKey);
    emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_FALSE, &WebPlatform::OnKey);
    emscripten_set_visibilitychange_callback(this, EM_FALSE, &WebPlatform::OnVisibility);
    emscripten_set_blur_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_FALSE, &WebPlatform::OnFocus);
    emscripten_set_focus_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_FALSE, &WebPlatform::OnFocus);
    emscripten_set_webglcontextlost_callback(kCanvas, this, EM_FALSE, &WebPlatform::OnContextLost);
    EmscriptenVisibilityChangeEvent visibility;
    if (emscripten_get_visibility_status(&visibility) == EMSCRIPTEN_RESULT_SUCCESS) hidden_ = visibility.hidden;
    return Status::Ok;
}

void WebPlatform::FitCanvas() {
    double cssWidth = 0, cssHeight = 0;
    emscripten_get_element_css_size(kCanvas, &cssWidth, &cssHeight);
    const double ratio = emscripten_get_device_pixel_ratio();
    const int w = (int)std::lround(cssWidth * ratio), h = (int)std::lround(cssHeight * ratio);
    if (w != width_ || h != height_) {
        emscripten_set_canvas_element_size(kCanvas, w, h);
        width_ = w;
        height_ = h;
    }
    scaleX_ = cssWidth > 0 ? w / cssWidth : 1;
    scaleY_ = cssHeight > 0 ? h / cssHeight : 1;
}

void WebPlatform::Poll(PolledInput& input) {
    // A resize or a turn of the device shows here, before the frame reads the size.
    FitCanvas();
    FrameInput& f = input.frame;
    f.pointers.insert(f.pointers.end(), pending_.pointers.begin(), pending_.pointers.end());
    f.keys.insert(f.keys.end(), pending_.keys.begin(), pending_.keys.end());
    f.wheels.insert(f.wheels.end(), pending_.wheels.begin(), pending_.wheels.end());
    f.releaseAll = f.releaseAll || pending_.releaseAll;
    pending_.Clear();
}

void WebPlatform::LetGo() {
    // What came before belongs to the page that went away: the run loop drops it too.
    pending_.pointers.clear();
    pending_.releaseAll = true;
    fingers_.clear();
    mouseDown_ = false;
    ctrl_ = false;
}

void WebPlatform::SetAway(bool hidden, bool blurred) {
    const bool wasAway = hidden_ || blurred_;
    hidden_ = hidden;
    blurred_ = blurred;
    const bool away = hidden_ || blurred_;
    if (away && !wasAway) LetGo();
    if (away != wasAway && audioOpen_) tonvale_audio_suspend(away);
}

int WebPlatform::FingerId(long identifier, bool down) {
    for (const Finger& f : fingers_)
        if (f.identifier == identifier) return f.id;
    if (!down) return 0;
    int id = 1;
    for (bool taken = true; taken; ++id) {
        taken = false;
        for (const Finger& f : fingers_) taken = taken || f.id == id;
        if (!taken) break;
    }
    fingers_.push_back({identifier, id});
    return id;
}

void WebPlatform::ForgetFinger(long identifier) {
    for (size_t i = 0; i < fingers_.size(); ++i)
        if (fingers_[i].identifier == identifier) {
            fingers_.erase(fingers_.begin() + (long)i);
            return;
        }
}

EM_BOOL WebPlatform::OnTouch(int type, const EmscriptenTouchEvent* e, void* user) {
    auto* self = static_cast<WebPlatform*>(user);
    for (int i = 0; i < e->numTouches; ++i) {
        const EmscriptenTouchPoint& t = e->touches[i];
        if (!t.isChanged) continue;
        const float x = (float)(t.clientX * self->scaleX_), y = (float)(t.clientY * self->scaleY_);
        if (type == EMSCRIPTEN_EVENT_TOUCHSTART) {
            self->pending_.pointers.push_back({PointerEvent::Down, x, y, self->FingerId(t.identifier, true)});
        } else if (type == EMSCRIPTEN_EVENT_TOUCHMOVE) {
            if (int id = self->FingerId(t.identifier, false)) self->pending_.pointers.push_back({PointerEvent::Move, x, y, id});
        } else if (int id = self->FingerId(t.identifier, false)) {
            // Lifted or cancelled (the system took the touch): either way the finger is up.
            self->pending_.pointers.push_back({PointerEvent::Up, x, y, id});
            self->ForgetFinger(t.identifier);
        }
    }
    if (type != EMSCRIPTEN_EVENT_TOUCHMOVE) self->InputCame();
    // Handled: no scrolling, zooming, long-press menu or mouse events made from touches.
    return EM_TRUE;
}

EM_BOOL WebPlatform::OnMouse(int type, const EmscriptenMouseEvent* e, void* user) {
    auto* self = static_cast<WebPlatform*>(user);
    const float x = (float)(e->clientX * self->scaleX_), y = (float)(e->clientY * self->scaleY_);
    switch (type) {
        case EMSCRIPTEN_EVENT_MOUSEDOWN:
            if (e->button != 0) return EM_FALSE;
            self->mouseDown_ = true;
            self->pending_.pointers.push_back({PointerEvent::Down, x, y, 0});
            self->InputCame();
            return EM_TRUE;
        case EMSCRIPTEN_EVENT_MOUSEUP:
            // Only a button that went down on the canvas: a click on the page's own
            // overlay must not reach the panel's tap areas.
            if (e->button != 0 || !self->mouseDown_) return EM_FALSE;
            self->mouseDown_ = false;
            self->pending_.pointers.push_back({PointerEvent::Up, x, y, 0});
            self->InputCame();
            return EM_TRUE;
        default:
            self->pending_.pointers.push_back({PointerEvent::Move, x, y, 0});
            return EM_FALSE;
    }
}

EM_BOOL WebPlatform::OnWheel(int, const EmscriptenWheelEvent* e, void* user) {
    auto* self = static_cast<WebPlatform*>(user);
    // Steps as a desktop wheel counts them: about 100 pixels or 3 lines a notch. The
    // browser's y grows towards the user; ours away from the user.
    const double perStep = e->deltaMode == DOM_DELTA_PIXEL ? 100.0 : e->deltaMode == DOM_DELTA_LINE ? 3.0 : 1.0;
    self->pending_.wheels.push_back(
        {(float)(e->deltaX / perStep), (float)(-e->deltaY / perStep), e->mouse.ctrlKey != 0});
    // Handled, so a pinch on a touchpad (a wheel with Ctrl) does not zoom the page.
    return EM_TRUE;
}

EM_BOOL WebPlatform::OnKey(int type, const EmscriptenKeyboardEvent* e, void* user) {
    auto* self = static_cast<WebPlatform*>(user);
    const bool down = type == EMSCRIPTEN_EVENT_KEYDOWN;
    const std::string code = e->code;
    if (code == "ControlLeft" || code == "ControlRight") self->ctrl_ = down;
    const int key = KeyOf(e->code);
    if (!key) return EM_FALSE;
    self->pending_.keys.push_back({down, key, e->repeat != 0});
    self->InputCame();
    // The browser's own shortcuts (Ctrl+R, Cmd+L, ...) stay the browser's; Tab and Space
    // would move the focus or scroll.
    return !(e->ctrlKey || e->metaKey || e->altKey);
}

EM_BOOL WebPlatform::OnVisibility(int, const EmscriptenVisibilityChangeEvent* e, void* user) {
    auto* self = static_cast<WebPlatform*>(user);
    self->SetAway(e->hidden != 0, self->blurred_);
    return EM_FALSE;
}

EM_BOOL WebPlatform::OnFocus(int type, const EmscriptenFocusEvent*, void* user) {
    auto* self = static_cast<WebPlatform*>(user);
    self->SetAway(self->hidden_, type == EMSCRIPTEN_EVENT_BLUR);
    return EM_FALSE;
}

EM_BOOL WebPlatform::OnContextLost(int, const void*, void* user) {
    auto* self = static_cast<WebPlatform*>(user);
    self->SetAway(true, self->blurred_);
    tonvale_page_context_lost();
    return EM_FALSE;
}

bool WebPlatform::OpenAudio(Mixer& mixer, std::string* error) {
    if (!audio_.Open(mixer, error)) return false;
    audioOpen_ = true;
    if (hidden_ || blurred_) tonvale_audio_suspend(1);
    return true;
}

WebPlatform* g_platform = nullptr;  // the one whose frames run (the page's)

void WebPlatform::RunFrames(std::function<bool()> frame) {
    frame_ = std::move(frame);
    g_platform = this;
    emscripten_request_animation_frame_loop(&WebPlatform::OnAnimationFrame, this);
    tonvale_page_started();
}

bool WebPlatform::RunDue() {
    armed_ = false;
    const double begin = emscripten_get_now();
    ended_ = !frame_();
    tonvale_page_frame(++frames_, emscripten_get_now() - begin);
    return !ended_;
}

void WebPlatform::InputCame() {
    if (!armed_ || soon_) return;
    soon_ = true;
    tonvale_frame_after_input();
}

void RunFrameAfterInput() {
    WebPlatform* self = g_platform;
    if (!self) return;
    self->soon_ = false;
    if (self->armed_ && !self->ended_) self->RunDue();
}

EM_BOOL WebPlatform::OnAnimationFrame(double time, void* user) {
    auto* self = static_cast<WebPlatform*>(user);
    // Every display refresh calls here, and a frame is due once a 60th of a second. The
    // engine counts its fades and its key travel in frames, so a 120 Hz display skips
    // every other refresh. A quarter of a frame's slack keeps a 60 Hz display's jitter
    // from skipping a real one; a frame that ran late restarts the beat.
    //
    // A frame that is due runs at the first press, release or key that reaches the page
    // before the next refresh, else at that refresh. The browser hands a touch to the page
    // just after a refresh's animation frames: run at refreshes only, the engine would see
    // every touch one refresh late (15 ms) and sound it that much later. Either way one
    // frame runs between two refreshes, and what it draws shows at the next one.
    if (self->ended_ || (self->armed_ && !self->RunDue())) return EM_FALSE;
    if (self->due_ >= 0 && time < self->due_ - kFrameMs / 4) return EM_TRUE;
    self->due_ = self->due_ < 0 || time > self->due_ + kFrameMs ? time + kFrameMs : self->due_ + kFrameMs;
    self->armed_ = true;
    return EM_TRUE;
}

}  // namespace

std::unique_ptr<Platform> CreatePlatform() { return std::make_unique<WebPlatform>(); }

}  // namespace engine

extern "C" EMSCRIPTEN_KEEPALIVE void tonvale_input_frame() { engine::RunFrameAfterInput(); }
