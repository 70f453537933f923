// The resource store and its decoders (stb_image for pictures, a WAV reader and
// stb_vorbis for clips, the two-section GLSL format for shaders).
#include "engine/resources/resources.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <list>
#include <unordered_set>

#include <unistd.h>

#define STB_VORBIS_HEADER_ONLY
#include <stb_image.h>
#include <stb_vorbis.h>

namespace engine {

uint64_t NextResourceId() {
    static std::atomic<uint64_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

bool ReadFile(const std::string& path, std::vector<uint8_t>& out) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    f.seekg(0, std::ios::end);
    std::streamoff size = f.tellg();
    if (size < 0) return false;
    f.seekg(0);
    out.resize((size_t)size);
    f.read(reinterpret_cast<char*>(out.data()), size);
    return (bool)f;
}

TextureHandle DecodeImage(const std::vector<uint8_t>& bytes) {
    if (bytes.empty()) return nullptr;
    int w = 0, h = 0, n = 0;
    stbi_uc* px = stbi_load_from_memory(bytes.data(), (int)bytes.size(), &w, &h, &n, 4);
    if (!px) return nullptr;
    auto t = std::make_shared<Texture>();
    t->width = w;
    t->height = h;
    t->rgba.resize((size_t)w * h * 4);
    // Flip, so that row 0 is the picture's bottom row, as texture coordinates count.
    for (int y = 0; y < h; ++y)
        std::memcpy(&t->rgba[(size_t)(h - 1 - y) * w * 4], px + (size_t)y * w * 4, (size_t)w * 4);
    stbi_image_free(px);
    return t;
}

namespace {
uint32_t U32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24; }
uint16_t U16(const uint8_t* p) { return (uint16_t)(p[0] | p[1] << 8); }

AudioClipHandle DecodeWav(const std::vector<uint8_t>& b) {
    if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) || std::memcmp(b.data() + 8, "WAVE", 4)) return nullptr;
    int format = 0, channels = 0, rate = 0, bits = 0;
    const uint8_t* data = nullptr;
    size_t dataSize = 0;
    size_t p = 12;
    while (p + 8 <= b.size()) {
        uint32_t size = U32(&b[p + 4]);
        size_t body = p + 8;
        if (size > b.size() - body) return nullptr;  // truncated chunk
        if (!std::memcmp(&b[p], "fmt ", 4) && size >= 16) {
            format = U16(&b[body]);
            channels = U16(&b[body + 2]);
            rate = (int)U32(&b[body + 4]);
            bits = U16(&b[body + 14]);
            if (format == 0xFFFE && size >= 26) format = U16(&b[body + 24]);
        } else if (!std::memcmp(&b[p], "data", 4)) {
            data = &b[body];
            dataSize = size;
        }
        p = body + size + (size & 1);
    }
    if (!data || channels < 1 || channels > 8 || rate <= 0 || rate > 384000) return nullptr;
    if (!((format == 1 && (bits == 16 || bits == 24 || bits == 8)) || (format == 3 && bits == 32))) return nullptr;
    int bytesPer = bits / 8;
    size_t frames = dataSize / ((size_t)bytesPer * channels);
    if (frames == 0) return nullptr;
    auto clip = std::make_shared<AudioClip>();
    clip->channels = channels;
    clip->sampleRate = rate;
    clip->frames = (int64_t)frames;
    clip->samples.resize(frames * channels);
    for (size_t i = 0; i < frames * channels; ++i) {
        const uint8_t* s = data + i * bytesPer;
        int16_t v;
        if (bits == 16) {
            v = (int16_t)U16(s);
        } else if (bits == 24) {
            v = (int16_t)(s[1] | s[2] << 8);
        } else if (bits == 8) {
            v = (int16_t)((s[0] - 128) << 8);
        } else {
            float f;
            std::memcpy(&f, s, 4);
            if (!(f == f)) f = 0;
            f = f < -1 ? -1 : f > 1 ? 1 : f;
            v = (int16_t)(f * 32767.0f);
        }
        clip->samples[i] = v;
    }
    return clip;
}

AudioClipHandle DecodeOgg(const std::vector<uint8_t>& b) {
    int channels = 0, rate = 0;
    short* out = nullptr;
    int frames = stb_vorbis_decode_memory(b.data(), (int)b.size(), &channels, &rate, &out);
    if (frames <= 0 || !out || channels < 1) {
        free(out);
        return nullptr;
    }
    auto clip = std::make_shared<AudioClip>();
    clip->channels = channels;
    clip->sampleRate = rate;
    clip->frames = frames;
    clip->samples.assign(out, out + (size_t)frames * channels);
    free(out);
    return clip;
}
}  // namespace

