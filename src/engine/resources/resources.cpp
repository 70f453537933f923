// The resource store: paths to files under the asset root, whole-file reads that refuse
// anything but a regular file of a bounded size, and the cache. The decoders are in
// image_decoder.cpp, audio_decoder.cpp and shader_source.cpp.
#include "engine/resources/resources.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

bool ReadFile(const std::string& path, std::vector<uint8_t>& out, size_t maxBytes, std::string* why) {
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
    out.resize((size_t)st.st_size);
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

void Resources::Warn(std::string message) {
    std::fprintf(stderr, "tonvale: warning: %s\n", message.c_str());
    warnings.push_back(std::move(message));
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

// Each loader fills `why` with the file it tried and what is wrong with it.
TextureHandle Resources::LoadTexture(std::string_view path) {
    return Load(textures_, path, "texture", [&](const std::string& base, std::string& why) -> TextureHandle {
        const std::string file = base + ".png";
        std::vector<uint8_t> bytes;
        TextureHandle t = ReadFile(file, bytes, kMaxTextureFileBytes, &why) ? DecodeImage(bytes, &why) : nullptr;
        if (!t) {
            why = file + " " + why;
            return nullptr;
        }
        if (keepTextureFiles) t->file = bytes;
        // The build's mip chain, "<path>@1.png" and on, each half the size of the last,
        // down to 1 x 1 (so never more levels than the bits of a side).
        for (int k = 1; k < 32 && ReadFile(base + "@" + std::to_string(k) + ".png", bytes, kMaxTextureFileBytes); ++k) {
            TextureHandle level = DecodeImage(bytes);
            if (!level || level->width != std::max(1, t->width >> k) || level->height != std::max(1, t->height >> k)) {
                Warn("mip level " + std::to_string(k) + " of '" + std::string(path) + "' is not half the size of the one before");
                t->levels.clear();
                break;
            }
            t->levels.push_back(std::move(level->rgba));
            if (level->width == 1 && level->height == 1) break;
        }
        return t;
    });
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
    return Load(clips_, path, "audio clip", [](const std::string& base, std::string& why) -> AudioClipHandle {
        // The WAV file when there is one, else the Ogg Vorbis file.
        std::string file = base + ".wav";
        std::error_code ec;
        if (!std::filesystem::exists(file, ec) && std::filesystem::exists(base + ".ogg", ec)) file = base + ".ogg";
        std::vector<uint8_t> bytes;
        AudioClipHandle c = ReadFile(file, bytes, kMaxClipFileBytes, &why) ? DecodeAudio(bytes, &why) : nullptr;
        if (!c) why = file + " " + why;
        return c;
    });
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
