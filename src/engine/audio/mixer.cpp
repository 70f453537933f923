// The mixer. Each slot is claimed by the main thread (Free -> Playing) and freed by Mix
// (Releasing -> Free, after the de-click fade); the generation tells a new voice in a
// reused slot from the old one, on both sides.
#include "engine/audio/mixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace engine {

namespace {

// Voice loops. A clip at the output rate is a gain-add of whole samples, in a ramp part
// (the gain moving along a line) and a steady part. Their loops run in chunks of a fixed
// number of frames, which the compiler turns into vector code at -O2 as well as -O3, and
// finish the odd frames one by one. Clips at another rate are interpolated linearly
// between neighbouring samples. Ch is the clip's channel count (1 or 2) or 0 for more
// than two, of which the first two play.
constexpr float kSampleScale = 1.0f / 32768.0f;
constexpr int kChunk = 8;  // frames

// Scaling the gain by the sample scale first gives the very products of scaling the
// sample first: the scale is a power of two, so rounding is the same either way.
template <int Ch>
void AddSteady(float* out, const int16_t* src, int stride, int n, float gain) {
    const float g = gain * kSampleScale;
    int i = 0;
    if constexpr (Ch == 2) {
        for (; i + kChunk <= n; i += kChunk) {
            float* o = out + 2 * i;
            const int16_t* x = src + 2 * i;
            for (int k = 0; k < 2 * kChunk; ++k) o[k] += x[k] * g;
        }
    } else if constexpr (Ch == 1) {
        for (; i + kChunk <= n; i += kChunk) {
            float* o = out + 2 * i;
            const int16_t* x = src + i;
            for (int k = 0; k < kChunk; ++k) {
                const float v = x[k] * g;
                o[2 * k] += v;
                o[2 * k + 1] += v;
            }
        }
    }
    for (; i < n; ++i) {
        const int at = Ch ? Ch * i : i * stride;
        out[2 * i] += src[at] * g;
        out[2 * i + 1] += src[Ch == 1 ? at : at + 1] * g;
    }
}

// Frame i's gain is from + slope * (i + 1), computed afresh per frame rather than
// accumulated, so that no frame waits for the one before. Within a chunk that is
// from + slope * (i0 + (k + 1)), the chunk's start plus each sample's frame number from
// a table: integers this small add exactly, so the table gives the same gains as
// converting every frame number, without the conversions.
alignas(64) constexpr float kChunkFrame[2 * kChunk] = {1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8};

// `offset` is the block's frame that src[0] plays at: the gains go on along the block's
// line from there, so a block mixed in pieces (a packed clip, block by block) gets the
// very gains of one mixed whole.
template <int Ch>
void AddRamp(float* out, const int16_t* src, int stride, int n, float from, float slope, int offset) {
    const float g0 = from * kSampleScale, d = slope * kSampleScale;
    int i = 0;
    if constexpr (Ch == 2) {
        for (; i + kChunk <= n; i += kChunk) {
            float* o = out + 2 * i;
            const int16_t* x = src + 2 * i;
            const float i0 = (float)(offset + i);
            for (int k = 0; k < 2 * kChunk; ++k) o[k] += x[k] * (g0 + d * (i0 + kChunkFrame[k]));
        }
    } else if constexpr (Ch == 1) {
        for (; i + kChunk <= n; i += kChunk) {
            float* o = out + 2 * i;
            const int16_t* x = src + i;
            const float i0 = (float)(offset + i);
            for (int k = 0; k < kChunk; ++k) {
                const float v = x[k] * (g0 + d * (i0 + kChunkFrame[2 * k]));
                o[2 * k] += v;
                o[2 * k + 1] += v;
            }
        }
    }
    for (; i < n; ++i) {
        const float g = g0 + d * (float)(offset + i + 1);
        const int at = Ch ? Ch * i : i * stride;
        out[2 * i] += src[at] * g;
        out[2 * i + 1] += src[Ch == 1 ? at : at + 1] * g;
    }
}

// The frames of a clip that a voice reads from: a clip's own samples, all of them, or the
// block of a packed clip that the voice unpacked last, with the frame after it.
struct Frames {
    const int16_t* data;  // frame `first`
    int64_t first, end;   // frames here: [first, end), and frame `end` too where end < length
    int64_t length;       // the clip's
};

// The frames of `clip` around frame k: all of its own samples, or the block of a packed
// clip that holds k, unpacked into `buffer` unless it is there already (`block`).
Frames FramesAt(const AudioClip& clip, int64_t k, int64_t& block, int16_t* buffer) {
    if (clip.packed.Empty()) return {clip.samples.data(), 0, clip.frames, clip.frames};
    constexpr int kBlock = PackedSamples::kBlockFrames;
    if (block != k / kBlock) {
        block = k / kBlock;
        UnpackBlock(clip.packed, block, buffer);
    }
    return {buffer, block * kBlock, std::min<int64_t>(block * kBlock + kBlock, clip.frames), clip.frames};
}

// The block's frames `at` to n at most, from `cursor`, which advances by `step` clip
// samples per frame; stops where the cursor leaves the frames here or the clip ends, and
// returns the frame reached. Past the clip's last sample its neighbour is the last sample
// itself.
template <int Ch, bool Ramp>
int AddInterpolated(float* out, const Frames& f, int stride, double& cursor, double step, int at, int n, float from,
                    float slope) {
    const int16_t* data = f.data - f.first * stride;
    double c = cursor;
    int i = at;
    for (; i < n; ++i) {
        const int64_t k = (int64_t)c;
        if (k >= f.end) break;
        const int64_t k1 = std::min(k + 1, f.length - 1);
        const float fraction = (float)(c - (double)k);
        const float gain = Ramp ? from + slope * (float)(i + 1) : from;
        const float l0 = data[k * stride] * kSampleScale, l1 = data[k1 * stride] * kSampleScale;
        const float l = l0 + (l1 - l0) * fraction;
        if constexpr (Ch == 1) {
            out[2 * i] += l * gain;
            out[2 * i + 1] += l * gain;
        } else {
            const float r0 = data[k * stride + 1] * kSampleScale, r1 = data[k1 * stride + 1] * kSampleScale;
            const float r = r0 + (r1 - r0) * fraction;
            out[2 * i] += l * gain;
            out[2 * i + 1] += r * gain;
        }
        c += step;
    }
    cursor = c;
    return i;
}

// One voice's block from frame `at`, while its cursor stays within `f`: `ramp` frames
// along the line from + slope * (i + 1), then steady at `steady`, `limit` frames at most.
// Returns the frame reached.
template <int Ch>
int AddFrames(float* out, const Frames& f, int stride, double& cursor, double step, int at, int limit, int ramp,
              float from, float slope, float steady) {
    if (step == 1.0 && cursor == (double)(int64_t)cursor) {
        const int64_t k = (int64_t)cursor;
        const int n = (int)std::min<int64_t>(limit - at, std::max<int64_t>(0, f.end - k));
        const int r = std::clamp(ramp - at, 0, n);
        const int16_t* src = f.data + (k - f.first) * stride;
        AddRamp<Ch>(out + 2 * at, src, stride, r, from, slope, at);
        AddSteady<Ch>(out + 2 * (at + r), src + (int64_t)r * stride, stride, n - r, steady);
        cursor += n;
        return at + n;
    }
    int i = at;
    if (i < std::min(ramp, limit)) {
        i = AddInterpolated<Ch, true>(out, f, stride, cursor, step, i, std::min(ramp, limit), from, slope);
        if (i < std::min(ramp, limit)) return i;
    }
    return AddInterpolated<Ch, false>(out, f, stride, cursor, step, i, limit, steady, 0.0f);
}

}  // namespace

