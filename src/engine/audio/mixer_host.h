// The far side of a RemoteMixer: the mixer itself, with the clips the front sent it and
// a map from the front's voice slots to its own voices. It runs wherever the audio is
// pulled (in the browser, the audio worklet's own small module, which is made of this,
// the mixer and nothing else): Apply takes the front's commands, Mix renders a block,
// and Report says what the front's voices did in it.
#pragma once

#include <vector>

#include "engine/audio/mixer.h"

namespace engine {

class MixerHost {
public:
    explicit MixerHost(int outputRate = 48000) : mixer_(outputRate) {}

    // A clip of the front's: where its `channels` x `frames` interleaved samples go (the
    // caller fills them before the first Start that names it). Null when out of bounds.
    int16_t* AddClip(int id, int channels, int64_t frames, int rate);
    // Commands of mixer_link.h, in order.
    void Apply(const double* commands, int count);
    // Interleaved stereo, as Mixer::Mix.
    void Mix(float* out, int frames) { mixer_.Mix(out, frames); }
    // After a block: the front's voices that the mixer still holds into `voices`
    // (room for Mixer::kSlots reports), returning how many; the output window into
    // `window512` while the spectrum is on.
    int Report(int32_t* voices) const;
    bool SpectrumOn() const { return spectrumOn_; }
    void Window(float* window512) const { mixer_.GetWindow(window512); }

    const Mixer& mixer() const { return mixer_; }

private:
    Mixer mixer_;
    std::vector<AudioClipHandle> clips_;  // by the front's id
    VoiceHandle voices_[Mixer::kSlots];   // by the front's slot
    uint32_t generations_[Mixer::kSlots] = {};
    bool spectrumOn_ = false;
};

}  // namespace engine
