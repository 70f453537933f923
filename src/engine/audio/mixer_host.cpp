// The far side of a RemoteMixer. A front slot maps to at most one voice of the mixer, of
// the generation the front gave it: a command for another generation does nothing.
#include "engine/audio/mixer_host.h"

#include <algorithm>

#include "engine/audio/mixer_link.h"
#include "engine/resources/resources.h"

namespace engine {

using namespace mixer_link;

namespace {
constexpr int kMaxClips = 1 << 16;
}

int16_t* MixerHost::AddClip(int id, int channels, int64_t frames, int rate) {
    if (id < 0 || id >= kMaxClips || channels < 1 || channels > kMaxClipChannels || frames <= 0 ||
        frames > kMaxClipSamples / channels || rate <= 0 || rate > kMaxClipRate)
        return nullptr;
    if ((size_t)id >= clips_.size()) clips_.resize((size_t)id + 1);
    auto c = std::make_shared<AudioClip>();
    c->channels = channels;
    c->sampleRate = rate;
    c->frames = frames;
    c->samples.resize((size_t)frames * (size_t)channels);
    clips_[(size_t)id] = c;
    return c->samples.data();
}

void MixerHost::Apply(const double* commands, int count) {
    for (int i = 0; i < count; ++i) {
        const double* c = commands + (size_t)i * kCommandSize;
        const int op = (int)c[0];
        if (op == kSpectrum) {
            spectrumOn_ = c[3] != 0;
            continue;
        }
        const int slot = (int)c[1];
        if (!(c[1] >= 0 && slot < Mixer::kSlots)) continue;
        const uint32_t generation = (uint32_t)c[2];
        VoiceHandle& v = voices_[slot];
        switch (op) {
            case kStart: {
                const int id = c[3] >= 0 && c[3] < (double)clips_.size() ? (int)c[3] : -1;
                v = id >= 0 && clips_[(size_t)id] ? mixer_.Start(clips_[(size_t)id], (float)c[4]) : VoiceHandle{};
                generations_[slot] = generation;
                break;
            }
            case kVolume:
                if (generations_[slot] == generation) mixer_.SetVolume(v, (float)c[3]);
                break;
            case kRelease:
                if (generations_[slot] != generation) break;
                mixer_.Release(v);
                v = {};
                generations_[slot] = 0;
                break;
            default: break;
        }
    }
}

int MixerHost::Report(int32_t* out) const {
    int n = 0;
    for (int slot = 0; slot < Mixer::kSlots; ++slot) {
        if (!generations_[slot]) continue;
        const VoiceHandle v = voices_[slot];
        int32_t* r = out + (size_t)n++ * kVoiceReportSize;
        r[0] = slot;
        r[1] = (int32_t)generations_[slot];
        // A voice the mixer could not start (no such clip, no free slot) reads as one
        // that ended at once: silent, at position 0, as an invalid handle reads here.
        r[2] = v.Valid() ? (int32_t)std::min<int64_t>(mixer_.Position(v), INT32_MAX) : 0;
        r[3] = v.Valid() ? !mixer_.IsPlaying(v) : 1;
    }
    return n;
}

}  // namespace engine
