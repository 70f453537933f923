// Decoding an asset root ahead of need, a few milliseconds at a time.
#include "app/prefetch.h"

#include <algorithm>
#include <chrono>
#include <filesystem>

namespace app {

namespace fs = std::filesystem;

void Prefetch::Plan(engine::Resources& resources, const std::vector<std::string>& first) {
    items_.clear();
    next_ = 0;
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
        item.path = fs::relative(file, root, ec).replace_extension().generic_string();
        item.clip = ext != ".png";
        for (const std::string& prefix : first) item.first = item.first || item.path.rfind(prefix, 0) == 0;
        items_.push_back(std::move(item));
    }
    // The first items in front; otherwise in path order, so every run decodes alike.
    std::sort(items_.begin(), items_.end(), [](const Item& a, const Item& b) {
        if (a.first != b.first) return a.first;
        if (a.clip != b.clip) return !a.clip;  // a scene shows its pictures before it plays
        return a.path < b.path;
    });
    for (Item& item : items_) {
        if (!item.clip || item.first) continue;
        item.placeholder = std::make_shared<engine::AudioClip>();
        resources.Provide(item.path, item.placeholder);
    }
}

void Prefetch::DecodeOne(engine::Resources& resources, Item& item) {
    const std::string base = resources.Root() + "/" + item.path;
    std::vector<uint8_t> bytes;
    if (!item.clip) {
        engine::TextureHandle t;
        if (engine::ReadFile(base + ".png", bytes)) t = engine::DecodeImage(bytes);
        // A broken picture is left to the scene's own load, which warns about it.
        if (t) resources.Provide(item.path, t);
        return;
    }
    engine::AudioClipHandle c;
    if (engine::ReadFile(base + ".wav", bytes) || engine::ReadFile(base + ".ogg", bytes)) c = engine::DecodeAudio(bytes);
    if (!item.placeholder) {
        if (c) resources.Provide(item.path, c);
        return;
    }
    if (!c) {
        resources.Warn("cannot load audio clip '" + item.path + "'");
        return;
    }
    // The frame count last: until it is set the clip stays empty to a voice.
    engine::AudioClip& clip = *item.placeholder;
    clip.channels = c->channels;
    clip.sampleRate = c->sampleRate;
    clip.samples = std::move(c->samples);
    clip.frames = c->frames;
}

void Prefetch::Step(engine::Resources& resources, double budgetMs) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    do {
        if (Done()) return;
        DecodeOne(resources, items_[next_++]);
    } while (std::chrono::duration<double, std::milli>(Clock::now() - start).count() < budgetMs);
}

void Prefetch::FinishFirst(engine::Resources& resources) {
    while (!Done() && items_[next_].first) DecodeOne(resources, items_[next_++]);
}

}  // namespace app
