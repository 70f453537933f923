// The program in the browser. main() runs once the page has downloaded the asset bundle:
// it registers the scenes, plans the decoding of the bundle and tells the page to show
// its start overlay. The overlay's tap makes the page's AudioContext (audio may start
// only from a gesture) and calls tonvale_start, which runs the frame loop from the intro
// on, as the desktop program does. The trace goes to the page line by line.
//
// Decoding never holds up the page: pictures and clips are decoded a few milliseconds at
// a time, between frames, from the moment the bundle is there (see app/prefetch.h). What
// the intro needs first is decoded first, and is finished before the intro starts. The
// rest goes to the browser's own decoders, which work off the main thread: the opaque
// pictures (the keys at every travel stage, the leather: 30 to 70 ms each with stb_image
// here) to createImageBitmap, the clips (10 ms each with stb_vorbis here) to an offline
// AudioContext's decodeAudioData, which needs no gesture. Either would hold up the audio
// callback, which runs on this same thread, for longer than its buffer lasts. What comes
// back is copied in (rows flipped; samples as 16-bit). Where the browser cannot, the
// engine's DecodeImage and DecodeAudio do it, between frames.
#include <emscripten.h>
#include <emscripten/html5.h>

#include <cmath>

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

#include "app/scenes.h"
#include "app/prefetch.h"
#include "engine/context.h"
#include "engine/runtime.h"

namespace {

constexpr const char* kRoot = "/assets";
// Decoding time per animation frame while the loop runs, and per slice before it does.
constexpr double kFrameBudgetMs = 4.0;
constexpr double kIdleBudgetMs = 12.0;

// They live as long as the page: the browser calls the frames after main has returned.
engine::Context* g_ctx = nullptr;
engine::RunConfig g_config;
engine::RunResult g_result;
app::Prefetch g_prefetch;
size_t g_traceSent = 0;
bool g_started = false;

// Items with the browser's decoders, by request number.
template <class Handle>
struct Requests {
    struct Request {
        std::function<void(Handle)> done;
        Handle result;
    };
    std::unordered_map<int, Request> open;
    int next = 1;

    // Hands `file` to the browser with `send`; false when it does not take it.
    template <class Send>
    bool Send(const std::string& file, std::function<void(Handle)> done, Send send) {
        const int id = next++;
        open[id] = {std::move(done), nullptr};
        if (send(id, file.c_str())) return true;
        open.erase(id);
        return false;
    }
    void Done(int id, bool ok) {
        auto it = open.find(id);
        if (it == open.end()) return;
        Request request = std::move(it->second);
        open.erase(it);
        request.done(ok ? request.result : nullptr);
    }
};
Requests<engine::TextureHandle> g_pictures;
Requests<engine::AudioClipHandle> g_clips;

}  // namespace

// Hands the PNG file `name` (in the bundle) to the browser's decoder; 0 when it does not
// take it. Only pictures without alpha: the browser's 2-D canvas keeps colours
// premultiplied by alpha, which would round the colours of soft edges, while opaque
// pictures come out exact. Two at a time, to keep the memory they take low.
EM_JS(int, tonvale_decode_picture, (int id, const char* name), {
    if (typeof createImageBitmap !== "function") return 0;
    let bytes;
    try {
        bytes = FS.readFile(UTF8ToString(name));
    } catch (e) {
        return 0;
    }
    // Colour type 2 (RGB), 0 (grey) or 3 (a palette), and no tRNS chunk making a colour
    // transparent.
    if (bytes.length < 33 || (bytes[25] !== 2 && bytes[25] !== 0 && bytes[25] !== 3)) return 0;
    for (let p = 8; p + 8 <= bytes.length;) {
        const size = ((bytes[p] << 24) | (bytes[p + 1] << 16) | (bytes[p + 2] << 8) | bytes[p + 3]) >>> 0;
        const type = String.fromCharCode(bytes[p + 4], bytes[p + 5], bytes[p + 6], bytes[p + 7]);
        if (type === "tRNS") return 0;
        if (type === "IDAT") break;
        p += 12 + size;
    }
    const queue = Module.tonvalePictures = Module.tonvalePictures || { waiting: [], busy: 0 };
    queue.waiting.push({ id: id, bytes: bytes });
    const pump = function() {
        while (queue.busy < 2 && queue.waiting.length) {
            const job = queue.waiting.shift();
            queue.busy++;
            createImageBitmap(new Blob([job.bytes], { type: "image/png" }),
                              { colorSpaceConversion: "none", premultiplyAlpha: "none" })
                .then(function(bitmap) {
                    // Copied out a band of rows per task, so the page never waits long.
                    // (A band taller than the picture would make a canvas past the browser's
                    // limits for a picture one pixel wide, which then reads as all zeros.)
                    const w = bitmap.width, h = bitmap.height, band = Math.max(1, Math.min(h, Math.floor(262144 / w)));
                    const canvas = typeof OffscreenCanvas === "function" ? new OffscreenCanvas(w, band)
                                                                         : document.createElement("canvas");
                    canvas.width = w;
                    canvas.height = band;
                    const g = canvas.getContext("2d", { willReadFrequently: true });
                    const at = Module._tonvale_picture_pixels(job.id, w, h);
                    if (!at) throw new Error("no room for the picture");
                    const row = w * 4;
                    return new Promise(function(done) {
                        let y0 = 0;
                        const copy = function() {
                            const n = Math.min(band, h - y0);
                            g.clearRect(0, 0, w, band);
                            g.drawImage(bitmap, 0, y0, w, n, 0, 0, w, n);
                            const rgba = g.getImageData(0, 0, w, n).data;
                            for (let y = 0; y < n; ++y)
                                HEAPU8.set(rgba.subarray(y * row, (y + 1) * row), at + (h - 1 - y0 - y) * row);
                            y0 += n;
                            if (y0 < h) {
                                setTimeout(copy, 0);
                                return;
                            }
                            bitmap.close();
                            Module._tonvale_picture_done(job.id, 1);
                            done();
                        };
                        copy();
                    });
                })
                .catch(function() { Module._tonvale_picture_done(job.id, 0); })
                .finally(function() {
                    queue.busy--;
                    pump();
                });
        }
    };
    pump();
    return 1;
});