Mixer::Mixer(int outputRate)
    : outputRate_(outputRate),
      releaseFrames_(std::max(1, outputRate / 200)),
      holdFrames_(outputRate / 50),
      releaseKeep_((float)std::exp(-1.0 / (0.08 * outputRate))),
      unpacked_(new int16_t[(size_t)kSlots * kUnpackedSamples]) {}

VoiceHandle Mixer::Start(AudioClipHandle clip, float volume) {
    if (!clip || !clip->HasSamples()) return {};
    for (int i = 0; i < kSlots; ++i) {
        Slot& s = slots_[i];
        if (s.state.load(std::memory_order_acquire) != Free) continue;
        uint32_t gen = s.generation.load(std::memory_order_relaxed) + 1;
        if (i >= slotsInUse_.load(std::memory_order_relaxed)) slotsInUse_.store(i + 1, std::memory_order_release);
        s.clip.store(clip.get(), std::memory_order_relaxed);
        owners_[i] = std::move(clip);
        s.volume.store(volume, std::memory_order_relaxed);
        s.position.store(0, std::memory_order_relaxed);
        s.generation.store(gen, std::memory_order_relaxed);
        s.state.store(Playing, std::memory_order_release);
        return {i, gen};
    }
    return {};
}

const Mixer::Slot* Mixer::Find(VoiceHandle v) const {
    if (v.slot < 0 || v.slot >= kSlots) return nullptr;
    const Slot& s = slots_[v.slot];
    if (s.generation.load(std::memory_order_relaxed) != v.generation) return nullptr;
    uint32_t st = s.state.load(std::memory_order_acquire);
    if (st == Free || st == Releasing) return nullptr;
    return &s;
}