AudioClipHandle DecodeAudio(const std::vector<uint8_t>& bytes) {
    if (bytes.size() >= 4 && !std::memcmp(bytes.data(), "RIFF", 4)) return DecodeWav(bytes);
    if (bytes.size() >= 4 && !std::memcmp(bytes.data(), "OggS", 4)) return DecodeOgg(bytes);
    return nullptr;
}

ShaderHandle ParseShader(std::string_view src) {
    auto vs = src.find("// @vertex");
    auto fs = src.find("// @fragment");
    if (vs == std::string_view::npos || fs == std::string_view::npos || fs < vs) return nullptr;
    auto shader = std::make_shared<Shader>();
    auto line = [&](size_t at) {
        size_t e = src.find('\n', at);
        return e == std::string_view::npos ? src.size() : e + 1;
    };
    shader->vertexSource = std::string(src.substr(line(vs), fs - line(vs)));
    shader->fragmentSource = std::string(src.substr(line(fs)));
    shader->blend = src.find("// @blend off") == std::string_view::npos;
    return shader;
}

bool Resources::SetRoot(const std::string& root, std::string* error) {
    std::error_code ec;
    if (!std::filesystem::is_directory(root, ec)) {
        if (error) *error = "asset root '" + root + "' is not a directory";
        root_.clear();
        return false;
    }
    root_ = root;
    return true;
}

std::string Resources::DefaultRoot() {
    if (const char* env = std::getenv("TONVALE_ASSETS"); env && *env) return env;
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return "assets";
    buf[n] = 0;
    return (std::filesystem::path(buf).parent_path() / "assets").string();
}

void Resources::Warn(std::string message) {
    std::fprintf(stderr, "tonvale: warning: %s\n", message.c_str());
    warnings.push_back(std::move(message));
}

template <class H, class F>
H Resources::Load(std::unordered_map<std::string, H>& cache, std::string_view path, const char* kind, F&& load) {
    std::string key(path);
    auto it = cache.find(key);
    if (it != cache.end()) return it->second;
    H h = load(key);
    if (h) {
        h->path = key;
    } else {
        Warn(std::string("cannot load ") + kind + " '" + key + "'");
    }
    cache.emplace(std::move(key), h);  // a missing file warns once
    return h;
}

namespace {

// The largest picture side the store accepts: far above any texture a GPU takes, and
// small enough that width * height * 4 cannot overflow.
constexpr int kMaxPictureSide = 16384;

// The size in a picture file's header, without decoding it; false when it is not a picture
// stb_image can read or its size is out of range.
bool PictureSize(const std::vector<uint8_t>& bytes, int& w, int& h) {
    int n = 0;
    if (bytes.empty() || !stbi_info_from_memory(bytes.data(), (int)bytes.size(), &w, &h, &n)) return false;
    return w > 0 && h > 0 && w <= kMaxPictureSide && h <= kMaxPictureSide;
}

// Turns stb_image's rows (top row first) upside down where they are, so that no second
// copy of the picture is ever made.
void FlipRows(uint8_t* px, int w, int h) {
    const size_t row = (size_t)w * 4;
    std::vector<uint8_t> tmp(row);
    for (int y = 0; y < h / 2; ++y) {
        uint8_t* a = px + (size_t)y * row;
        uint8_t* b = px + (size_t)(h - 1 - y) * row;
        std::memcpy(tmp.data(), a, row);
        std::memcpy(a, b, row);
        std::memcpy(b, tmp.data(), row);
    }
}

// One pending picture's levels, decoded by stb_image (freed with stbi_image_free).
struct DecodedPicture {
    std::vector<uint8_t*> levels;
    void Free() {
        for (uint8_t* p : levels) stbi_image_free(p);
        levels.clear();
    }
};

// Decodes level 0 and as much of the chain as decodes at its expected size. Runs on a
// worker thread: it touches nothing but its own texture's files and the result.
void DecodePending(const Texture& t, DecodedPicture& out) {
    for (size_t k = 0; k < t.pendingFiles.size(); ++k) {
        const std::vector<uint8_t>& f = t.pendingFiles[k];
        int w = 0, h = 0, n = 0;
        uint8_t* px = stbi_load_from_memory(f.data(), (int)f.size(), &w, &h, &n, 4);
        if (!px || w != std::max(1, t.width >> k) || h != std::max(1, t.height >> k)) {
            stbi_image_free(px);
            break;
        }
        FlipRows(px, w, h);
        out.levels.push_back(px);
    }
}

}  // namespace

