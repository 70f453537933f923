// A window for the run loop's tests: the headless backend's offscreen surface underneath
// (so the loop draws into an offscreen target and finishes each frame, as a present would
// wait for it), with the window's facts (pointers, keys, focus, hiding) played from a
// script, and presents that wait for a 60 Hz display, so the loop runs window frames at a
// fixed 1/60 s. If asked, it has a sound device: a thread of its own that pulls one frame
// of audio at every poll, in step with the frames, until it is lost. A lost device goes
// on pulling at every poll, as SDL's thread does, until it is closed. It can go full
// screen, as a desktop window does: its surface then has the display's size.
#pragma once

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/audio/mixer.h"
#include "engine/platform/platform.h"

namespace testing_support {

class ScriptedWindow : public engine::Platform {
public:
    std::map<int, std::vector<engine::PlatformEvent>> polls;  // what each poll brings, by number from 0
    bool audioOpens = false;  // false: as if no sound device could be opened
    int loseAudioAt = -1;     // the poll at which the device is lost; -1: never
    bool escapeQuits = true;  // the backend's trait
    bool canFullscreen = true;
    int displayWidth = 200, displayHeight = 120;  // the surface's size while full screen
    std::vector<bool> fullscreenAsked;            // every SetFullscreen, in order
    int pollCount = 0;
    int presents = 0;
    int frameUpdates = 0;  // FrameUpdated calls
    std::vector<std::pair<int, int>> presented;  // at every present: the poll count and frameUpdates
    // Called where the loop says a frame's update is over (before it draws).
    std::function<void()> onFrameUpdated;
    int audioClosedAt = -1;  // the poll count when the loop closed the device

    ~ScriptedWindow() override { StopDevice(); }

    // Mixer pulls of the device after it was lost.
    int PullsAfterLoss() {
        std::lock_guard<std::mutex> lock(mutex_);
        return pullsAfterLoss_;
    }

    engine::PlatformTraits Traits() const override {
        engine::PlatformTraits t;
        t.offscreen = true;
        t.escapeQuits = escapeQuits;
        return t;
    }
    Status Open(const engine::SurfaceRequest& r, std::string* error) override {
        fullscreen_ = canFullscreen && r.fullscreen;
        return surface_->Open(r, error);
    }
    bool IsGles() const override { return surface_->IsGles(); }
    // The loop draws into an offscreen target of the surface's size, whatever the size of
    // the headless surface underneath.
    void SurfaceSize(int& w, int& h) const override {
        surface_->SurfaceSize(w, h);
        if (fullscreen_) w = displayWidth, h = displayHeight;
    }
    void SetFullscreen(bool on) override {
        fullscreenAsked.push_back(on);
        if (canFullscreen) fullscreen_ = on;
    }
    bool Fullscreen() const override { return fullscreen_; }
    void Poll(engine::PolledInput& in) override {
        const int n = pollCount++;
        if (device_.joinable()) {
            std::unique_lock<std::mutex> lock(mutex_);
            if (n == loseAudioAt) {
                lost_ = true;
            } else {
                ++due_;
                cv_.notify_all();
                // While it plays, the device's period is this frame's: its pull is done
                // before the frame runs. Once lost it runs on by itself.
                if (!lost_) cv_.wait(lock, [&] { return done_ == due_; });
            }
        }
        auto it = polls.find(n);
        if (it != polls.end()) in.events.insert(in.events.end(), it->second.begin(), it->second.end());
    }
    void WaitForEvent(int) override {}
    void Present() override {
        ++presents;
        presented.push_back({pollCount, frameUpdates});
    }
    void FrameUpdated() override {
        ++frameUpdates;
        if (onFrameUpdated) onFrameUpdated();
    }
    bool PresentPaces60() const override { return true; }
    bool OpenAudio(engine::Mixer& mixer, std::string* error) override {
        if (!audioOpens) {
            if (error) *error = "no such audio driver";
            return false;
        }
        device_ = std::thread([this, &mixer] { Device(mixer); });
        return true;
    }
    bool AudioRunning() const override {
        std::lock_guard<std::mutex> lock(mutex_);
        return device_.joinable() && !lost_;
    }
    void CloseAudio() override {
        StopDevice();
        audioClosedAt = pollCount;
    }
    double Now() const override { return surface_->Now(); }
    void SleepUntil(double) override {}

private:
    void Device(engine::Mixer& mixer) {
        std::vector<float> block((size_t)mixer.OutputRate() / 60 * 2);
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            cv_.wait(lock, [&] { return stop_ || done_ < due_; });
            if (stop_) return;
            lock.unlock();
            mixer.Mix(block.data(), (int)block.size() / 2);
            lock.lock();
            ++done_;
            if (lost_) ++pullsAfterLoss_;
            cv_.notify_all();
        }
    }
    void StopDevice() {
        if (!device_.joinable()) return;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
            cv_.notify_all();
        }
        device_.join();
    }

    std::unique_ptr<engine::Platform> surface_ = engine::CreateHeadlessPlatform();
    std::thread device_;
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    long due_ = 0, done_ = 0;  // periods asked of the device and pulled by it
    bool lost_ = false, stop_ = false;
    int pullsAfterLoss_ = 0;
    bool fullscreen_ = false;
};

}  // namespace testing_support
