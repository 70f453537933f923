// The browser backend's audio output. Where the page made the mixer's audio worklet
// (web/audio_loader.js), the mixer runs on the browser's audio thread, quantum by
// quantum, and the players talk to its front (RemoteMixer); elsewhere a script processor
// pulls the local mixer on the main thread. The JavaScript of both is in
// tonvale_library.js.
#pragma once

#include <string>

namespace engine {

class Mixer;
class MixerFront;

class WebAudio {
public:
    // The worklet's front as soon as the page has made the worklet, before the output
    // opens, so that clips go to it as they are decoded; null where there is none.
    MixerFront* Link();
    // Opens the output on the page's context (the worklet's, or a script processor's);
    // false (with `error`) without Web Audio.
    bool Open(Mixer& mixer, std::string* error);
    // False once the context is closed or the worklet has failed.
    bool Running() const;
    // Stops pulling the local mixer (the frame loop pulls it from now on).
    void Close();
    // Posts the worklet's waiting commands (nothing on the script processor's path).
    void Flush();
    // The worklet's front, or null on the script processor's path.
    MixerFront* Front() const { return front_; }

private:
    bool open_ = false;
    MixerFront* front_ = nullptr;
};

}  // namespace engine