// Decodes the Ogg (or WAV) clip `name` with an offline AudioContext; 0 when the browser
// has none. Four at a time.
EM_JS(int, tonvale_decode_clip, (int id, const char* name), {
    const Offline = window.OfflineAudioContext || window.webkitOfflineAudioContext;
    if (!Offline) return 0;
    const queue = Module.tonvaleClips = Module.tonvaleClips || { waiting: [], busy: 0, context: null };
    try {
        // At the mixer's rate: the clips are made at it, so nothing is resampled.
        queue.context = queue.context || new Offline(2, 1, 48000);
        queue.waiting.push({ id: id, bytes: FS.readFile(UTF8ToString(name)) });
    } catch (e) {
        return 0;
    }
    const pump = function() {
        while (queue.busy < 4 && queue.waiting.length) {
            const job = queue.waiting.shift();
            queue.busy++;
            // decodeAudioData takes the buffer it is given: a copy of the file's bytes.
            queue.context.decodeAudioData(job.bytes.slice().buffer)
                .then(function(buffer) {
                    const channels = buffer.numberOfChannels, frames = buffer.length;
                    const at = Module._tonvale_clip_samples(job.id, channels, frames, buffer.sampleRate);
                    if (!at) throw new Error("no room for the clip");
                    const out = HEAP16.subarray(at >> 1, (at >> 1) + frames * channels);
                    for (let c = 0; c < channels; ++c) {
                        const plane = buffer.getChannelData(c);
                        // 16-bit as stb_vorbis makes it: scaled by 32768, clamped.
                        for (let i = 0; i < frames; ++i)
                            out[i * channels + c] = Math.max(-32768, Math.min(32767, Math.round(plane[i] * 32768)));
                    }
                    Module._tonvale_clip_done(job.id, 1);
                })
                .catch(function() { Module._tonvale_clip_done(job.id, 0); })
                .finally(function() {
                    queue.busy--;
                    pump();
                });
        }
    };
    pump();
    return 1;
});

// The browser decoded a picture of width x height: where its RGBA rows go, bottom first.
extern "C" EMSCRIPTEN_KEEPALIVE uint8_t* tonvale_picture_pixels(int id, int width, int height) {
    auto it = g_pictures.open.find(id);
    if (it == g_pictures.open.end() || width <= 0 || height <= 0 || width > 16384 || height > 16384) return nullptr;
    auto t = std::make_shared<engine::Texture>();
    t->width = width;
    t->height = height;
    t->rgba.resize((size_t)width * height * 4);
    it->second.result = t;
    return t->rgba.data();
}

