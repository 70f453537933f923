// What the run loop needs from a target, and nothing more: a drawing surface with a GLES 3
// context (WebGL 2 on the web), the facts of a frame's input, presenting, an audio output
// that pulls the mixer, a clock, and the few ways in which targets differ (PlatformTraits).
// Each backend is one folder beside this file: sdl/ (a desktop window), headless/ (an
// offscreen surface) and web/ (the browser's canvas); the native build links sdl/ and
// headless/ (and native/, what those two share), the web build web/. No backend type or
// header reaches past this interface.
//
// Backends report, the core decides: a backend says what happened (a finger by the
// platform's own id went down, a key by its place on the keyboard, the focus went, the
// surface was hidden); what that means for the frame (everything let go, the engine's
// finger ids, Ctrl with the wheel, no frame while hidden) is decided once, in
// engine/input_policy.h and the frame loop.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/input.h"

namespace engine {

class Mixer;
class MixerFront;
struct Texture;
struct AudioClip;

// Decoders outside the program's own thread, for a target where the resource store has no
// threads to decode on and a long decode would hold up the frames and the audio (the
// browser: its own decoders work off the page's thread). Each takes a whole file (a PNG
// picture, an Ogg or WAV clip) or returns false to have it decoded by the caller, and
// answers once, later, on the program's thread: with the item as DecodeImage or
// DecodeAudio would give it, or null when it could not decode it after all.
class OffloadDecoder {
public:
    virtual ~OffloadDecoder() = default;
    virtual bool Picture(const std::string& file, std::function<void(std::shared_ptr<Texture>)> done) = 0;
    virtual bool Clip(const std::string& file, std::function<void(std::shared_ptr<AudioClip>)> done) = 0;
};

struct SurfaceRequest {
    int width = 0, height = 0;  // 0: the backend's own size (the display's usable area, the page's)
    bool fullscreen = false;    // open full screen (see Platform::SetFullscreen); the size is then the window's after
};

// One fact of a backend's input, in the order it happened.
struct PlatformEvent {
    enum Kind : uint8_t {
        Pointer,    // the mouse's left button or a finger: `pointer`, `finger`, `fingerId`, x, y
        Key,        // a key by its place on the keyboard: `usage`, `down`, `repeat`
        Wheel,      // wheel steps x (to the right) and y (away from the user); `ctrl`
        FocusLost,  // the surface lost the keyboard focus
        Hidden,     // the surface was hidden or minimised (no frame can show)
        Shown,      // the surface shows again
    };
    Kind kind = Pointer;
    PointerEvent::Kind pointer = PointerEvent::Move;
    bool finger = false;    // a finger, by the platform's id; else the mouse
    uint64_t fingerId = 0;  // whatever the platform numbers its touches by
    float x = 0, y = 0;     // a pointer's place in surface pixels (origin top-left); wheel steps
    int usage = 0;          // a key's USB HID usage (engine/keys.h), whatever the layout
    bool down = false;      // a key went down (else up)
    bool repeat = false;    // the system's auto-repeat of a held key
    bool ctrl = false;      // a wheel turn that the platform itself saw with Ctrl held

    static PlatformEvent Mouse(PointerEvent::Kind k, float x, float y) { return {Pointer, k, false, 0, x, y}; }
    static PlatformEvent Finger(PointerEvent::Kind k, uint64_t id, float x, float y) {
        return {Pointer, k, true, id, x, y};
    }
    static PlatformEvent KeyAt(int usage, bool down, bool repeat = false) {
        PlatformEvent e{Key};
        e.usage = usage, e.down = down, e.repeat = repeat;
        return e;
    }
    static PlatformEvent Turn(float dx, float dy, bool ctrl = false) {
        PlatformEvent e{Wheel};
        e.x = dx, e.y = dy, e.ctrl = ctrl;
        return e;
    }
    static PlatformEvent Of(Kind k) { return PlatformEvent{k}; }
};

// Everything the backend collected since the last poll.
struct PolledInput {
    std::vector<PlatformEvent> events;
    bool quit = false;
    int quitSignal = 0;  // the signal that asked to quit (SIGINT, SIGTERM, SIGHUP, SIGQUIT); 0: none

