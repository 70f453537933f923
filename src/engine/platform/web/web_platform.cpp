// The browser backend (emscripten): the page's canvas with a WebGL 2 context for the GLES 3
// renderer, drawn at the device's pixel ratio; touch (every finger by the browser's id),
// the mouse, keys by their place and the wheel from the html5 event API, reported to the
// core as they come, with hiding the page and focus loss (which also suspend the audio);
// the frames on requestAnimationFrame, paced to 60 a second on faster displays and run
// early by a press (OnAnimationFrame); the audio through Web Audio (web_audio.h): the
// mixer on the browser's audio thread in an audio worklet, or where the browser has none,
// a script processor pulling the local mixer. The JavaScript of all this is in
// tonvale_library.js.
#include <emscripten.h>
#include <emscripten/html5.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/frame_pacer.h"
#include "engine/keys.h"
#include "engine/platform/platform.h"
#include "engine/platform/web/browser_decoder.h"
#include "engine/platform/web/library.h"
#include "engine/platform/web/web_audio.h"
#include "engine/surface_points.h"

namespace engine {

namespace {

constexpr const char* kCanvas = "#canvas";

class WebPlatform final : public Platform {
public:
    // The canvas's size is known from the start: what is decoded before the run opens is
    // for it.
    WebPlatform() { FitCanvas(); }
    ~WebPlatform() override {
        if (gl_) emscripten_webgl_destroy_context(gl_);
    }

    PlatformTraits Traits() const override {
        PlatformTraits t;
        t.escapeQuits = false;  // a page is left, not quit
        return t;
    }
    Status Open(const SurfaceRequest& request, std::string* error) override;
    bool IsGles() const override { return true; }
    void SurfaceSize(int& width, int& height) const override {
        width = width_;
        height = height_;
    }
    // The page's full screen is the browser's to give (its F11, or on a touch screen the
    // first tap's request) and to take back (Escape); the canvas follows as on any resize.
    void SetFullscreen(bool) override {}
    bool Fullscreen() const override { return false; }
    void Poll(PolledInput& input) override;
    // The browser calls the next frame; nothing to wait for here.
    void WaitForEvent(int) override {}
    // WebGL shows the frame when the animation-frame callback returns.
    void Present() override {}
    bool PresentPaces60() const override { return true; }
    bool OpenAudio(Mixer& mixer, std::string* error) override;
    // A suspended context is still ours; only a closed one (or a failed worklet) is lost.
    bool AudioRunning() const override { return audioOpen_ && audio_.Running(); }
    void CloseAudio() override {
        audio_.Close();
        audioOpen_ = false;
    }
    MixerFront* RemoteFront() override { return audio_.Link(); }
    void FrameUpdated() override { audio_.Flush(); }
    double Now() const override { return emscripten_get_now() / 1000.0; }
    void SleepUntil(double) override {}
    void RunFrames(std::function<bool()> frame) override;
    bool LoopReturns() const override { return false; }
    OffloadDecoder* OffloadDecode() override { return &BrowserDecoder(); }

private:
    static EM_BOOL OnAnimationFrame(double time, void* self);
    // Runs the frame that is due; false once the run is over.
    bool RunDue();
    // A press, a release or a key came: the frame that is due runs right after it.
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
    // The page's place on the drawing buffer, from CSS pixels.
    Vec2 ToSurface(double x, double y) const { return MouseToSurface((float)x, (float)y, cssW_, cssH_, width_, height_); }
    // The page went away or came back (hidden, or the focus elsewhere): the audio is
    // suspended while it is away.
    void SetAway(bool hidden, bool blurred);

