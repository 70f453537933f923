// The worker threads that decode a scene's pictures while it goes on loading: the store
// queues each picture as its files are read, and takes each back decoded when the renderer
// uploads it. Included only by the resource store.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <list>
#include <mutex>
#include <thread>
#include <unordered_set>
#include <vector>

#include "engine/resources/assets.h"
#include "engine/resources/pixel_pages.h"

namespace engine {

// One pending picture's levels, decoded: its first level, then its chain, each in pages
// of its own that go back to the system when freed.
struct DecodedPicture {
    std::vector<PixelPages> levels;
    void Free() { levels.clear(); }
};

// Decodes queued pictures on worker threads, as far ahead of their upload as 24 MiB of
// pixels decoded or under way and not yet taken (always one picture), so that what is held
// decoded stays bounded whatever the scene, while a scene of small pictures (a small
// surface's levels) is decoded whole as it goes on loading.
class PictureDecodePool {
public:
    static constexpr size_t kDecodedAheadBytes = 24u << 20;

    explicit PictureDecodePool(int threads) : threads_(threads) {}
    ~PictureDecodePool();

    // Queues a picture with pending files (once, however often it is queued).
    void Queue(const TextureHandle& t);
    // One picture of `wanted` with its levels: one decoded already, else one still queued
    // (decoded here), else one under way (waited for); nullptr when none is queued. Without
    // `wait` only one decoded already, or, where no worker thread decodes, one decoded here.
    Texture* Take(const std::unordered_set<Texture*>& wanted, DecodedPicture& out, bool wait = true);

private:
    struct Job {
        TextureHandle texture;
        enum { Queued, Working, Done } state;
        size_t bytes;  // of its levels decoded
        DecodedPicture decoded;
    };
    // Takes a queued job and decodes it with the lock let go meanwhile.
    void DecodeOutsideLock(Job& j, std::unique_lock<std::mutex>& lock);
    Texture* Finish(std::list<Job>::iterator it, DecodedPicture& out);
    void Work();

    const int threads_;
    std::mutex m_;
    std::condition_variable changed_;
    std::list<Job> jobs_;  // in the order of loading; std::list keeps iterators of other jobs valid
    std::unordered_set<Texture*> known_;
    int busy_ = 0;          // jobs under way or decoded and not taken
    size_t busyBytes_ = 0;  // their pixels
    bool stop_ = false;
    std::vector<std::thread> workers_;
};

}  // namespace engine