void Mixer::SetVolume(VoiceHandle v, float volume) {
    if (auto* s = Find(v)) const_cast<Slot*>(s)->volume.store(volume, std::memory_order_relaxed);
}

void Mixer::Release(VoiceHandle v) {
    if (auto* s = Find(v)) const_cast<Slot*>(s)->state.store(Releasing, std::memory_order_release);
}

bool Mixer::IsPlaying(VoiceHandle v) const {
    auto* s = Find(v);
    return s && s->state.load(std::memory_order_acquire) == Playing;
}

int64_t Mixer::Position(VoiceHandle v) const {
    auto* s = Find(v);
    return s ? s->position.load(std::memory_order_relaxed) : 0;
}

int Mixer::ActiveVoices() const {
    int n = 0;
    for (auto& s : slots_) n += s.state.load(std::memory_order_relaxed) != Free;
    return n;
}

// Mixes one voice into `out`; returns false when the voice has ended (its clip ran out,
// or its release fade is over).
bool Mixer::MixVoice(Slot& s, float* out, int frames) {
    const AudioClip& clip = *s.clip.load(std::memory_order_relaxed);
    const bool releasing = s.state.load(std::memory_order_acquire) == Releasing;
    if (releasing && s.releaseLeft < 0) s.releaseLeft = releaseFrames_;
    const double step = (double)clip.sampleRate / outputRate_;

    // The gain moves along a line, so volume changes never step: to the new volume over
    // this block, or, for a released voice, to silence at the end of its fade, which may
    // lie in a later block when blocks are short.
    const float from = s.gain;
    int limit = frames, ramp = 0;
    float slope = 0, end = from;
    if (releasing) {
        limit = std::min(frames, s.releaseLeft);
        ramp = limit;
        slope = -from / (float)s.releaseLeft;
        end = limit == s.releaseLeft ? 0.0f : from + slope * (float)limit;
    } else {
        end = s.volume.load(std::memory_order_relaxed);
        if (end != from) {
            ramp = frames;
            slope = (end - from) / (float)frames;
        }
    }
    double cursor = s.cursor;
    int mixed = 0;
    // A clip's own samples in one piece; a packed clip's a block at a time.
    while (mixed < limit && (int64_t)cursor < clip.frames) {
        const Frames f = FramesAt(clip, (int64_t)cursor, s.unpackedBlock,
                                  unpacked_.get() + (size_t)(&s - slots_) * kUnpackedSamples);
        int reached = mixed;
        switch (clip.channels) {
            case 1: reached = AddFrames<1>(out, f, 1, cursor, step, mixed, limit, ramp, from, slope, end); break;
            case 2: reached = AddFrames<2>(out, f, 2, cursor, step, mixed, limit, ramp, from, slope, end); break;
            default:
                reached = AddFrames<0>(out, f, clip.channels, cursor, step, mixed, limit, ramp, from, slope, end);
                break;
        }
        if (reached == mixed) break;
        mixed = reached;
    }
    s.gain = mixed >= ramp ? end : from + slope * (float)mixed;
    s.cursor = cursor;
    if (releasing) s.releaseLeft -= mixed;
    const int64_t length = clip.frames;
    const int64_t pos = (int64_t)cursor;
    const bool ended = pos >= length;
    s.position.store(std::min(pos, length), std::memory_order_relaxed);
    if (releasing) return !(ended || s.releaseLeft <= 0);
    return !ended;
}

void Mixer::Mix(float* out, int frames) {
    if (frames <= 0) return;
    std::memset(out, 0, sizeof(float) * 2 * (size_t)frames);
    const int inUse = slotsInUse_.load(std::memory_order_acquire);
    for (int i = 0; i < inUse; ++i) {
        Slot& s = slots_[i];
        uint32_t st = s.state.load(std::memory_order_acquire);
        if (st == Free || st == Finished) continue;
        // A slot claimed since the last block starts afresh.
        uint32_t gen = s.generation.load(std::memory_order_relaxed);
        if (gen != s.mixedGeneration) {
            s.mixedGeneration = gen;
            s.cursor = 0;
            s.gain = s.volume.load(std::memory_order_relaxed);
            s.releaseLeft = -1;
            s.unpackedBlock = -1;
        }
        bool alive = MixVoice(s, out, frames);
        if (alive) continue;
        if (s.state.load(std::memory_order_acquire) == Releasing) {
            s.state.store(Free, std::memory_order_release);
        } else {
            uint32_t expected = Playing;
            if (!s.state.compare_exchange_strong(expected, Finished, std::memory_order_acq_rel) &&
                expected == Releasing)
                s.state.store(Free, std::memory_order_release);
        }
    }
    MasterStage(out, frames);
    PublishWindow(out, frames);
}