    EMSCRIPTEN_WEBGL_CONTEXT_HANDLE gl_ = 0;
    int width_ = 0, height_ = 0;
    float cssW_ = 0, cssH_ = 0;
    long originX_ = 0, originY_ = 0;  // the canvas's corner on the page, in CSS pixels
    bool hidden_ = false, blurred_ = false;
    WebAudio audio_;
    bool audioOpen_ = false;
    bool mouseDown_ = false;  // the button went down on the canvas
    std::vector<PlatformEvent> pending_;
    std::function<bool()> frame_;
    FramePacer pacer_;
    bool armed_ = false;  // a frame is due before the next refresh and has not run
    bool soon_ = false;   // input asked for it to run
    bool ended_ = false;  // the run is over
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
    if (emscripten_get_visibility_status(&visibility) == EMSCRIPTEN_RESULT_SUCCESS && visibility.hidden) {
        hidden_ = true;
        pending_.push_back(PlatformEvent::Of(PlatformEvent::Hidden));
    }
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
    cssW_ = (float)cssWidth;
    cssH_ = (float)cssHeight;
}

void WebPlatform::Poll(PolledInput& input) {
    // A resize or a turn of the device shows here, before the frame reads the size.
    FitCanvas();
    input.events.insert(input.events.end(), pending_.begin(), pending_.end());
    pending_.clear();
}

void WebPlatform::SetAway(bool hidden, bool blurred) {
    const bool wasAway = hidden_ || blurred_;
    if (hidden && !hidden_) pending_.push_back(PlatformEvent::Of(PlatformEvent::Hidden));
    if (!hidden && hidden_) pending_.push_back(PlatformEvent::Of(PlatformEvent::Shown));
    if (blurred && !blurred_) pending_.push_back(PlatformEvent::Of(PlatformEvent::FocusLost));
    hidden_ = hidden;
    blurred_ = blurred;
    const bool away = hidden_ || blurred_;
    if (away != wasAway && audioOpen_) tonvale_audio_suspend(away);
}

EM_BOOL WebPlatform::OnTouch(int type, const EmscriptenTouchEvent* e, void* user) {
    auto* self = static_cast<WebPlatform*>(user);
    for (int i = 0; i < e->numTouches; ++i) {
        const EmscriptenTouchPoint& t = e->touches[i];
        if (!t.isChanged) continue;
        // From the canvas's corner: the canvas lies inside the screen's safe area, which
        // may start right of or below the page's.
        const Vec2 p = self->ToSurface(t.targetX, t.targetY);
        // Lifted or cancelled (the system took the touch): either way the finger is up.
        const PointerEvent::Kind kind = type == EMSCRIPTEN_EVENT_TOUCHSTART  ? PointerEvent::Down
                                        : type == EMSCRIPTEN_EVENT_TOUCHMOVE ? PointerEvent::Move
                                                                             : PointerEvent::Up;
        self->pending_.push_back(PlatformEvent::Finger(kind, (uint64_t)t.identifier, p.x, p.y));
    }
    if (type != EMSCRIPTEN_EVENT_TOUCHMOVE) self->InputCame();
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
    const Vec2 p = self->ToSurface(e->clientX - self->originX_, e->clientY - self->originY_);
    switch (type) {
        case EMSCRIPTEN_EVENT_MOUSEDOWN:
            if (e->button != 0) return EM_FALSE;
            self->mouseDown_ = true;
            self->pending_.push_back(PlatformEvent::Mouse(PointerEvent::Down, p.x, p.y));
            self->InputCame();
            return EM_TRUE;
        case EMSCRIPTEN_EVENT_MOUSEUP:
            // Only a button that went down on the canvas: a click on the page's own
            // overlay must not reach the panel's tap areas.
            if (e->button != 0 || !self->mouseDown_) return EM_FALSE;
            self->mouseDown_ = false;
            self->pending_.push_back(PlatformEvent::Mouse(PointerEvent::Up, p.x, p.y));
            self->InputCame();
            return EM_TRUE;
        default:
            self->pending_.push_back(PlatformEvent::Mouse(PointerEvent::Move, p.x, p.y));
            return EM_FALSE;
    }
}

EM_BOOL WebPlatform::OnWheel(int, const EmscriptenWheelEvent* e, void* user) {
    auto* self = static_cast<WebPlatform*>(user);
    // Steps as a desktop wheel counts them: about 100 pixels or 3 lines a notch. The
    // browser's y grows towards the user; ours away from the user.
    const double perStep = e->deltaMode == DOM_DELTA_PIXEL ? 100.0 : e->deltaMode == DOM_DELTA_LINE ? 3.0 : 1.0;
    // A touchpad's pinch comes as a wheel with Ctrl and no Ctrl key: the page says so.
    self->pending_.push_back(
        PlatformEvent::Turn((float)(e->deltaX / perStep), (float)(-e->deltaY / perStep), e->mouse.ctrlKey != 0));
    // Handled, so a pinch on a touchpad (a wheel with Ctrl) does not zoom the page.
    return EM_TRUE;
}

EM_BOOL WebPlatform::OnKey(int type, const EmscriptenKeyboardEvent* e, void* user) {
    auto* self = static_cast<WebPlatform*>(user);
    const int usage = UsageOfCode(e->code);
    if (!usage) return EM_FALSE;
    self->pending_.push_back(PlatformEvent::KeyAt(usage, type == EMSCRIPTEN_EVENT_KEYDOWN, e->repeat != 0));
    if (!e->repeat) self->InputCame();
    // The browser's own shortcuts (Ctrl+R, Cmd+L, ...) stay the browser's, and so does
    // F11, its full screen; Tab and Space would move the focus or scroll.
    return !(e->ctrlKey || e->metaKey || e->altKey) && KeyOfUsage(usage) != KeyEvent::F11;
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
    // Every display refresh calls here, and a frame is due once a 60th of a second (a
    // 120 Hz display skips every other refresh).
    //
    // A frame that is due runs at the first press, release or key that reaches the page
    // before the next refresh, else at that refresh. The browser hands a touch to the page
    // just after a refresh's animation frames: run at refreshes only, the engine would see
    // every touch one refresh late (16.7 ms) and sound it that much later. Either way one
    // frame runs between two refreshes, and what it draws shows at the next one.
    if (self->ended_ || (self->armed_ && !self->RunDue())) return EM_FALSE;
    if (!self->pacer_.Due(time / 1000)) return EM_TRUE;
    self->pacer_.Begin(time / 1000);
    self->armed_ = true;
    return EM_TRUE;
}

}  // namespace

std::unique_ptr<Platform> CreateWindowPlatform() { return std::make_unique<WebPlatform>(); }

}  // namespace engine

// Called back by the microtask that tonvale_frame_after_input queued.
extern "C" EMSCRIPTEN_KEEPALIVE void tonvale_input_frame() { engine::RunFrameAfterInput(); }
