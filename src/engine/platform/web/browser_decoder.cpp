// The browser's decoders, the C++ side: requests by number, and the items the library's
// answers are copied into (its JavaScript is in tonvale_library.js).
#include "engine/platform/web/browser_decoder.h"

#include <emscripten.h>

#include <memory>
#include <unordered_map>

#include "engine/platform/web/library.h"
#include "engine/resources/assets.h"

namespace engine {

namespace {

// Items with the browser's decoders, by request number.
template <class Item>
struct Requests {
    using Handle = std::shared_ptr<Item>;
    struct Request {
        std::function<void(Handle)> done;
        Handle result;
    };
    std::unordered_map<int, Request> open;
    int next = 1;

    // Hands `file` to the browser with `send`; false when it does not take it.
    bool Send(const std::string& file, std::function<void(Handle)> done, int (*send)(int, const char*)) {
        const int id = next++;
        open[id] = {std::move(done), nullptr};
        if (send(id, file.c_str())) return true;
        open.erase(id);
        return false;
    }
    // The item that the browser decoded for request `id`, or null when none is open.
    Handle* Result(int id) {
        auto it = open.find(id);
        return it == open.end() ? nullptr : &it->second.result;
    }
    void Done(int id, bool ok) {
        auto it = open.find(id);
        if (it == open.end()) return;
        Request request = std::move(it->second);
        open.erase(it);
        request.done(ok ? request.result : nullptr);
    }
};

class Decoder final : public OffloadDecoder {
public:
    bool Picture(const std::string& file, std::function<void(TextureHandle)> done) override {
        return pictures.Send(file, std::move(done), tonvale_decode_picture);
    }
    bool Clip(const std::string& file, std::function<void(AudioClipHandle)> done) override {
        return clips.Send(file, std::move(done), tonvale_decode_clip);
    }

    Requests<Texture> pictures;
    Requests<AudioClip> clips;
};

Decoder& TheDecoder() {
    static Decoder decoder;
    return decoder;
}

}  // namespace

OffloadDecoder& BrowserDecoder() { return TheDecoder(); }

}  // namespace engine

// The browser decoded a picture of width x height: where its RGBA rows go, bottom first.
extern "C" EMSCRIPTEN_KEEPALIVE uint8_t* tonvale_picture_pixels(int id, int width, int height) {
    engine::TextureHandle* result = engine::TheDecoder().pictures.Result(id);
    if (!result || width <= 0 || height <= 0 || width > 16384 || height > 16384) return nullptr;
    auto t = std::make_shared<engine::Texture>();
    t->width = width;
    t->height = height;
    t->rgba.resize((size_t)width * height * 4);
    t->opaque = true;  // only pictures without alpha go to the browser's decoder
    *result = t;
    return t->rgba.data();
}

// The browser decoded a clip: where its interleaved 16-bit samples go.
extern "C" EMSCRIPTEN_KEEPALIVE int16_t* tonvale_clip_samples(int id, int channels, int frames, int rate) {
    engine::AudioClipHandle* result = engine::TheDecoder().clips.Result(id);
    if (!result || channels < 1 || channels > 8 || frames <= 0 || rate <= 0) return nullptr;
    auto c = std::make_shared<engine::AudioClip>();
    c->channels = channels;
    c->sampleRate = rate;
    c->frames = frames;
    c->samples.resize((size_t)frames * channels);
    *result = c;
    return c->samples.data();
}

// The browser is done with an item: `ok` with its data in place, else it failed.
extern "C" EMSCRIPTEN_KEEPALIVE void tonvale_picture_done(int id, int ok) { engine::TheDecoder().pictures.Done(id, ok); }
extern "C" EMSCRIPTEN_KEEPALIVE void tonvale_clip_done(int id, int ok) { engine::TheDecoder().clips.Done(id, ok); }