// Decodes queued pictures on worker threads, at most `ahead` of them decoded or under
// way and not yet taken, so that the pictures held decoded stay few whatever the scene.
class PictureDecodePool {
public:
    PictureDecodePool(int threads) : threads_(threads), ahead_(std::max(1, threads)) {}
    ~PictureDecodePool() {
        {
            std::lock_guard<std::mutex> lock(m_);
            stop_ = true;
        }
        changed_.notify_all();
        for (std::thread& w : workers_) w.join();
        for (Job& j : jobs_) j.decoded.Free();
    }

    void Queue(const TextureHandle& t) {
        std::lock_guard<std::mutex> lock(m_);
        if (!known_.insert(t.get()).second) return;
        jobs_.push_back({t, Job::Queued, {}});
        if ((int)workers_.size() < threads_) workers_.emplace_back([this] { Work(); });
        changed_.notify_all();
    }

    // One picture of `wanted` with its levels: one decoded already, else one under way
    // (waited for), else one still queued (decoded here); nullptr when none is queued.
    Texture* Take(const std::unordered_set<Texture*>& wanted, DecodedPicture& out) {
        std::unique_lock<std::mutex> lock(m_);
        for (;;) {
            bool underWay = false;
            for (auto it = jobs_.begin(); it != jobs_.end(); ++it) {
                if (!wanted.count(it->texture.get()) || it->state != Job::Done) continue;
                return Finish(it, out);
            }
            for (auto it = jobs_.begin(); it != jobs_.end(); ++it) {
                if (!wanted.count(it->texture.get())) continue;
                if (it->state == Job::Working) underWay = true;
                if (it->state != Job::Queued) continue;
                it->state = Job::Working;
                ++busy_;
                lock.unlock();
                DecodedPicture d;
                DecodePending(*it->texture, d);
                lock.lock();
                it->decoded = std::move(d);
                return Finish(it, out);
            }
            if (!underWay) return nullptr;
            changed_.wait(lock);
        }
    }

private:
    struct Job {
        TextureHandle texture;
        enum { Queued, Working, Done } state;
        DecodedPicture decoded;
    };

    Texture* Finish(std::list<Job>::iterator it, DecodedPicture& out) {
        Texture* t = it->texture.get();
        out = std::move(it->decoded);
        known_.erase(t);
        jobs_.erase(it);
        --busy_;
        changed_.notify_all();
        return t;
    }

    void Work() {
        std::unique_lock<std::mutex> lock(m_);
        for (;;) {
            auto next = jobs_.end();
            changed_.wait(lock, [&] {
                if (stop_) return true;
                if (busy_ >= ahead_) return false;
                next = std::find_if(jobs_.begin(), jobs_.end(), [](const Job& j) { return j.state == Job::Queued; });
                return next != jobs_.end();
            });
            if (stop_) return;
            next->state = Job::Working;
            ++busy_;
            lock.unlock();
            DecodedPicture d;
            DecodePending(*next->texture, d);
            lock.lock();
            next->decoded = std::move(d);
            next->state = Job::Done;
            changed_.notify_all();
        }
    }

    const int threads_, ahead_;
    std::mutex m_;
    std::condition_variable changed_;
    std::list<Job> jobs_;  // in the order of loading; std::list keeps iterators of other jobs valid
    std::unordered_set<Texture*> known_;
    int busy_ = 0;  // jobs under way or decoded and not taken
    bool stop_ = false;
    std::vector<std::thread> workers_;
};

