// Audio players as components.
#include "engine/audio/audio_player.h"

#include "engine/context.h"

namespace engine {

void AudioPlayer::SetVolume(float v) {
    volume_ = v;
    Ctx().Audio().SetVolume(voice_, v);
}

void AudioPlayer::Play() {
    Context& ctx = Ctx();
    if (voice_.Valid()) ctx.Audio().Release(voice_);
    voice_ = {};
    if (!clip) return;
    // A clip of the bank still being read (a key struck in its scene's first frame): the
    // bank is finished now, as the scene's load would have waited for it.
    if (!clip->HasSamples()) ctx.resources.FinishClips();
    voice_ = ctx.Audio().Start(clip, volume_);
    if (!voice_.Valid()) return;
    started_ = true;
    if (ctx.trace.Enabled()) ctx.trace.VoiceStart(ctx.frame, clip->path, Object().Name());
}

void AudioPlayer::Stop() {
    if (voice_.Valid()) Ctx().Audio().Release(voice_);
    voice_ = {};
}

bool AudioPlayer::IsPlaying() const { return voice_.Valid() && Ctx().Audio().IsPlaying(voice_); }

int64_t AudioPlayer::PlayPosition() const { return voice_.Valid() ? Ctx().Audio().Position(voice_) : 0; }

void AudioPlayer::Removed() {
    Context& ctx = Ctx();
    if (voice_.Valid()) ctx.Audio().Release(voice_);
    voice_ = {};
    if (started_ && ctx.trace.Enabled()) ctx.trace.VoiceEnd(ctx.frame, clip ? clip->path : "");
    started_ = false;
}

}  // namespace engine
