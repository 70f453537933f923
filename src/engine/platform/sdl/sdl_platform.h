// The SDL2 backend: a window (or SDL's offscreen driver when headless) with a GLES 3
// context, desktop GL 3.3 core where ES is missing; mouse and touch turned into the
// engine's pointer events; resize, focus loss, minimizing and quit; vsync set up for 60
// frames per second; the audio device pulling from the mixer. No SDL type leaks out.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/input.h"

namespace engine {

class Mixer;

class SdlPlatform {
public:
    enum class Status { Ok, NoDisplay, Failed };

    SdlPlatform();
    ~SdlPlatform();
    SdlPlatform(const SdlPlatform&) = delete;
    SdlPlatform& operator=(const SdlPlatform&) = delete;

    // Opens the window and its GL context. width/height 0: the desktop's size (headless
    // needs a size). NoDisplay: there is no display to open a window on.
    Status Open(bool headless, int width, int height, std::string* error);
    bool IsGles() const { return gles_; }
    bool Headless() const { return headless_; }
    const std::string& GlVersion() const { return glVersion_; }

    // The drawable size in pixels (what the renderer draws into).
    void DrawableSize(int& width, int& height) const;

    struct Polled {
        bool quit = false;
        bool focusLost = false;
    };
    // Takes every pending event; pointer events go to `events` in window pixels.
    void Poll(std::vector<PointerEvent>& events, Polled& polled);
    // While the window has no area no frame runs; this waits a little for an event.
    bool Minimized() const;
    void WaitForEvent(int milliseconds);

    // True when the swap interval gives 60 frames per second on this display.
    bool VsyncPaces60() const { return vsync60_; }
    void Present();

    // The audio device: 48 kHz stereo float, 256-frame buffers where the device grants
    // them; its callback calls mixer.Mix.
    bool OpenAudio(Mixer& mixer, std::string* error);
    int AudioBufferFrames() const { return audioFrames_; }

    // Seconds since an arbitrary start, and a sleep up to a point in that time.
    static double Now();
    static void SleepUntil(double t);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    bool headless_ = false;
    bool gles_ = true;
    bool vsync60_ = false;
    int audioFrames_ = 0;
    std::string glVersion_;
};

}  // namespace engine
