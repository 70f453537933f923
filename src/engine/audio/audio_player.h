// An audio player as a component: clip, volume, 3-D distance limits, play, is-playing
// and the play position in samples of the clip, through the context's mixer front.
// Removing its object releases the voice, which the mixer fades out without a click.
#pragma once

#include <cstdint>

#include "engine/audio/mixer_front.h"
#include "engine/resources/assets.h"
#include "engine/scene/scene.h"

namespace engine {

class AudioPlayer : public Component {
public:
    AudioClipHandle clip;
    float nearDistance = 1;
    float farDistance = 500;

    float Volume() const { return volume_; }
    void SetVolume(float v);
    void Play();
    void Stop();
    bool IsPlaying() const;
    int64_t PlayPosition() const;

    void Removed() override;

private:
    float volume_ = 1;
    VoiceHandle voice_;
    bool started_ = false;
};

}  // namespace engine
