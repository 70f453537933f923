// The mixer. Each slot is claimed by the main thread (Free -> Playing) and freed by Mix
// (Releasing -> Free, after the de-click fade); the generation tells a new voice in a
// reused slot from the old one, on both sides.
#include "engine/audio/mixer.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>

namespace engine {

namespace {
struct Twiddles {
    std::complex<float> w[Mixer::kSpectrumSize / 2];
    Twiddles() {
        for (int i = 0; i < Mixer::kSpectrumSize / 2; ++i) {
            double a = -2.0 * M_PI * i / Mixer::kSpectrumSize;
            w[i] = {(float)std::cos(a), (float)std::sin(a)};
        }
    }
};

// In-place radix-2 FFT of kSpectrumSize points.
void Fft(std::complex<float>* x) {
    static const Twiddles tw;
    const int n = Mixer::kSpectrumSize;
    for (int i = 1, j = 0; i < n; ++i) {
        int bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(x[i], x[j]);
    }
    for (int len = 2; len <= n; len <<= 1) {
        int step = n / len;
        for (int i = 0; i < n; i += len)
            for (int k = 0; k < len / 2; ++k) {
                std::complex<float> t = tw.w[k * step] * x[i + k + len / 2];
                x[i + k + len / 2] = x[i + k] - t;
                x[i + k] += t;
            }
    }
}
}  // namespace

Mixer::Mixer(int outputRate) : outputRate_(outputRate), releaseFrames_(std::max(1, outputRate / 200)) {}

VoiceHandle Mixer::Start(AudioClipHandle clip, float volume) {
    if (!clip || clip->frames <= 0) return {};
    for (int i = 0; i < kSlots; ++i) {
        Slot& s = slots_[i];
        if (s.state.load(std::memory_order_acquire) != Free) continue;
        uint32_t gen = s.generation.load(std::memory_order_relaxed) + 1;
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
    const AudioClip* clip = s.clip.load(std::memory_order_relaxed);
    const bool releasing = s.state.load(std::memory_order_acquire) == Releasing;
    if (releasing && s.releaseLeft < 0) s.releaseLeft = releaseFrames_;
    const float target = releasing ? 0.0f : s.volume.load(std::memory_order_relaxed);
    const double step = (double)clip->sampleRate / outputRate_;
    const int ch = clip->channels;
    const int64_t length = clip->frames;
    const int16_t* data = clip->samples.data();
    const float scale = 1.0f / 32768.0f;

    // The gain moves linearly to its target over the block (a release over its fade),
    // so volume changes never step.
    int rampFrames = releasing ? std::max(1, std::min(frames, s.releaseLeft)) : frames;
    float gain = s.gain;
    float delta = (target - gain) / (float)rampFrames;
    double cursor = s.cursor;
    int i = 0;
    int limit = frames;
    if (releasing) limit = std::min(limit, std::max(0, s.releaseLeft));
    if (step == 1.0 && cursor == (double)(int64_t)cursor) {
        // The common case, a clip at the output rate: whole samples, no interpolation.
        int64_t k = (int64_t)cursor;
        int n = (int)std::min<int64_t>(limit, std::max<int64_t>(0, length - k));
        const int16_t* src = data + k * ch;
        for (; i < n; ++i, src += ch) {
            if (i < rampFrames) gain += delta;
            float l = src[0] * scale;
            float r = ch > 1 ? src[1] * scale : l;
            out[2 * i] += l * gain;
            out[2 * i + 1] += r * gain;
        }
        cursor += n;
        if (releasing) s.releaseLeft -= n;
    } else {
        for (; i < limit; ++i) {
            int64_t k = (int64_t)cursor;
            if (k >= length) break;
            int64_t k1 = std::min(k + 1, length - 1);
            float f = (float)(cursor - (double)k);
            float l0 = data[k * ch] * scale, l1 = data[k1 * ch] * scale;
            float l = l0 + (l1 - l0) * f, r = l;
            if (ch > 1) {
                float r0 = data[k * ch + 1] * scale, r1 = data[k1 * ch + 1] * scale;
                r = r0 + (r1 - r0) * f;
            }
            if (i < rampFrames) gain += delta;
            out[2 * i] += l * gain;
            out[2 * i + 1] += r * gain;
            cursor += step;
            if (releasing) --s.releaseLeft;
        }
    }
    s.gain = i >= rampFrames ? target : gain;
    s.cursor = cursor;
    int64_t pos = (int64_t)cursor;
    bool ended = pos >= length;
    s.position.store(std::min(pos, length), std::memory_order_relaxed);
    if (releasing) return !(ended || s.releaseLeft <= 0);
    return !ended;
}

void Mixer::Mix(float* out, int frames) {
    std::memset(out, 0, sizeof(float) * 2 * (size_t)frames);
    for (Slot& s : slots_) {
        uint32_t st = s.state.load(std::memory_order_acquire);
        if (st == Free || st == Finished) continue;
        // A slot claimed since the last block starts afresh.
        uint32_t gen = s.generation.load(std::memory_order_relaxed);
        if (gen != s.mixedGeneration) {
            s.mixedGeneration = gen;
            s.cursor = 0;
            s.gain = s.volume.load(std::memory_order_relaxed);
            s.releaseLeft = -1;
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
    int pos = historyPos_;
    for (int i = 0; i < frames; ++i) {
        float l = std::clamp(out[2 * i], -1.0f, 1.0f);
        float r = std::clamp(out[2 * i + 1], -1.0f, 1.0f);
        out[2 * i] = l;
        out[2 * i + 1] = r;
        history_[pos] = l;
        pos = (pos + 1) % kSpectrumSize;
    }
    historyPos_ = pos;
    PublishWindow();
}

void Mixer::PublishWindow() {
    float* w = windows_[mixWindow_];
    const int older = kSpectrumSize - historyPos_;
    std::memcpy(w, history_ + historyPos_, sizeof(float) * (size_t)older);
    std::memcpy(w + older, history_, sizeof(float) * (size_t)historyPos_);
    // Release: the window's samples are seen with its index. Acquire: the reader is done
    // with the window that comes back.
    mixWindow_ = (int)(readyWindow_.exchange((uint32_t)mixWindow_ | kFreshWindow, std::memory_order_acq_rel) &
                       ~kFreshWindow);
}

void Mixer::GetSpectrum(float* out256) const {
    if (readyWindow_.load(std::memory_order_relaxed) & kFreshWindow)
        readWindow_ = (int)(readyWindow_.exchange((uint32_t)readWindow_, std::memory_order_acq_rel) & ~kFreshWindow);
    const float* w = windows_[readWindow_];
    std::complex<float> x[kSpectrumSize];
    for (int i = 0; i < kSpectrumSize; ++i) x[i] = {w[i], 0.0f};
    Fft(x);
    for (int k = 0; k < kSpectrumBins; ++k) out256[k] = std::abs(x[k]) * (2.0f / kSpectrumSize);
}

}  // namespace engine
