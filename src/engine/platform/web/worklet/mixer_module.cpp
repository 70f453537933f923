// The audio worklet's own small wasm module: the engine's mixer behind a MixerHost, and
// these few functions for the worklet's script (mixer_worklet.js), which instantiates it
// in the audio thread's scope. Built on its own (web/worklet.cmake) from this file and
// the engine's audio code, with no runtime of emscripten's: it imports nothing but the
// notice that its memory grew.
#include <cstdint>
#include <vector>

#include "engine/audio/mixer_host.h"
#include "engine/audio/mixer_link.h"

namespace {

constexpr int kMaxFrames = 1024;  // a render quantum is 128 frames; room for larger ones

engine::MixerHost* g_host = nullptr;
std::vector<double> g_commands;
float g_mixed[2 * kMaxFrames];   // interleaved, as the mixer writes it
float g_planes[2 * kMaxFrames];  // left, then right, as the browser's outputs take it
int32_t g_report[engine::Mixer::kSlots * engine::mixer_link::kVoiceReportSize];
float g_window[engine::kSpectrumSize];

}  // namespace

#define EXPORT(name) extern "C" __attribute__((export_name(#name)))

EXPORT(tonvale_mixer_init) int tonvale_mixer_init(int rate) {
    if (!g_host && rate > 0) g_host = new engine::MixerHost(rate);
    return g_host != nullptr;
}

// Where the samples of clip `id` go; 0 when the clip is out of bounds.
EXPORT(tonvale_mixer_clip) int16_t* tonvale_mixer_clip(int id, int channels, int frames, int rate) {
    return g_host ? g_host->AddClip(id, channels, frames, rate) : nullptr;
}

// Room for `count` commands, which the script fills and then applies.
EXPORT(tonvale_mixer_commands) double* tonvale_mixer_commands(int count) {
    g_commands.resize((size_t)count * engine::mixer_link::kCommandSize);
    return g_commands.data();
}
EXPORT(tonvale_mixer_apply) void tonvale_mixer_apply(int count) {
    if (g_host && (size_t)count * engine::mixer_link::kCommandSize <= g_commands.size())
        g_host->Apply(g_commands.data(), count);
}

// Mixes `frames` and returns them as two planes: left, then right.
EXPORT(tonvale_mixer_render) float* tonvale_mixer_render(int frames) {
    if (!g_host || frames <= 0 || frames > kMaxFrames) return nullptr;
    g_host->Mix(g_mixed, frames);
    for (int i = 0; i < frames; ++i) {
        g_planes[i] = g_mixed[2 * i];
        g_planes[frames + i] = g_mixed[2 * i + 1];
    }
    return g_planes;
}

// The report after a block: the number of voices, whose figures tonvale_mixer_voices
// points at; tonvale_mixer_window gives the output window while the spectrum is on, else 0.
EXPORT(tonvale_mixer_report) int tonvale_mixer_report() { return g_host ? g_host->Report(g_report) : 0; }
EXPORT(tonvale_mixer_voices) int32_t* tonvale_mixer_voices() { return g_report; }
EXPORT(tonvale_mixer_window) float* tonvale_mixer_window() {
    if (!g_host || !g_host->SpectrumOn()) return nullptr;
    g_host->Window(g_window);
    return g_window;
}
// Voices the mixer is mixing, fade-outs included (for the worklet's own timing figures).
EXPORT(tonvale_mixer_active) int tonvale_mixer_active() { return g_host ? g_host->mixer().ActiveVoices() : 0; }
