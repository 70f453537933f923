// The mixer: pure code with one entry, Mix, pulled by the audio device callback on the
// desktop, by the browser's audio worklet (through MixerHost) and directly by tests and
// the headless run. Voices are slots with a
// generation, so a stale handle does nothing. The main thread and Mix share each slot
// through atomics only: Mix never locks, allocates or does I/O. After the voices, a
// master stage keeps the sum under full scale: a loud chord is limited, a single note
// or a soft passage passes untouched.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "engine/audio/mixer_front.h"
#include "engine/audio/spectrum.h"
#include "engine/resources/assets.h"

namespace engine {

class Mixer final : public MixerFront {
public:
    static constexpr int kSlots = 128;
    static constexpr int kSpectrumSize = engine::kSpectrumSize;
    static constexpr int kSpectrumBins = engine::kSpectrumBins;
    // The master stage's ceiling, -0.3 dBFS: the output never goes above it. The margin
    // under full scale leaves room for the conversion to 16 bits and for a device's own
    // resampling, whose interpolation can overshoot a peak that sits right at full scale.
    static constexpr float kCeiling = 0.966050863f;

    explicit Mixer(int outputRate = 48000);
    int OutputRate() const { return outputRate_; }

    // Main thread (MixerFront). The mixer keeps a reference to the clip until the slot is
    // reused, so a clip outlives every voice that plays it, fade-out included. A clip
    // whose samples went to a mixer elsewhere (frames but no samples here) starts nothing.
    VoiceHandle Start(AudioClipHandle clip, float volume) override;
    void SetVolume(VoiceHandle v, float volume) override;
    // The voice is gone at once for the caller; Mix fades it out over about 5 ms.
    void Release(VoiceHandle v) override;
    bool IsPlaying(VoiceHandle v) const override;
    int64_t Position(VoiceHandle v) const override;
    int ActiveVoices() const;

    // Audio thread (or the caller in headless runs and tests): writes `frames` stereo
    // frames, interleaved float: every voice, then the master stage.
    void Mix(float* out, int frames);

    // Main thread: 256 magnitudes of a 512-point FFT of the last 512 output samples of
    // channel 0 as of the newest block Mix has finished, rectangular window. Scale:
    // |X[k]| * 2 / 512, so a full-scale sine that falls exactly on bin k reads 1.0 in bin k.
    // One reader only: it takes the newest window from Mix.
    void GetSpectrum(float* out256) const override;
    // The same window itself, oldest sample first, for a front that computes the
    // spectrum elsewhere. The same one reader.
    void GetWindow(float* out512) const;

    // Samples of the de-click fade applied to a released voice.
    int ReleaseFadeFrames() const { return releaseFrames_; }

private:
    enum State : uint32_t { Free, Playing, Finished, Releasing };
    struct Slot {
        std::atomic<uint32_t> state{Free};
        std::atomic<uint32_t> generation{0};
        std::atomic<const AudioClip*> clip{nullptr};
        std::atomic<float> volume{0};
        std::atomic<int64_t> position{0};
        // Owned by Mix.
        double cursor = 0;
        float gain = 0;          // volume the previous block ended at (ramped per block)
        int releaseLeft = 0;
        uint32_t mixedGeneration = 0;
        int64_t unpackedBlock = -1;  // the block of a packed clip in its part of unpacked_
    };
    const Slot* Find(VoiceHandle v) const;
    bool MixVoice(Slot& s, float* out, int frames);
    void MasterStage(float* out, int frames);
    void PublishWindow(const float* out, int frames);
    // The newest window Mix has handed over (the reader's side of the exchange).
    const float* TakeWindow() const;

    int outputRate_;
    int releaseFrames_;
    Slot slots_[kSlots];
    // One past the highest slot ever started, so that Mix looks at the slots in use only.
    std::atomic<int> slotsInUse_{0};
    AudioClipHandle owners_[kSlots];  // main thread only

    // The limiter of the master stage (Mix only). Its gain drops at once to what keeps a
    // frame's peak on the ceiling, holds until 20 ms have passed without a frame within
    // 1 dB of the ceiling, then returns to unity along an exponential of 80 ms. At unity
    // a block that stays under the ceiling is not touched.
    float limiterGain_ = 1;
    float limiterCut_ = 0;  // 1 - the gain, held apart for its precision near unity
    int holdLeft_ = 0;
    const int holdFrames_;
    const float releaseKeep_;  // per frame: the share of the gain reduction that remains

    // The spectrum's window. Mix keeps the last kSpectrumSize samples of channel 0 in a
    // ring of its own; after every block it copies them, oldest first, into one of three
    // windows and swaps that window's index into readyWindow_ with one exchange.
    // GetSpectrum swaps the ready window for the one it read last, so each side only
    // ever touches a window the other has handed over: no lock, and neither waits.
    static constexpr uint32_t kFreshWindow = 4;  // flag in readyWindow_: Mix published it since the last read
    float history_[kSpectrumSize] = {};          // Mix only
    int historyPos_ = 0;                         // Mix only: the oldest sample
    float windows_[3][kSpectrumSize] = {};
    int mixWindow_ = 0;                                  // Mix only
    mutable std::atomic<uint32_t> readyWindow_{1};
    mutable int readWindow_ = 2;                         // GetSpectrum only

    // Each slot's block of a packed clip, unpacked (Mix only): a block and the frame after
    // it, stereo at most. Its pages are touched only where packed clips play.
    static constexpr size_t kUnpackedSamples = (PackedSamples::kBlockFrames + 1) * 2;
    std::unique_ptr<int16_t[]> unpacked_;
};

}  // namespace engine
