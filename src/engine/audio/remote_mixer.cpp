// The front of a mixer that runs elsewhere. Its voice table is the caller's truth: a voice
// is live from Start to Release, whatever the host has heard of it yet. The host's reports
// only add how far a voice has played and whether its clip has ended, for the voices whose
// generation they name; a voice the host has not started yet is at position 0.
#include "engine/audio/remote_mixer.h"

#include <cstring>

#include "engine/audio/mixer_link.h"

namespace engine {

using namespace mixer_link;

const RemoteMixer::Voice* RemoteMixer::Find(VoiceHandle v) const {
    if (v.slot < 0 || v.slot >= Mixer::kSlots) return nullptr;
    const Voice& s = voices_[v.slot];
    return s.live && s.generation == v.generation ? &s : nullptr;
}

int RemoteMixer::ClipId(const AudioClipHandle& clip) {
    auto [it, added] = clipIds_.emplace(clip.get(), (int)clips_.size());
    if (added) {
        clips_.push_back(clip);
        clipPlayed_.push_back(false);
    }
    return it->second;
}

void RemoteMixer::ClipReady(const AudioClipHandle& clip) {
    if (!clip || clip->frames <= 0 || clipIds_.count(clip.get())) return;
    const int id = ClipId(clip);
    link_.SendClip(id, clip, false);
}

void RemoteMixer::Command(double op, double slot, double generation, double a, double b) {
    const bool first = batch_.empty();
    batch_.insert(batch_.end(), {op, slot, generation, a, b});
    if (posting_ == Posting::EachCommand)
        Flush();
    else if (first)
        link_.Wake();
}

void RemoteMixer::Flush() {
    if (batch_.empty()) return;
    link_.Post(batch_.data(), (int)(batch_.size() / kCommandSize));
    batch_.clear();
}

VoiceHandle RemoteMixer::Start(AudioClipHandle clip, float volume) {
    if (!clip || clip->frames <= 0) return {};
    for (int i = 0; i < Mixer::kSlots; ++i) {
        Voice& s = voices_[i];
        if (s.live) continue;
        const int id = ClipId(clip);
        if (!clipPlayed_[id]) {
            // Its first voice: the clip goes now if it has not gone yet, ahead of the start.
            clipPlayed_[id] = true;
            link_.SendClip(id, clip, true);
        }
        if (++s.generation == 0) s.generation = 1;  // 0 is "no voice" in a report
        s.live = true;
        Command(kStart, i, s.generation, id, volume);
        return {i, s.generation};
    }
    return {};
}

void RemoteMixer::SetVolume(VoiceHandle v, float volume) {
    if (Find(v)) Command(kVolume, v.slot, v.generation, volume, 0);
}

void RemoteMixer::Release(VoiceHandle v) {
    if (!Find(v)) return;
    voices_[v.slot].live = false;
    Command(kRelease, v.slot, v.generation, 0, 0);
}

bool RemoteMixer::IsPlaying(VoiceHandle v) const {
    const Voice* s = Find(v);
    return s && !(s->reportedGeneration == s->generation && s->ended);
}

int64_t RemoteMixer::Position(VoiceHandle v) const {
    const Voice* s = Find(v);
    return s && s->reportedGeneration == s->generation ? s->position : 0;
}

void RemoteMixer::GetSpectrum(float* out256) const {
    spectrumRead_ = true;
    // Reading is what asks the host for its windows: the one read that sends something.
    if (!spectrumOn_) {
        auto* self = const_cast<RemoteMixer*>(this);
        self->spectrumOn_ = true;
        self->unreadWindows_ = 0;
        self->Command(kSpectrum, 0, 0, 1, 0);
    }
    SpectrumOf(window_, out256);
}

void RemoteMixer::Report(const int32_t* voices, int count, const float* window512) {
    for (Voice& s : voices_) s.reportedGeneration = 0;
    for (int i = 0; i < count; ++i) {
        const int32_t* r = voices + (size_t)i * kVoiceReportSize;
        if (r[0] < 0 || r[0] >= Mixer::kSlots) continue;
        Voice& s = voices_[r[0]];
        s.reportedGeneration = (uint32_t)r[1];
        s.position = r[2];
        s.ended = r[3] != 0;
    }
    if (!window512) return;
    std::memcpy(window_, window512, sizeof(window_));
    if (spectrumRead_) {
        spectrumRead_ = false;
        unreadWindows_ = 0;
    } else if (spectrumOn_ && ++unreadWindows_ >= kUnreadWindows) {
        spectrumOn_ = false;
        Command(kSpectrum, 0, 0, 0, 0);
    }
}

}  // namespace engine
