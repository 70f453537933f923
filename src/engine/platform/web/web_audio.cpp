// The browser backend's audio output: the worklet's front and its link to the page's
// port, or the script processor's pull of the local mixer.
//
// On the worklet path the front batches its commands per frame: the frame's update posts
// them in one message as it ends, before the frame draws (a press is heard that much
// sooner: the drawing is most of a frame's work), unless the page asks for each on its
// own ("?audio-post=each"); whatever comes later goes when the task is done. A clip goes
// once, as soon as it is decoded: its samples leave the heap for the worklet, and the
// main thread keeps only what a voice needs to know of it (its length). So the heap never
// holds the piano's clips all at once.
#include "engine/platform/web/web_audio.h"

#include <emscripten.h>

#include <memory>
#include <unordered_set>

#include "engine/audio/mixer.h"
#include "engine/audio/mixer_link.h"
#include "engine/audio/remote_mixer.h"
#include "engine/platform/web/library.h"


namespace engine {

namespace {

// The script processor's smallest period, in frames at 48 kHz: 5.3 ms. The page takes
// the device's own period where that is longer.
constexpr int kScriptFrames = 256;
// tonvale_audio_worklet's answer: whether there is one, and how the page wants it.
constexpr int kWorklet = 1, kPostEach = 2, kProbe = 4;

class WorkletLink final : public RemoteMixer::Link {
public:
    void Post(const double* commands, int count) override { tonvale_audio_post(commands, count); }
    void Wake() override { tonvale_audio_wake(); }
    // Every clip goes as soon as the front hears of it (a voice of it may start before it
    // would have gone): the page copies its samples out once, for the worklet, and they
    // leave the heap here. The clip keeps its length, which is all a voice asks of it.
    void SendClip(int id, const AudioClipHandle& clip, bool) override {
        if (!sent_.insert(id).second) return;
        tonvale_audio_send_clip(id, clip->samples.data(), clip->channels, (int)clip->frames, clip->sampleRate);
        std::vector<int16_t>().swap(clip->samples);
    }

private:
    std::unordered_set<int> sent_;
};

// For the page's tests: every play position a player reads goes to the page as well.
class ProbedFront final : public MixerFront {
public:
    explicit ProbedFront(RemoteMixer& to) : to_(to) {}
    VoiceHandle Start(AudioClipHandle clip, float volume) override { return to_.Start(std::move(clip), volume); }
    void SetVolume(VoiceHandle v, float volume) override { to_.SetVolume(v, volume); }
    void Release(VoiceHandle v) override { to_.Release(v); }
    bool IsPlaying(VoiceHandle v) const override { return to_.IsPlaying(v); }
    int64_t Position(VoiceHandle v) const override {
        const int64_t p = to_.Position(v);
        tonvale_audio_probe(v.slot, (int)v.generation, (int)p);
        return p;
    }
    void GetSpectrum(float* out256) const override { to_.GetSpectrum(out256); }
    void ClipReady(const AudioClipHandle& clip) override { to_.ClipReady(clip); }

private:
    RemoteMixer& to_;
};

struct Worklet {
    explicit Worklet(RemoteMixer::Posting posting) : front(link, posting) {}
    WorkletLink link;
    RemoteMixer front;
    std::unique_ptr<ProbedFront> probed;
    int32_t voices[Mixer::kSlots * mixer_link::kVoiceReportSize];
    float window[kSpectrumSize];
};

// They live as long as the page: the browser calls back after Open has returned.
Worklet* g_worklet = nullptr;
Mixer* g_pulled = nullptr;

}  // namespace

MixerFront* WebAudio::Link() {
    if (g_worklet || open_) return front_;
    const int how = tonvale_audio_worklet();
    if (!(how & kWorklet)) return nullptr;
    g_worklet = new Worklet(how & kPostEach ? RemoteMixer::Posting::EachCommand : RemoteMixer::Posting::BatchPerFrame);
    tonvale_audio_open_worklet(g_worklet->voices, g_worklet->window);
    front_ = &g_worklet->front;
    return front_;
}

bool WebAudio::Open(Mixer& mixer, std::string* error) {
    if (Link()) {
        if (tonvale_audio_worklet() & kProbe) front_ = (g_worklet->probed = std::make_unique<ProbedFront>(g_worklet->front)).get();
        tonvale_audio_connect_worklet();
        open_ = true;
        return true;
    }
    g_pulled = &mixer;
    if (!tonvale_audio_open_script(kScriptFrames)) {
        g_pulled = nullptr;
        if (error) *error = "this browser has no Web Audio";
        return false;
    }
    open_ = true;
    return true;
}

void WebAudio::Flush() {
    if (g_worklet) g_worklet->front.Flush();
}

bool WebAudio::Running() const { return open_ && tonvale_audio_state() != 0; }

void WebAudio::Close() {
    // The script processor pulls on this thread too: with no mixer it pulls nothing. The
    // worklet's mixer is its own, and goes with the context.
    g_pulled = nullptr;
    open_ = false;
}

}  // namespace engine

// Called by the script processor for every period: `frames` interleaved stereo frames.
extern "C" EMSCRIPTEN_KEEPALIVE void tonvale_audio_pull(float* out, int frames) {
    if (engine::g_pulled) engine::g_pulled->Mix(out, frames);
}

// The worklet's newest report is in the buffers: `count` voices, and the window if any.
extern "C" EMSCRIPTEN_KEEPALIVE void tonvale_audio_report(int count, int hasWindow) {
    if (engine::Worklet* w = engine::g_worklet) w->front.Report(w->voices, count, hasWindow ? w->window : nullptr);
}

extern "C" EMSCRIPTEN_KEEPALIVE void tonvale_audio_flush() {
    if (engine::g_worklet) engine::g_worklet->front.Flush();
}