// The sum passes untouched while it stays under the ceiling and the limiter rests at
// unity, the common case, found by one pass over the block. Otherwise each frame's gain
// is the limiter's, first let back towards unity (once the hold is over), then pulled
// down at once if the frame's louder channel would still go above the ceiling: no
// look-ahead, so no delay. One gain for both channels keeps the stereo picture.
void Mixer::MasterStage(float* out, int frames) {
    if (limiterGain_ == 1.0f) {
        const int samples = 2 * frames;
        int over = 0, j = 0;
        for (; j + 2 * kChunk <= samples; j += 2 * kChunk) {
            const float* o = out + j;
            for (int k = 0; k < 2 * kChunk; ++k) over |= std::fabs(o[k]) > kCeiling;
        }
        for (; j < samples; ++j) over |= std::fabs(out[j]) > kCeiling;
        if (!over) return;
    }
    // Below this gap to unity the gain snaps to 1, a step of -100 dB.
    constexpr float kUnityGap = 1e-5f;
    // A frame that comes within 1 dB of the ceiling at the present gain keeps the gain
    // held: the crests of a loud tone differ a little from one to the next, and a gain
    // let go between them would bend the wave.
    constexpr float kHoldLevel = 0.89f;
    // The release works on the cut (1 - gain), which keeps its precision near unity.
    float g = limiterGain_, cut = limiterCut_;
    int hold = holdLeft_;
    for (int i = 0; i < frames; ++i) {
        const float l = out[2 * i], r = out[2 * i + 1];
        if (hold > 0) {
            --hold;
        } else if (cut > 0.0f) {
            cut *= releaseKeep_;
            if (cut < kUnityGap) cut = 0.0f;
            g = 1.0f - cut;
        }
        const float peak = std::max(std::fabs(l), std::fabs(r));
        if (peak * g > kHoldLevel * kCeiling) {
            if (peak * g > kCeiling) {
                // The quotient rounded down, so that the product cannot round above the ceiling.
                g = std::nextafter(kCeiling / peak, 0.0f);
                cut = 1.0f - g;
            }
            hold = holdFrames_;
        }
        out[2 * i] = l * g;
        out[2 * i + 1] = r * g;
    }
    limiterCut_ = cut;
    limiterGain_ = g;
    holdLeft_ = hold;
}

void Mixer::PublishWindow(const float* out, int frames) {
    // Channel 0 of the block's newest frames into the ring, in at most two straight runs.
    int pos = historyPos_;
    for (int i = std::max(0, frames - kSpectrumSize); i < frames;) {
        const int run = std::min(frames - i, kSpectrumSize - pos);
        for (int j = 0; j < run; ++j) history_[pos + j] = out[2 * (i + j)];
        i += run;
        pos = (pos + run) & (kSpectrumSize - 1);
    }
    historyPos_ = pos;
    float* w = windows_[mixWindow_];
    const int older = kSpectrumSize - pos;
    std::memcpy(w, history_ + pos, sizeof(float) * (size_t)older);
    std::memcpy(w + older, history_, sizeof(float) * (size_t)pos);
    // Release: the window's samples are seen with its index. Acquire: the reader is done
    // with the window that comes back.
    mixWindow_ = (int)(readyWindow_.exchange((uint32_t)mixWindow_ | kFreshWindow, std::memory_order_acq_rel) &
                       ~kFreshWindow);
}

const float* Mixer::TakeWindow() const {
    if (readyWindow_.load(std::memory_order_relaxed) & kFreshWindow)
        readWindow_ = (int)(readyWindow_.exchange((uint32_t)readWindow_, std::memory_order_acq_rel) & ~kFreshWindow);
    return windows_[readWindow_];
}

void Mixer::GetSpectrum(float* out256) const { SpectrumOf(TakeWindow(), out256); }

void Mixer::GetWindow(float* out512) const { std::memcpy(out512, TakeWindow(), sizeof(float) * kSpectrumSize); }

}  // namespace engine
