// The browser backend's audio output. Where the page made the mixer's audio worklet
// (audio_loader.js), the mixer runs on the browser's audio thread, quantum by quantum,
// and the players talk to its front (RemoteMixer); elsewhere a script processor pulls
// the local mixer on the main thread, as the old path did. The JavaScript of both is
// web_audio.js.
#pragma once

#include <string>

namespace engine {

class Mixer;
class MixerFront;

class WebAudio {
public:
    // Opens the output on the page's context; false (with `error`) without Web Audio.
    bool Open(Mixer& mixer, std::string* error);
    // False once the context is closed or the worklet has failed.
    bool Running() const;
    // The worklet's front, or null on the script processor's path.
    MixerFront* Front() const { return front_; }

private:
    bool open_ = false;
    MixerFront* front_ = nullptr;
};

}  // namespace engine