TextureHandle Resources::LoadTexture(std::string_view path) {
    return Load(textures_, path, "texture", [&](const std::string& p) -> TextureHandle {
        std::vector<uint8_t> bytes;
        if (root_.empty() || !ReadFile(root_ + "/" + p + ".png", bytes)) return nullptr;
        TextureHandle t;
        if (deferTextureDecoding) {
            t = std::make_shared<Texture>();
            if (!PictureSize(bytes, t->width, t->height)) return nullptr;
            t->pendingFiles.push_back(std::move(bytes));
        } else {
            t = DecodeImage(bytes);
            if (!t) return nullptr;
        }
        // The build's mip chain, "<path>@1.png" and on, each half the size of the last.
        for (int k = 1; ReadFile(root_ + "/" + p + "@" + std::to_string(k) + ".png", bytes); ++k) {
            const int w = std::max(1, t->width >> k), h = std::max(1, t->height >> k);
            int fw = 0, fh = 0;
            TextureHandle level;
            const bool fits = deferTextureDecoding ? PictureSize(bytes, fw, fh) && fw == w && fh == h
                                                   : (level = DecodeImage(bytes)) && level->width == w && level->height == h;
            if (!fits) {
                Warn("mip level " + std::to_string(k) + " of '" + p + "' is not half the size of the one before");
                t->levels.clear();
                if (!t->pendingFiles.empty()) t->pendingFiles.resize(1);
                break;
            }
            if (deferTextureDecoding)
                t->pendingFiles.push_back(std::move(bytes));
            else
                t->levels.push_back(std::move(level->rgba));
        }
        if (keepTextureFiles) ReadFile(root_ + "/" + p + ".png", t->file);
        if (!t->pendingFiles.empty()) {
            // Decoding starts now, while the scene goes on loading.
            if (!decoder_) decoder_ = std::make_unique<PictureDecodePool>(decodeThreads);
            decoder_->Queue(t);
        }
        return t;
    });
}

int Resources::DecodeThreads() {
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
    return 0;
#else
    return (int)std::min(4u, std::thread::hardware_concurrency());
#endif
}

Resources::Resources() = default;
Resources::~Resources() = default;

void Resources::DecodeTextures(const std::vector<TextureHandle>& textures, const PictureUse& use) {
    std::unordered_set<Texture*> wanted;
    std::vector<const uint8_t*> levels;
    for (const TextureHandle& handle : textures) {
        if (!handle) continue;
        Texture& t = *handle;
        if (!t.pendingFiles.empty()) {
            if (!decoder_) decoder_ = std::make_unique<PictureDecodePool>(decodeThreads);
            decoder_->Queue(handle);
            wanted.insert(&t);
            continue;
        }
        if (t.width <= 0 || t.height <= 0 || t.rgba.size() < (size_t)t.width * t.height * 4) continue;
        levels.assign(1, t.rgba.data());
        for (const std::vector<uint8_t>& l : t.levels) levels.push_back(l.data());
        use(t, levels);
    }
    while (!wanted.empty()) {
        DecodedPicture d;
        Texture* picture = decoder_->Take(wanted, d);
        if (!picture) break;
        Texture& t = *picture;
        wanted.erase(picture);
        const size_t planned = t.pendingFiles.size();
        if (keepTextureFiles && t.file.empty()) t.file = std::move(t.pendingFiles[0]);
        std::vector<std::vector<uint8_t>>().swap(t.pendingFiles);
        if (d.levels.empty()) {
            Warn("cannot decode texture '" + t.path + "'");
            t.width = t.height = 0;
        } else {
            if (d.levels.size() < planned) Warn("the mip chain of '" + t.path + "' does not decode");
            levels.assign(d.levels.begin(), d.levels.end());
            use(t, levels);
        }
        d.Free();
    }
}

std::vector<TextureHandle> Resources::LoadedTextures() const {
    std::vector<TextureHandle> all;
    for (const auto& [path, t] : textures_)
        if (t) all.push_back(t);
    // In path order, so that whatever is built from the list comes out the same every run.
    std::sort(all.begin(), all.end(), [](const TextureHandle& a, const TextureHandle& b) { return a->path < b->path; });
    return all;
}

AudioClipHandle Resources::LoadAudioClip(std::string_view path) {
    return Load(clips_, path, "audio clip", [&](const std::string& p) -> AudioClipHandle {
        std::vector<uint8_t> bytes;
        if (root_.empty()) return nullptr;
        if (ReadFile(root_ + "/" + p + ".wav", bytes) || ReadFile(root_ + "/" + p + ".ogg", bytes))
            return DecodeAudio(bytes);
        return nullptr;
    });
}

ShaderHandle Resources::LoadShader(std::string_view path) {
    return Load(shaders_, path, "shader", [&](const std::string& p) -> ShaderHandle {
        std::vector<uint8_t> bytes;
        if (root_.empty() || !ReadFile(root_ + "/" + p + ".glsl", bytes)) return nullptr;
        return ParseShader(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    });
}

TextureHandle Resources::CreateTexture(int width, int height) {
    auto t = std::make_shared<Texture>();
    t->width = width;
    t->height = height;
    t->rgba.assign((size_t)width * height * 4, 255);
    return t;
}

}  // namespace engine
