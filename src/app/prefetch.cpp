// Decoding an asset root ahead of need, a little at a time.
#include "app/prefetch.h"

#include <algorithm>
#include <chrono>
#include <filesystem>

namespace app {

namespace fs = std::filesystem;

void Prefetch::Plan(engine::Resources& resources, const std::vector<std::string>& first) {
    items_.clear();
    next_ = 0;
    away_ = 0;
    std::error_code ec;
    const fs::path root = resources.Root();
    if (root.empty() || !fs::is_directory(root, ec)) return;
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        const fs::path& file = it->path();
        const std::string ext = file.extension().string();
        if (ext != ".png" && ext != ".ogg" && ext != ".wav") continue;
        Item item;
        item.file = file.string();
        item.path = fs::relative(file, root, ec).replace_extension().generic_string();
        item.clip = ext != ".png";
        for (const std::string& prefix : first) item.first = item.first || item.path.rfind(prefix, 0) == 0;
        items_.push_back(std::move(item));
    }
    // The first items in front; otherwise in path order, so every run decodes alike. A
    // clip as WAV and as Ogg is one item: the WAV, as the store loads it.
    std::sort(items_.begin(), items_.end(), [](const Item& a, const Item& b) {
        if (a.first != b.first) return a.first;
        if (a.clip != b.clip) return !a.clip;  // a scene shows its pictures before it plays
        if (a.path != b.path) return a.path < b.path;
        return a.file > b.file;  // ".wav" before ".ogg"
    });
    items_.erase(std::unique(items_.begin(), items_.end(),
                             [](const Item& a, const Item& b) { return a.clip == b.clip && a.path == b.path; }),
                 items_.end());
    for (Item& item : items_) {
        if (!item.clip || item.first) continue;
        item.placeholder = std::make_shared<engine::AudioClip>();
        resources.Provide(item.path, item.placeholder);
    }
}

void Prefetch::Store(engine::Resources& resources, const Item& item, engine::TextureHandle picture) {
    // A broken picture is left to the scene's own load, which warns about it.
    if (picture) resources.Provide(item.path, picture);
}

void Prefetch::Store(engine::Resources& resources, const Item& item, engine::AudioClipHandle clip) {
    if (!item.placeholder) {
        if (clip) resources.Provide(item.path, clip);
        return;
    }
    if (!clip) {
        resources.Warn("cannot load audio clip '" + item.path + "'");
        return;
    }
    // The frame count last: until it is set the clip stays empty to a voice.
    engine::AudioClip& into = *item.placeholder;
    into.channels = clip->channels;
    into.sampleRate = clip->sampleRate;
    into.samples = std::move(clip->samples);
    into.frames = clip->frames;
}

void Prefetch::Decode(engine::Resources& resources, const Item& item, bool here) {
    // The decoder's answer comes later: it keeps its own copy of the item.
    auto away = [this, &resources, item](auto& decoder, auto result) {
        using Handle = decltype(result);
        if (!decoder) return false;
        ++away_;
        const bool taken = decoder(item.file, [this, &resources, item](Handle h) {
            --away_;
            if (!h) {
                // The decoder could not after all: here, then.
                std::vector<uint8_t> bytes;
                if (engine::ReadFile(item.file, bytes)) {
                    if constexpr (std::is_same_v<Handle, engine::TextureHandle>)
                        h = engine::DecodeImage(bytes);
                    else
                        h = engine::DecodeAudio(bytes);
                }
            }
            Store(resources, item, h);
        });
        if (!taken) --away_;
        return taken;
    };
    std::vector<uint8_t> bytes;
    if (!item.clip) {
        if (!here && away(pictureDecoder_, engine::TextureHandle())) return;
        Store(resources, item, engine::ReadFile(item.file, bytes) ? engine::DecodeImage(bytes) : nullptr);
    } else {
        if (!here && away(clipDecoder_, engine::AudioClipHandle())) return;
        Store(resources, item, engine::ReadFile(item.file, bytes) ? engine::DecodeAudio(bytes) : nullptr);
    }
}

void Prefetch::Step(engine::Resources& resources, double budgetMs) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    do {
        if (next_ >= items_.size()) return;
        const Item& item = items_[next_++];
        // The first items are needed at once, and are small: they stay here.
        Decode(resources, item, item.first);
    } while (std::chrono::duration<double, std::milli>(Clock::now() - start).count() < budgetMs);
}

void Prefetch::FinishFirst(engine::Resources& resources) {
    while (next_ < items_.size() && items_[next_].first) Decode(resources, items_[next_++], true);
}

}  // namespace app
