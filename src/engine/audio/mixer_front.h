// What the main thread asks of a mixer: start a voice, set its volume, release it, ask
// whether it plays and how far, and read the output's spectrum. Audio players and the
// spectrum's readers talk to this and nothing else. The local Mixer answers from the state
// it shares with its Mix; RemoteMixer answers for a mixer that runs elsewhere (the
// browser's audio thread), from what that mixer last reported. Either way a voice is
// playing at position 0 from the moment it starts, and gone the moment it is released.
#pragma once

#include <cstdint>

#include "engine/resources/assets.h"

namespace engine {

struct VoiceHandle {
    int slot = -1;
    uint32_t generation = 0;
    bool Valid() const { return slot >= 0; }
};

class MixerFront {
public:
    virtual ~MixerFront() = default;

    // An invalid handle when the clip has no samples here (not decoded yet) or every slot
    // is busy.
    virtual VoiceHandle Start(AudioClipHandle clip, float volume) = 0;
    virtual void SetVolume(VoiceHandle v, float volume) = 0;
    // The voice is gone at once for the caller; the mixer fades it out over about 5 ms.
    virtual void Release(VoiceHandle v) = 0;
    virtual bool IsPlaying(VoiceHandle v) const = 0;
    // Play position in samples of the clip; after the clip has ended, the clip's length.
    virtual int64_t Position(VoiceHandle v) const = 0;
    // 256 magnitudes of the newest output window (spectrum.h).
    virtual void GetSpectrum(float* out256) const = 0;

    // A clip's samples are in place. A mixer that keeps copies of its own takes one now,
    // ahead of the first voice that plays it.
    virtual void ClipReady(const AudioClipHandle&) {}
};

}  // namespace engine