// The browser decoded a clip: where its interleaved 16-bit samples go.
extern "C" EMSCRIPTEN_KEEPALIVE int16_t* tonvale_clip_samples(int id, int channels, int frames, int rate) {
    auto it = g_clips.open.find(id);
    if (it == g_clips.open.end() || channels < 1 || channels > 8 || frames <= 0 || rate <= 0) return nullptr;
    auto c = std::make_shared<engine::AudioClip>();
    c->channels = channels;
    c->sampleRate = rate;
    c->frames = frames;
    c->samples.resize((size_t)frames * channels);
    it->second.result = c;
    return c->samples.data();
}

// The browser is done with an item: `ok` with its data in place, else it failed.
extern "C" EMSCRIPTEN_KEEPALIVE void tonvale_picture_done(int id, int ok) { g_pictures.Done(id, ok); }
extern "C" EMSCRIPTEN_KEEPALIVE void tonvale_clip_done(int id, int ok) { g_clips.Done(id, ok); }

EM_JS(void, tonvale_page_ready, (int items), {
    if (Module.tonvaleReady) Module.tonvaleReady(items);
});
EM_JS(void, tonvale_page_failed, (const char* message), {
    if (Module.tonvaleFailed) Module.tonvaleFailed(UTF8ToString(message));
});
EM_JS(void, tonvale_page_trace, (const char* line), {
    if (Module.tonvaleTrace) Module.tonvaleTrace(UTF8ToString(line));
});
EM_JS(void, tonvale_page_decoded, (int done, int total), {
    if (Module.tonvaleDecoded) Module.tonvaleDecoded(done, total);
});

namespace {

void SendTrace() {
    const std::vector<std::string>& lines = g_ctx->trace.Lines();
    for (; g_traceSent < lines.size(); ++g_traceSent) tonvale_page_trace(lines[g_traceSent].c_str());
}

// Decodes for `budgetMs`, and tells the page how far decoding has come.
void Decode(double budgetMs) {
    static int told = -1;
    if (g_prefetch.Decoded() + g_prefetch.Away() < g_prefetch.Total()) g_prefetch.Step(g_ctx->resources, budgetMs);
    if (g_prefetch.Decoded() != told) tonvale_page_decoded(told = g_prefetch.Decoded(), g_prefetch.Total());
}

// Before the tap: decode in slices, giving the page back between them; then wait for the
// browser's decoders.
void DecodeWhileIdle(void*) {
    if (g_started) return;  // the frames decode from now on
    Decode(kIdleBudgetMs);
    if (!g_prefetch.Done()) emscripten_async_call(DecodeWhileIdle, nullptr, g_prefetch.Away() ? 10 : 0);
}

}  // namespace

extern "C" EMSCRIPTEN_KEEPALIVE void tonvale_start() {
    if (g_started || !g_ctx) return;
    g_started = true;
    // What the intro shows and plays in its first frame is there before it starts.
    g_prefetch.FinishFirst(g_ctx->resources);
    g_config.headless = false;
    g_config.fontPath = std::string(kRoot) + "/Fonts/DejaVuSans.ttf";
    g_config.hook = [](engine::Context&, engine::FrameRequests&) {
        SendTrace();
        Decode(kFrameBudgetMs);
    };
    if (!engine::Run(*g_ctx, g_config, g_result)) tonvale_page_failed(g_result.error.c_str());
    SendTrace();
}

int main() {
    g_ctx = new engine::Context;
    app::RegisterScenes(*g_ctx);
    std::string error;
    if (!g_ctx->resources.SetRoot(kRoot, &error)) {
        tonvale_page_failed(error.c_str());
        return 0;
    }
    g_ctx->trace.Capture(true);
    // The pictures decoded ahead are for the surface the page shows: the canvas's CSS size
    // in device pixels, as the backend sizes it when it opens.
    double cssWidth = 0, cssHeight = 0;
    emscripten_get_element_css_size("#canvas", &cssWidth, &cssHeight);
    const double ratio = emscripten_get_device_pixel_ratio();
    g_ctx->resources.SetSurface((int)std::lround(cssWidth * ratio), (int)std::lround(cssHeight * ratio));
    g_prefetch.SetPictureDecoder([](const std::string& file, std::function<void(engine::TextureHandle)> done) {
        return g_pictures.Send(file, std::move(done), tonvale_decode_picture);
    });
    g_prefetch.SetClipDecoder([](const std::string& file, std::function<void(engine::AudioClipHandle)> done) {
        return g_clips.Send(file, std::move(done), tonvale_decode_clip);
    });
    g_prefetch.Plan(g_ctx->resources, {"Intro/", "UI/"});
    emscripten_async_call(DecodeWhileIdle, nullptr, 0);
    tonvale_page_ready(g_prefetch.Total());
    return 0;
}
