// An audio player as a component: clip, volume, 3-D distance limits, play, is-playing
// and the play position in samples of the clip. Removing its object releases the voice,
// which the mixer fades out without a click.
#pragma once

#include <cstdint>

#include "engine/audio/mixer.h"
#include "engine/resources/assets.h"
#include "engine/scene/scene.h"

namespace engine {

class AudioSource : public Component {
public:
    AudioClipHandle clip;
    float minDistance = 1;
    float maxDistance = 500;

    float Volume() const { return volume_; }
    void SetVolume(float v);
    void Play();
    void Stop();
    bool IsPlaying() const;
    int64_t TimeSamples() const;

    void OnDestroy() override;

private:
    float volume_ = 1;
    VoiceHandle voice_;
    bool started_ = false;
};

}  // namespace engine