    void Clear() {
        events.clear();
        quit = false;
        quitSignal = 0;
    }
};

// How a backend differs from the others, for the frame loop.
struct PlatformTraits {
    // Every frame takes exactly a 60th of a second, whatever the wall clock.
    bool fixedClock = false;
    // The screen is an offscreen target of the loop's own, finished every frame: no
    // present waits for the GPU.
    bool offscreen = false;
    // No device: the frame loop pulls each frame's audio itself (and may write it to a WAV).
    bool loopPullsAudio = false;
    // Escape may end the program (not in a browser page, which is left instead).
    bool escapeQuits = true;
};

class Platform {
public:
    enum class Status { Ok, NoDisplay, Failed };

    virtual ~Platform() = default;

    // What the frame loop must know of this backend; the same from construction on.
    virtual PlatformTraits Traits() const = 0;

    // Opens the surface and makes its GL context current. NoDisplay: there is nothing to
    // open a window on (the caller may fall back to a headless run).
    virtual Status Open(const SurfaceRequest& request, std::string* error) = 0;
    // True for GLES 3 / WebGL 2 (the shaders' "#version 300 es"), false for desktop GL 3.3.
    virtual bool IsGles() const = 0;
    // The drawable size in pixels: what the renderer draws into and what pointer
    // positions are given in. No frame runs while it has no area.
    virtual void SurfaceSize(int& width, int& height) const = 0;

    // Full screen: the surface covers its display at the display's own size (no change of
    // video mode), or goes back to a window; the new size comes as any resize does, in
    // SurfaceSize. Fullscreen() says what is. A backend that cannot does nothing: an
    // offscreen surface has no display, and a page's full screen is the browser's to give
    // and take.
    virtual void SetFullscreen(bool on) = 0;
    virtual bool Fullscreen() const = 0;

    // Takes every pending fact into `input` (appending).
    virtual void Poll(PolledInput& input) = 0;
    // Waits up to `milliseconds` for an event (used while hidden).
    virtual void WaitForEvent(int milliseconds) = 0;

    // Shows the frame just drawn.
    virtual void Present() = 0;
    // True when presenting waits for the display at 60 frames per second (vsync); else the
    // run loop paces the frames itself.
    virtual bool PresentPaces60() const = 0;

    // Opens the audio output: 48 kHz stereo float, as small a period as the device grants,
    // whose callback pulls `mixer.Mix`. False (with `error`) when there is no device.
    virtual bool OpenAudio(Mixer& mixer, std::string* error) = 0;
    // False once an opened device is lost.
    virtual bool AudioRunning() const = 0;
    // Closes the device: once this returns, nothing of the device calls the mixer again,
    // so that the frame loop can pull it as its one consumer.
    virtual void CloseAudio() = 0;
    // An output that runs a mixer of its own elsewhere (the browser's audio thread)
    // gives the front that the audio players talk to instead of `mixer`; the others give
    // null. It may give it before OpenAudio, once that mixer is there (the browser's
    // worklet is made as the page loads), so that clips go to it as they are decoded.
    virtual MixerFront* RemoteFront() { return nullptr; }
    // The frame's update is over and its drawing comes next: what the update told the
    // remote front (a key's start) may go to its mixer now, not once the frame is drawn.
    virtual void FrameUpdated() {}

    // Seconds since an arbitrary start, on the backend's clock.
    virtual double Now() const = 0;
    virtual void SleepUntil(double seconds) = 0;

    // Calls `frame` once per display frame until it returns false. A desktop backend
    // loops here and returns at the end; a browser backend schedules the frames and
    // returns at once, so what `frame` uses must outlive this call (see LoopReturns).
    virtual void RunFrames(std::function<bool()> frame);
    virtual bool LoopReturns() const { return true; }

    // Where this target decodes besides the resource store; null where the store decodes
    // on its own threads (the desktop). It lives as long as the platform.
    virtual OffloadDecoder* OffloadDecode() { return nullptr; }
};

// The window backend this build links: sdl/ on the desktop, web/ in the browser.
std::unique_ptr<Platform> CreateWindowPlatform();
// The headless backend (headless/), linked by the native build only.
std::unique_ptr<Platform> CreateHeadlessPlatform();

}  // namespace engine
