// The browser backend (emscripten): the page's canvas with a WebGL 2 context for the GLES 3
// renderer, drawn at the device's pixel ratio; touch (every finger with its own id), the
// mouse, keys and the wheel from the html5 event API; hiding the page and focus loss let
// every finger go and suspend the audio; the frames on requestAnimationFrame,
// paced to 60 a second on faster displays; the audio through Web Audio, pulling the mixer.
//
// Audio: a ScriptProcessorNode whose callback mixes straight into its output buffer. This
// build has no threads (no SharedArrayBuffer, which needs cross-origin isolation that a
// phone reaching a plain server does not have), so the mixer runs on the main thread
// whichever node plays it. An AudioWorklet would then need the samples posted to it ahead
// of time, a queue as deep as the longest frame; the script processor pulls exactly when
// the audio needs them, as SDL's callback does on the desktop, and plays in every browser.
// The JavaScript of all this is in tonvale_library.js.
#include <emscripten.h>
#include <emscripten/html5.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/audio/mixer.h"
#include "engine/platform/platform.h"
#include "engine/platform/web/browser_decoder.h"
#include "engine/platform/web/library.h"

namespace engine {

namespace {

constexpr const char* kCanvas = "#canvas";
// The smallest period of the script processor, in frames at 48 kHz: 5.3 ms. The page
// takes the device's own period where that is longer.
constexpr int kAudioFrames = 256;
constexpr double kFrameMs = 1000.0 / 60.0;

Mixer* g_mixer = nullptr;

}  // namespace

}  // namespace engine

// Called by the script processor for every period: `frames` interleaved stereo frames.
extern "C" EMSCRIPTEN_KEEPALIVE void tonvale_audio_pull(float* out, int frames) {
    if (engine::g_mixer) engine::g_mixer->Mix(out, frames);
}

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
    // A suspended context is still ours; only a closed one is lost.
    bool AudioRunning() const override { return audioOpen_ && tonvale_audio_state() != 0; }
    double Now() const override { return emscripten_get_now() / 1000.0; }
    void SleepUntil(double) override {}
    void RunFrames(std::function<bool()> frame) override;
    bool LoopReturns() const override { return false; }
    OffloadDecoder* OffloadDecode() override { return &BrowserDecoder(); }

private:
    static EM_BOOL OnAnimationFrame(double time, void* self);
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
    long originX_ = 0, originY_ = 0;  // the canvas's corner on the page, in CSS pixels
    bool hidden_ = false, blurred_ = false;
    bool audioOpen_ = false;
    int audioFrames_ = 0;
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
        // From the canvas's corner: the canvas lies inside the screen's safe area, which
        // may start right of or below the page's.
        const float x = (float)(t.targetX * self->scaleX_), y = (float)(t.targetY * self->scaleY_);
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
    // Handled: no scrolling, zooming, long-press menu or mouse events made from touches.
    return EM_TRUE;
}

EM_BOOL WebPlatform::OnMouse(int type, const EmscriptenMouseEvent* e, void* user) {
    auto* self = static_cast<WebPlatform*>(user);
    // From the canvas's corner, which a press on the canvas tells; the moves and releases
    // that the document hears come from the page's corner.
    if (type == EMSCRIPTEN_EVENT_MOUSEDOWN) {
        self->originX_ = e->clientX - e->targetX;
        self->originY_ = e->clientY - e->targetY;
    }
    const float x = (float)((e->clientX - self->originX_) * self->scaleX_);
    const float y = (float)((e->clientY - self->originY_) * self->scaleY_);
    switch (type) {
        case EMSCRIPTEN_EVENT_MOUSEDOWN:
            if (e->button != 0) return EM_FALSE;
            self->mouseDown_ = true;
            self->pending_.pointers.push_back({PointerEvent::Down, x, y, 0});
            return EM_TRUE;
        case EMSCRIPTEN_EVENT_MOUSEUP:
            // Only a button that went down on the canvas: a click on the page's own
            // overlay must not reach the panel's tap areas.
            if (e->button != 0 || !self->mouseDown_) return EM_FALSE;
            self->mouseDown_ = false;
            self->pending_.pointers.push_back({PointerEvent::Up, x, y, 0});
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
    g_mixer = &mixer;
    audioFrames_ = tonvale_audio_open(kAudioFrames);
    if (!audioFrames_) {
        g_mixer = nullptr;
        if (error) *error = "this browser has no Web Audio";
        return false;
    }
    audioOpen_ = true;
    if (hidden_ || blurred_) tonvale_audio_suspend(1);
    return true;
}

void WebPlatform::RunFrames(std::function<bool()> frame) {
    frame_ = std::move(frame);
    emscripten_request_animation_frame_loop(&WebPlatform::OnAnimationFrame, this);
    tonvale_page_started();
}

EM_BOOL WebPlatform::OnAnimationFrame(double time, void* user) {
    auto* self = static_cast<WebPlatform*>(user);
    // Every display refresh calls here; a frame runs once a 60th of a second. The engine
    // counts its fades and its key travel in frames, so a 120 Hz display skips every
    // other refresh. A quarter of a frame's slack keeps a 60 Hz display's jitter from
    // skipping a real one; a frame that ran late restarts the beat.
    if (self->due_ >= 0 && time < self->due_ - kFrameMs / 4) return EM_TRUE;
    self->due_ = self->due_ < 0 || time > self->due_ + kFrameMs ? time + kFrameMs : self->due_ + kFrameMs;
    const double begin = emscripten_get_now();
    const bool more = self->frame_();
    tonvale_page_frame(++self->frames_, emscripten_get_now() - begin);
    return more ? EM_TRUE : EM_FALSE;
}

}  // namespace

std::unique_ptr<Platform> CreatePlatform() { return std::make_unique<WebPlatform>(); }

}  // namespace engine
