// The resource store: paths to files under the asset root, whole-file reads that refuse
// anything but a regular file of a bounded size, the cache, and the levels of a picture
// that the surface needs. The decoders are in image_decoder.cpp, audio_decoder.cpp and
// shader_source.cpp; the threads that decode pictures in picture_decode_pool.cpp.
#include "engine/resources/resources.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <cmath>
#include <filesystem>
#include <thread>
#include <unordered_set>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/log.h"
#include "engine/resources/picture_decode_pool.h"

namespace engine {

uint64_t NextResourceId() {
    static std::atomic<uint64_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

namespace {
std::string Size(size_t bytes) {
    return bytes >= (1u << 20) ? std::to_string(bytes >> 20) + " MiB" : std::to_string(bytes) + " bytes";
}
}  // namespace

bool ReadFile(const std::string& path, std::vector<uint8_t>& out, size_t maxBytes, std::string* why, size_t readBytes) {
    out.clear();
    auto fail = [&](std::string reason) {
        out.clear();
        if (why) *why = std::move(reason);
        return false;
    };
    // Non-blocking, so that a pipe in the asset folder cannot make the program wait for a
    // writer; it is refused below like every file that is not a regular one.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return fail(errno == ENOENT ? "does not exist" : std::string("cannot be opened (") + std::strerror(errno) + ")");
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0) return fail(std::string("cannot be read (") + std::strerror(errno) + ")");
    if (S_ISDIR(st.st_mode)) return fail("is a directory");
    if (!S_ISREG(st.st_mode)) return fail("is not a regular file");
    if ((uint64_t)st.st_size > maxBytes) return fail("is larger than " + Size(maxBytes));
    out.resize(std::min((size_t)st.st_size, readBytes));
    size_t got = 0;
    while (got < out.size()) {
        const ssize_t n = ::read(fd, out.data() + got, out.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail(std::string("cannot be read (") + std::strerror(errno) + ")");
        if (n == 0) break;  // it shrank while we read: what is there is the file
        got += (size_t)n;
    }
    out.resize(got);
    return true;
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

template <class H, class F>
H Resources::Load(std::unordered_map<std::string, H>& cache, std::string_view path, const char* kind, F&& load) {
    std::string key(path);
    auto it = cache.find(key);
    if (it != cache.end()) return it->second;
    std::string why = "there is no asset root";
    H h = root_.empty() ? nullptr : load(root_ + "/" + key, why);
    if (h) {
        h->path = key;
    } else {
        Warn(std::string("cannot load ") + kind + " '" + key + "': " + why);
    }
    cache.emplace(std::move(key), h);  // a missing file warns once
    return h;
}

Resources::Resources() = default;

int Resources::FirstLevelFor(int madeW, int madeH, int surfaceW, int surfaceH) {
    if (madeW <= 0 || madeH <= 0 || surfaceW <= 0 || surfaceH <= 0) return 0;
    // Texels per pixel where the surface draws the picture largest; the level nearest that
    // size (in steps of two) is drawn at most 1.41 times its size there.
    const double texels = std::max((double)madeW / surfaceW, (double)madeH / surfaceH) / kPicturesDrawnLarger;
    if (texels <= 1) return 0;
    return std::min(30, (int)std::floor(std::log2(texels) + 0.5));
}

void Resources::SetPicturesMadeFor(int width, int height) {
    madeForW_ = width;
    madeForH_ = height;
    SetSurface(surfaceW_, surfaceH_);
}

void Resources::SetSurface(int width, int height) {
    surfaceW_ = width;
    surfaceH_ = height;
    const int level = FirstLevelFor(madeForW_, madeForH_, width, height);
    if (level == firstLevel_) return;
    firstLevel_ = level;
    Grow();
}

void Resources::Grow() {
    // Pictures loaded from a coarser level than the surface needs now, and not being
    // decoded already (those come back here once handed over), are read again from the
    // level it needs; their GPU copies draw until the new pixels are up.
    for (auto& [path, t] : textures_) {
        if (!t || t->firstLevel <= firstLevel_ || !t->pendingFiles.empty() || root_.empty()) continue;
        int from = firstLevel_, w = 0, h = 0;
        std::vector<std::vector<uint8_t>> files;
        std::string why;
        if (!ReadLevels(path, root_ + "/" + path, from, w, h, files, why) || from >= t->firstLevel || w != t->width ||
            h != t->height)
            continue;
        t->firstLevel = from;
        std::vector<uint8_t>().swap(t->rgba);
        std::vector<std::vector<uint8_t>>().swap(t->levels);
        if (keepTextureFiles) t->file = files[0];
        t->opaque = ImageIsOpaque(files[0]);
        t->pendingFiles = std::move(files);
        // One the renderer has had draws on meanwhile; one it has not is waited for as usual.
        if (handedOver_.count(t.get())) growing_.insert(t.get());
        QueueDecoding(t);
    }
}

bool Resources::ReadLevels(std::string_view path, const std::string& base, int& from, int& width, int& height,
                           std::vector<std::vector<uint8_t>>& files, std::string& why) {
    files.clear();
    // Of the levels before `from` only the headers are read, for their sizes.
    auto name = [&](int k) { return base + (k ? "@" + std::to_string(k) : std::string()) + ".png"; };
    auto head = [&](int k) { return k < from ? kPngHeaderBytes : SIZE_MAX; };
    std::vector<std::vector<uint8_t>> all(1);
    if (!ReadFile(name(0), all[0], kMaxTextureFileBytes, &why, head(0)) || !ReadImageSize(all[0], width, height, &why)) {
        why = name(0) + " " + why;
        return false;
    }
    // The build's mip chain, "<path>@1.png" and on, each half the size of the last, down
    // to 1 x 1 (so never more levels than the bits of a side). A level that is not drops
    // the whole chain.
    std::vector<uint8_t> bytes;
    for (int k = 1; k < 32 && ReadFile(name(k), bytes, kMaxTextureFileBytes, nullptr, head(k)); ++k) {
        const int w = std::max(1, width >> k), h = std::max(1, height >> k);
        int fw = 0, fh = 0;
        if (!ReadImageSize(bytes, fw, fh) || fw != w || fh != h) {
            Warn("mip level " + std::to_string(k) + " of '" + std::string(path) + "' is not half the size of the one before");
            all.resize(1);
            break;
        }
        all.push_back(std::move(bytes));
        if (w == 1 && h == 1) break;
    }
    // A chain shorter than `from` starts at its last level, read whole now.
    const int wanted = from;
    from = std::clamp(from, 0, (int)all.size() - 1);
    if (from < wanted && !ReadFile(name(from), all[from], kMaxTextureFileBytes, &why)) {
        why = name(from) + " " + why;
        return false;
    }
    for (size_t k = (size_t)from; k < all.size(); ++k) files.push_back(std::move(all[k]));
    return true;
}

void Resources::QueueDecoding(const TextureHandle& t) {
    if (!decoder_) decoder_ = std::make_unique<PictureDecodePool>(decodeThreads);
    decoder_->Queue(t);
}

// Each loader fills `why` with the file it tried and what is wrong with it.
TextureHandle Resources::LoadTexture(std::string_view path) {
    const size_t before = textures_.size();
    TextureHandle t = LoadTextureFile(path);
    if (textures_.size() != before) ++textureGeneration_;
    if (t) textureScenes_[std::string(path)] = scene_;
    return t;
}

void Resources::DropTexturesOfEndedScenes() {
    for (auto it = textures_.begin(); it != textures_.end();) {
        const auto scene = textureScenes_.find(it->first);
        if (scene != textureScenes_.end() && scene->second != scene_ && it->second.use_count() == 1) {
            textureScenes_.erase(scene);
            handedOver_.erase(it->second.get());
            growing_.erase(it->second.get());
            it = textures_.erase(it);
            ++textureGeneration_;
        } else {
            ++it;
        }
    }
}

TextureHandle Resources::LoadTextureFile(std::string_view path) {
    return Load(textures_, path, "texture", [&](const std::string& base, std::string& why) -> TextureHandle {
        int from = firstLevel_, w = 0, h = 0;
        std::vector<std::vector<uint8_t>> files;
        if (!ReadLevels(path, base, from, w, h, files, why)) return nullptr;
        TextureHandle t;
        if (deferTextureDecoding) {
            t = std::make_shared<Texture>();
            t->opaque = ImageIsOpaque(files[0]);
        } else {
            // Decoded at once: the first level must, the chain as far as it does.
            t = DecodeImage(files[0], &why);
            const std::string file = base + (from ? "@" + std::to_string(from) : std::string()) + ".png";
            if (!t) {
                why = file + " " + why;
                return nullptr;
            }
            for (size_t k = 1; k < files.size(); ++k) {
                TextureHandle level = DecodeImage(files[k]);
                const int at = from + (int)k;
                if (!level || level->width != std::max(1, w >> at) || level->height != std::max(1, h >> at)) {
                    Warn("mip level " + std::to_string(at) + " of '" + std::string(path) +
                         "' is not half the size of the one before");
                    t->levels.clear();
                    break;
                }
                t->levels.push_back(std::move(level->rgba));
            }
        }
        t->width = w;
        t->height = h;
        t->firstLevel = from;
        if (keepTextureFiles) t->file = files[0];
        if (deferTextureDecoding) {
            t->pendingFiles = std::move(files);
            // Decoding starts now, while the scene goes on loading.
            QueueDecoding(t);
        }
        return t;
    });
}


void Resources::DecodeTextures(const std::vector<TextureHandle>& textures, const PictureUse& use) {
    std::unordered_set<Texture*> needed, growing;
    std::vector<const uint8_t*> levels;
    for (const TextureHandle& handle : textures) {
        if (!handle) continue;
        Texture& t = *handle;
        if (!t.pendingFiles.empty()) {
            QueueDecoding(handle);
            (growing_.count(&t) ? growing : needed).insert(&t);
            continue;
        }
        if (!t.HasPixels()) continue;
        levels.assign(1, t.rgba.data());
        for (const std::vector<uint8_t>& l : t.levels) levels.push_back(l.data());
        handedOver_.insert(&t);
        use(t, levels);
    }
    auto handOver = [&](Texture& t, DecodedPicture& d) {
        const size_t planned = t.pendingFiles.size();
        if (keepTextureFiles && t.file.empty()) t.file = std::move(t.pendingFiles[0]);
        std::vector<std::vector<uint8_t>>().swap(t.pendingFiles);
        growing_.erase(&t);
        if (d.levels.empty()) {
            Warn("cannot load texture '" + t.path + "': its pixels do not decode");
            t.width = t.height = 0;
        } else {
            if (d.levels.size() < planned) Warn("the mip chain of '" + t.path + "' does not decode");
            levels.clear();
            for (const PixelPages& l : d.levels) levels.push_back(l.data());
            handedOver_.insert(&t);
            use(t, levels);
        }
        d.Free();
    };
    // A scene's new pictures are waited for; pictures read again come when they are ready.
    for (auto* wanted : {&needed, &growing}) {
        const bool wait = wanted == &needed;
        while (!wanted->empty()) {
            DecodedPicture d;
            Texture* picture = decoder_->Take(*wanted, d, wait);
            if (!picture) break;
            wanted->erase(picture);
            handOver(*picture, d);
            if (!wait && decodeThreads == 0) break;  // decoded here: one per call
        }
    }
    // Pictures handed over at a coarser level than the surface needs by now.
    Grow();
}

void Resources::Provide(std::string_view path, TextureHandle t) {
    t->path = path;
    TextureHandle& slot = textures_[std::string(path)];
    growing_.erase(slot.get());
    handedOver_.erase(slot.get());
    slot = std::move(t);
    ++textureGeneration_;
}

std::vector<TextureHandle> Resources::LoadedTextures() const {
    std::vector<TextureHandle> all;
    for (const auto& [path, t] : textures_)
        if (t) all.push_back(t);
    // In path order, so that whatever is built from the list comes out the same every run.
    std::sort(all.begin(), all.end(), [](const TextureHandle& a, const TextureHandle& b) { return a->path < b->path; });
    return all;
}

void Resources::SetClipListener(std::function<void(const AudioClipHandle&)> listener) {
    clipListener_ = std::move(listener);
    if (!clipListener_) return;
    // In path order, so that every run hands them over alike.
    std::vector<AudioClipHandle> ready;
    for (const auto& [path, c] : clips_)
        if (c && c->frames > 0) ready.push_back(c);
    std::sort(ready.begin(), ready.end(), [](const AudioClipHandle& a, const AudioClipHandle& b) { return a->path < b->path; });
    for (const AudioClipHandle& c : ready) clipListener_(c);
}

AudioClipHandle Resources::ReadClip(const std::string& base, std::vector<uint8_t>& buffer, bool pack, std::string& why) {
    // The WAV file when there is one, else the Ogg Vorbis file.
    std::string file = base + ".wav";
    std::error_code ec;
    if (!std::filesystem::exists(file, ec) && std::filesystem::exists(base + ".ogg", ec)) file = base + ".ogg";
    AudioClipHandle c = ReadFile(file, buffer, kMaxClipFileBytes, &why) ? DecodeAudio(buffer, &why) : nullptr;
    if (!c) why = file + " " + why;
    if (c && pack) c->Pack();
    buffer.clear();
    return c;
}

AudioClipHandle Resources::LoadAudioClip(std::string_view path) {
    const bool loaded = clips_.count(std::string(path)) > 0;
    // Read into the one buffer that every clip's file goes through: a scene loads its
    // clips one after another, and fresh memory for each file would be faulted in anew.
    AudioClipHandle clip = Load(clips_, path, "audio clip",
                                [&](const std::string& base, std::string& why) { return ReadClip(base, clipFile_, packClips, why); });
    if (!loaded) ClipFilled(clip);
    return clip;
}

// A bank of clips being read: each thread takes the next file and reads it through a
// buffer of its own into its own entry, which only FinishClips looks at, after the join.
struct Resources::ClipBank {
    struct Read {
        std::string path;
        AudioClipHandle into;  // in the store already, empty
        AudioClipHandle clip;  // what was read, or null
        std::string why;
    };
    std::vector<Read> reads;
    std::atomic<size_t> next{0};
    std::vector<std::thread> threads;

    void Work(const std::string& root, bool pack) {
        std::vector<uint8_t> buffer;
        for (size_t k; (k = next.fetch_add(1)) < reads.size();)
            reads[k].clip = ReadClip(root + "/" + reads[k].path, buffer, pack, reads[k].why);
    }
};

std::vector<AudioClipHandle> Resources::LoadAudioClips(const std::vector<std::string>& paths) {
    FinishClips();  // one bank at a time
    auto bank = std::make_unique<ClipBank>();
    // Each clip not in the store yet goes in empty (no voice starts on it), once.
    for (const std::string& path : paths) {
        if (root_.empty() || clips_.count(path)) continue;
        auto into = std::make_shared<AudioClip>();
        into->path = path;
        clips_.emplace(path, into);
        bank->reads.push_back({path, into, nullptr, {}});
    }
    std::vector<AudioClipHandle> clips;
    for (const std::string& path : paths)
        clips.push_back(Load(clips_, path, "audio clip", [](const std::string&, std::string&) { return AudioClipHandle(); }));
    // In the background the threads read it all; else this thread is one of them.
    const int threads = std::min<int>(decodeThreads, (int)bank->reads.size());
    const bool here = !clipsInBackground || threads == 0;
    for (int t = here ? 1 : 0; t < threads; ++t)
        bank->threads.emplace_back([b = bank.get(), root = root_, pack = packClips] { b->Work(root, pack); });
    if (here) bank->Work(root_, packClips);
    bankBusy_ = std::move(bank);
    if (!here) return clips;
    FinishClips();
    // A clip that did not load is not in the store.
    for (size_t i = 0; i < paths.size(); ++i) clips[i] = clips_[paths[i]];
    return clips;
}

void Resources::FinishClips() {
    if (!bankBusy_) return;
    const std::unique_ptr<ClipBank> bank = std::move(bankBusy_);
    for (std::thread& t : bank->threads) t.join();
    // Into the store in order, warned about as one load at a time would be. The frame
    // count goes last: until it is set the clip stays empty to a voice.
    for (ClipBank::Read& r : bank->reads) {
        if (!r.clip) {
            Warn("cannot load audio clip '" + r.path + "': " + r.why);
            auto it = clips_.find(r.path);
            if (it != clips_.end() && it->second == r.into) it->second = nullptr;  // a missing file warns once
            continue;
        }
        AudioClip& into = *r.into;
        into.channels = r.clip->channels;
        into.sampleRate = r.clip->sampleRate;
        into.samples = std::move(r.clip->samples);
        into.packed = std::move(r.clip->packed);
        into.frames = r.clip->frames;
        ClipFilled(r.into);
    }
}

Resources::~Resources() {
    if (bankBusy_)
        for (std::thread& t : bankBusy_->threads) t.join();
}

ShaderHandle Resources::LoadShader(std::string_view path) {
    return Load(shaders_, path, "shader", [](const std::string& base, std::string& why) -> ShaderHandle {
        const std::string file = base + ".glsl";
        std::vector<uint8_t> bytes;
        ShaderHandle s = ReadFile(file, bytes, kMaxShaderFileBytes, &why)
                             ? ParseShader(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), &why)
                             : nullptr;
        if (!s) why = file + " " + why;
        return s;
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
