// Decoding an asset root ahead of need, a little at a time.
#include "app/prefetch.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>

#include "engine/log.h"

namespace app {

namespace fs = std::filesystem;

namespace {

// "Key0@2" -> ("Key0", 2); anything else -> (path, 0).
std::pair<std::string, int> LevelOf(const std::string& path) {
    const size_t at = path.rfind('@');
    if (at == std::string::npos || at + 1 >= path.size() || path.find('/', at) != std::string::npos) return {path, 0};
    int k = 0;
    for (size_t i = at + 1; i < path.size(); ++i) {
        if (path[i] < '0' || path[i] > '9' || k > 100) return {path, 0};
        k = 10 * k + (path[i] - '0');
    }
    return {path.substr(0, at), k};
}

}  // namespace

void Prefetch::Plan(engine::Resources& resources, const std::vector<std::string>& first) {
    items_.clear();
    next_ = 0;
    away_ = 0;
    std::error_code ec;
    const fs::path root = resources.Root();
    if (root.empty() || !fs::is_directory(root, ec)) return;
    std::map<std::string, std::map<int, std::string>> levels;  // picture path -> level -> file
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        const fs::path& file = it->path();
        const std::string ext = file.extension().string();
        if (ext != ".png" && ext != ".ogg" && ext != ".wav") continue;
        Item item;
        item.file = file.string();
        item.path = fs::relative(file, root, ec).replace_extension().generic_string();
        item.clip = ext == ".ogg" || ext == ".wav";
        if (!item.clip) {
            const auto [base, k] = LevelOf(item.path);
            if (k > 0) {
                levels[base][k] = item.file;
                continue;
            }
        }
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
        if (!item.clip) {
            // Levels 1, 2, ... as long as they follow on, as the store reads them.
            const auto& found = levels[item.path];
            for (int k = 1; found.count(k); ++k) item.levels.push_back(found.at(k));
            continue;
        }
        if (item.first) continue;
        item.placeholder = std::make_shared<engine::AudioClip>();
        resources.Provide(item.path, item.placeholder);
    }
}

void Prefetch::Store(engine::Resources& resources, const Item& item, const Levels& from, engine::TextureHandle picture,
                     std::vector<engine::TextureHandle>& levels) {
    // A picture decoded from a coarser level has the size the picture as made has there.
    if (!picture || (from.first > 0 && (picture->width != std::max(1, from.width >> from.first) ||
                                        picture->height != std::max(1, from.height >> from.first)))) {
        resources.LoadTexture(item.path);
        return;
    }
    const int width = from.first > 0 ? from.width : picture->width, height = from.first > 0 ? from.height : picture->height;
    // Each level half the one before, as the store checks them.
    for (size_t k = 0; k < levels.size(); ++k) {
        const int at = from.first + 1 + (int)k;
        const int w = std::max(1, width >> at), h = std::max(1, height >> at);
        if (!levels[k] || levels[k]->width != w || levels[k]->height != h) {
            engine::Warn("mip level " + std::to_string(at) + " of '" + item.path +
                         "' is not half the size of the one before");
            picture->levels.clear();
            break;
        }
        picture->levels.push_back(std::move(levels[k]->rgba));
    }
    picture->width = width;
    picture->height = height;
    picture->firstLevel = from.first;
    if (resources.keepTextureFiles) engine::ReadFile(from.first ? item.levels[from.first - 1] : item.file, picture->file);
    resources.Provide(item.path, picture);
}

void Prefetch::Store(engine::Resources& resources, const Item& item, engine::AudioClipHandle clip) {
    if (!item.placeholder) {
        if (clip) resources.Provide(item.path, clip);
        return;
    }
    if (!clip) {
        engine::Warn("cannot load audio clip '" + item.path + "'");
        return;
    }
    // The frame count last: until it is set the clip stays empty to a voice.
    engine::AudioClip& into = *item.placeholder;
    into.channels = clip->channels;
    into.sampleRate = clip->sampleRate;
    into.samples = std::move(clip->samples);
    into.frames = clip->frames;
    resources.ClipFilled(item.placeholder);
}

void Prefetch::Decode(engine::Resources& resources, const Item& item, bool here) {
    if (!item.clip) {
        // Loaded already (a scene that came first): nothing to do.
        for (const engine::TextureHandle& t : resources.LoadedTextures())
            if (t->path == item.path) return;
        if (here || !offload_) {
            resources.LoadTexture(item.path);
            return;
        }
        // Only the levels the surface needs, from the level the store would load on: the
        // picture's size as made is in its first file's header.
        Levels from;
        std::vector<uint8_t> bytes;
        if (!engine::ReadFile(item.file, bytes) || !engine::ReadImageSize(bytes, from.width, from.height)) {
            resources.LoadTexture(item.path);
            return;
        }
        from.first = std::min(resources.FirstLevel(), (int)item.levels.size());
        // The picture and its levels, each to the decoder; stored when the last answers.
        struct Group {
            engine::TextureHandle picture;
            std::vector<engine::TextureHandle> levels;
            size_t left = 0;
        };
        auto group = std::make_shared<Group>();
        const size_t count = item.levels.size() - (size_t)from.first;
        group->levels.resize(count);
        group->left = 1 + count;
        ++away_;
        ++picturesAway_;
        auto answer = [this, &resources, item, from, group](size_t k, engine::TextureHandle t) {
            (k == 0 ? group->picture : group->levels[k - 1]) = std::move(t);
            if (--group->left > 0) return;
            --away_;
            --picturesAway_;
            Store(resources, item, from, group->picture, group->levels);
        };
        for (size_t k = 0; k <= count; ++k) {
            const size_t level = k + (size_t)from.first;
            const std::string& file = level == 0 ? item.file : item.levels[level - 1];
            // One the decoder does not take is decoded here.
            if (!offload_->Picture(file, [answer, k](engine::TextureHandle t) { answer(k, std::move(t)); })) {
                std::vector<uint8_t> bytes;
                answer(k, engine::ReadFile(file, bytes) ? engine::DecodeImage(bytes) : nullptr);
            }
        }
        return;
    }
    if (!item.placeholder) {
        resources.LoadAudioClip(item.path);
        return;
    }
    // The decoder's answer comes later: it keeps its own copy of the item.
    if (!here && offload_) {
        ++away_;
        const bool taken = offload_->Clip(item.file, [this, &resources, item](engine::AudioClipHandle c) {
            --away_;
            std::vector<uint8_t> bytes;
            // The decoder could not after all: here, then.
            if (!c && engine::ReadFile(item.file, bytes)) c = engine::DecodeAudio(bytes);
            Store(resources, item, c);
        });
        if (taken) return;
        --away_;
    }
    std::vector<uint8_t> bytes;
    Store(resources, item, engine::ReadFile(item.file, bytes) ? engine::DecodeAudio(bytes) : nullptr);
}

void Prefetch::Step(engine::Resources& resources, double budgetMs) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    do {
        if (next_ >= items_.size()) return;
        // A picture's levels come back decoded all at once: a few pictures with the decoder
        // at a time keep what the page holds of them small.
        if (!items_[next_].clip && !items_[next_].first && offload_ && picturesAway_ >= kPicturesAway) return;
        const Item& item = items_[next_++];
        // The first items are needed at once, and are small: they stay here.
        Decode(resources, item, item.first);
    } while (std::chrono::duration<double, std::milli>(Clock::now() - start).count() < budgetMs);
}

void Prefetch::FinishFirst(engine::Resources& resources) {
    while (next_ < items_.size() && items_[next_].first) Decode(resources, items_[next_++], true);
}

}  // namespace app
