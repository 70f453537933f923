// A window for the run loop's tests: the real offscreen GL surface underneath, with
// the window's input, visibility and audio device played from a script, and presents
// that wait for a 60 Hz display, so the loop runs window frames at a fixed 1/60 s.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "engine/platform/platform.h"

namespace testing_support {

class ScriptedWindow : public engine::Platform {
public:
    // What the window brings at the poll of one frame.
    struct Poll {
        engine::FrameInput input;
        bool hidden = false;  // hidden from this poll until a poll that shows it
        bool shown = false;
    };
    std::map<int, Poll> polls;  // by poll number, counted from 0
    bool audioOpens = false;    // false: as if no sound device could be opened
    int pollCount = 0;
    int presents = 0;

    Status Open(const engine::SurfaceRequest& r, std::string* error) override {
        return surface_->Open({true, r.width, r.height}, error);
    }
    bool IsGles() const override { return surface_->IsGles(); }
    void SurfaceSize(int& w, int& h) const override { surface_->SurfaceSize(w, h); }
    void Poll(engine::PolledInput& in) override {
        auto it = polls.find(pollCount++);
        if (it == polls.end()) return;
        const engine::FrameInput& f = it->second.input;
        in.frame.pointers.insert(in.frame.pointers.end(), f.pointers.begin(), f.pointers.end());
        in.frame.keys.insert(in.frame.keys.end(), f.keys.begin(), f.keys.end());
        in.frame.releaseAll |= f.releaseAll;
        if (it->second.hidden) hidden_ = true;
        if (it->second.shown) hidden_ = false;
    }
    bool Hidden() const override { return hidden_; }
    void WaitForEvent(int) override {}
    void Present() override { ++presents; }
    bool PresentPaces60() const override { return true; }
    bool OpenAudio(engine::Mixer&, std::string* error) override {
        if (!audioOpens && error) *error = "no such audio driver";
        return audioOpens;
    }
    bool AudioRunning() const override { return audioOpens; }
    double Now() const override { return surface_->Now(); }
    void SleepUntil(double) override {}

private:
    std::unique_ptr<engine::Platform> surface_ = engine::CreatePlatform();
    bool hidden_ = false;
};

}  // namespace testing_support
