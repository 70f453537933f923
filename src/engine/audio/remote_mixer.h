// The front of a mixer that runs elsewhere: the browser's audio thread, where an audio
// worklet pulls a MixerHost quantum by quantum. The main thread's audio players call it
// as they call the local mixer. It answers at once from its own voice table and from
// the newest report of the host (play position, ended, the output window), and sends
// the host what changed: the voices' starts, volumes and releases as commands, and each
// clip once, when it is decoded. The host's mixer reports as the desktop's device thread
// does (after every block it mixes), so the voice pool, the fades and the rule that
// removes the furthest-played voice see positions as they move there.
//
// Commands go out through a Link: one batch per frame, which the link asks for with Wake
// and ends with Flush (the browser: as the frame's update ends, before it draws, and
// whatever comes later when the frame's task is done), or each command on its own as it
// happens. Measured in the browser, a press's frame takes 0.5 to 2 ms on the main thread,
// most of it drawing: posted as the update ends, the batch leaves half a millisecond
// after the touch's listener (0.85 ms when it waited for the drawing), within a fraction
// of a millisecond of a start posted on its own (and both sound the tune's presses as
// soon, end to end), in one message a frame where a chord fading out is a score of them;
// so the batch it is.
#pragma once

#include <unordered_map>
#include <vector>

#include "engine/audio/mixer.h"
#include "engine/audio/mixer_front.h"

namespace engine {

class RemoteMixer final : public MixerFront {
public:
    class Link {
    public:
        virtual ~Link() = default;
        // Commands (mixer_link.h), in order.
        virtual void Post(const double* commands, int count) = 0;
        // A clip for the host, once. `now`: a voice of it is about to start, so it must
        // reach the host before the next Post; otherwise the link may take its time.
        virtual void SendClip(int id, const AudioClipHandle& clip, bool now) = 0;
        // The first command of a batch is waiting: Flush before the frame is over.
        virtual void Wake() {}
    };
    enum class Posting { EachCommand, BatchPerFrame };

    explicit RemoteMixer(Link& link, Posting posting = Posting::BatchPerFrame) : link_(link), posting_(posting) {}

    VoiceHandle Start(AudioClipHandle clip, float volume) override;
    void SetVolume(VoiceHandle v, float volume) override;
    void Release(VoiceHandle v) override;
    bool IsPlaying(VoiceHandle v) const override;
    int64_t Position(VoiceHandle v) const override;
    void GetSpectrum(float* out256) const override;
    void ClipReady(const AudioClipHandle& clip) override;

    // Posts the waiting commands.
    void Flush();
    // The host's newest report: `count` voices of mixer_link::kVoiceReportSize integers,
    // and the output window while the spectrum is on (else null).
    void Report(const int32_t* voices, int count, const float* window512);

    Posting posting() const { return posting_; }

private:
    struct Voice {
        uint32_t generation = 0;
        bool live = false;  // started and not released, as the caller sees it
        // From the host's newest report: its voice in this slot, if any.
        uint32_t reportedGeneration = 0;
        int64_t position = 0;
        bool ended = false;
    };
    const Voice* Find(VoiceHandle v) const;
    // The clip's id, made and the clip sent on first sight.
    int ClipId(const AudioClipHandle& clip);
    void Command(double op, double slot, double generation, double a, double b);

    Link& link_;
    const Posting posting_;
    Voice voices_[Mixer::kSlots];
    std::vector<double> batch_;
    std::unordered_map<const AudioClip*, int> clipIds_;
    std::vector<AudioClipHandle> clips_;  // by id: kept, so no other clip takes the address
    std::vector<bool> clipPlayed_;        // by id: a voice of it has started

    // The spectrum: on from its first read; off again once many windows came unread (no
    // one reads it: the game scene), so the host stops sending them.
    static constexpr int kUnreadWindows = 32;
    float window_[kSpectrumSize] = {};
    mutable bool spectrumRead_ = false;
    bool spectrumOn_ = false;
    int unreadWindows_ = 0;
};

}  // namespace engine
