// What the run loop needs from a target, and nothing more: a drawing surface with a GLES 3
// context (WebGL 2 on the web), the input of a frame, presenting, an audio output that
// pulls the mixer, a clock, and whether the surface is shown. Each backend is one folder
// beside this file (sdl/ for the desktop and headless runs, web/ for the browser) and
// defines CreatePlatform; the build links exactly one of them. No backend type or header
// reaches past this interface.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "engine/input.h"

namespace engine {

class Mixer;
class MixerFront;

struct SurfaceRequest {
    bool headless = false;      // an offscreen surface of exactly width x height
    int width = 0, height = 0;  // 0: the display's usable size (a window) or the page's
};

// Everything the backend collected since the last poll.
struct PolledInput {
    FrameInput frame;  // pointers in surface pixels (origin top-left), keys, wheel, release-all
    bool quit = false;
    int quitSignal = 0;  // the signal that asked to quit (SIGINT, SIGTERM), 0 for none
};

class Platform {
public:
    enum class Status { Ok, NoDisplay, Failed };

    virtual ~Platform() = default;

    // Opens the surface and makes its GL context current. NoDisplay: there is nothing to
    // open a window on (the caller may fall back to a headless run).
    virtual Status Open(const SurfaceRequest& request, std::string* error) = 0;
    // True for GLES 3 / WebGL 2 (the shaders' "#version 300 es"), false for desktop GL 3.3.
    virtual bool IsGles() const = 0;
    // The drawable size in pixels: what the renderer draws into and what pointer
    // positions are given in.
    virtual void SurfaceSize(int& width, int& height) const = 0;

    // Takes every pending event into `input` (appending).
    virtual void Poll(PolledInput& input) = 0;
    // While the surface is hidden or has no area no frame runs.
    virtual bool Hidden() const = 0;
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
    // False once an opened device is lost; the run loop then pulls the mixer itself.
    virtual bool AudioRunning() const = 0;
    // An output that runs a mixer of its own elsewhere (the browser's audio thread)
    // gives, once opened, the front that the audio players talk to instead of `mixer`;
    // the others give null.
    virtual MixerFront* RemoteFront() { return nullptr; }

    // Seconds since an arbitrary start.
    virtual double Now() const = 0;
    virtual void SleepUntil(double seconds) = 0;

    // Calls `frame` once per display frame until it returns false. A desktop backend
    // loops here and returns at the end; a browser backend schedules the frames and
    // returns at once, so what `frame` uses must outlive this call (see LoopReturns).
    virtual void RunFrames(std::function<bool()> frame);
    virtual bool LoopReturns() const { return true; }
};

// The backend that this build links.
std::unique_ptr<Platform> CreatePlatform();

}  // namespace engine
