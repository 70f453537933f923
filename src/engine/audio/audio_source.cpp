// Audio players as components.
#include "engine/audio/audio_source.h"

#include "engine/context.h"

namespace engine {

void AudioSource::SetVolume(float v) {
    volume_ = v;
    Ctx().mixer.SetVolume(voice_, v);
}

void AudioSource::Play() {
    Context& ctx = Ctx();
    // The old voice fades out in its own slot while the new one starts in another.
    if (voice_.Valid()) ctx.mixer.Release(voice_);
    voice_ = {};
    if (!clip) return;
    voice_ = ctx.mixer.Start(clip, volume_);
    // With no free slot, or a clip without samples, no start is traced.
    if (!voice_.Valid()) return;
    started_ = true;
    if (ctx.trace.Enabled()) ctx.trace.VoiceStart(ctx.frame, clip->path, Object().Name());
}

void AudioSource::Stop() {
    if (voice_.Valid()) Ctx().mixer.Release(voice_);
    voice_ = {};
}

bool AudioSource::IsPlaying() const { return voice_.Valid() && Ctx().mixer.IsPlaying(voice_); }

// After the clip has run out this stays at its full length until the voice is released.
int64_t AudioSource::TimeSamples() const { return voice_.Valid() ? Ctx().mixer.Position(voice_) : 0; }

void AudioSource::OnDestroy() {
    Context& ctx = Ctx();
    if (voice_.Valid()) ctx.mixer.Release(voice_);
    voice_ = {};
    // One end is traced however often Play ran; Stop leaves started_ set for it.
    if (started_ && ctx.trace.Enabled()) ctx.trace.VoiceEnd(ctx.frame, clip ? clip->path : "");
    started_ = false;
}

}  // namespace engine
