// The picture decoding threads: a queue of pending pictures in the order of loading, worker
// threads that decode them within the budget of pixels held ahead, and the hand-back.
#include "engine/resources/picture_decode_pool.h"

#include <algorithm>

#include "engine/resources/decoders.h"
#include "engine/resources/resources.h"

namespace engine {

namespace {

// Decodes the first level and as much of the chain as decodes at its expected size, each
// straight into its own pages. Runs on a worker thread: it touches nothing but its own
// texture's files and the result.
void DecodePending(const Texture& t, DecodedPicture& out) {
    for (size_t k = 0; k < t.pendingFiles.size(); ++k) {
        const int at = t.firstLevel + (int)k;
        int w = 0, h = 0;
        if (!ReadImageSize(t.pendingFiles[k], w, h) || w != t.LevelWidth(at) || h != t.LevelHeight(at)) break;
        PixelPages pixels((size_t)w * h * 4);
        if (!pixels.data() || !decoders::PngPixels(t.pendingFiles[k], (uint32_t)w, (uint32_t)h, pixels.data(), nullptr))
            break;
        out.levels.push_back(std::move(pixels));
    }
}

}  // namespace

PictureDecodePool::~PictureDecodePool() {
    {
        std::lock_guard<std::mutex> lock(m_);
        stop_ = true;
    }
    changed_.notify_all();
    for (std::thread& w : workers_) w.join();
}

void PictureDecodePool::Queue(const TextureHandle& t) {
    std::lock_guard<std::mutex> lock(m_);
    if (!known_.insert(t.get()).second) return;
    size_t bytes = 0;
    for (size_t k = 0; k < t->pendingFiles.size(); ++k)
        bytes += (size_t)t->LevelWidth(t->firstLevel + (int)k) * t->LevelHeight(t->firstLevel + (int)k) * 4;
    jobs_.push_back({t, Job::Queued, bytes, {}});
    if ((int)workers_.size() < threads_) workers_.emplace_back([this] { Work(); });
    changed_.notify_all();
}

Texture* PictureDecodePool::Take(const std::unordered_set<Texture*>& wanted, DecodedPicture& out, bool wait) {
    std::unique_lock<std::mutex> lock(m_);
    for (;;) {
        bool underWay = false;
        for (auto it = jobs_.begin(); it != jobs_.end(); ++it) {
            if (!wanted.count(it->texture.get()) || it->state != Job::Done) continue;
            return Finish(it, out);
        }
        if (!wait && threads_ > 0) return nullptr;
        for (auto it = jobs_.begin(); it != jobs_.end(); ++it) {
            if (!wanted.count(it->texture.get())) continue;
            if (it->state == Job::Working) underWay = true;
            if (it->state != Job::Queued) continue;
            DecodeOutsideLock(*it, lock);
            return Finish(it, out);
        }
        if (!underWay || !wait) return nullptr;
        changed_.wait(lock);
    }
}

void PictureDecodePool::DecodeOutsideLock(Job& j, std::unique_lock<std::mutex>& lock) {
    j.state = Job::Working;
    ++busy_;
    busyBytes_ += j.bytes;
    lock.unlock();
    DecodedPicture d;
    DecodePending(*j.texture, d);
    lock.lock();
    j.decoded = std::move(d);
}

Texture* PictureDecodePool::Finish(std::list<Job>::iterator it, DecodedPicture& out) {
    Texture* t = it->texture.get();
    out = std::move(it->decoded);
    known_.erase(t);
    --busy_;
    busyBytes_ -= it->bytes;
    jobs_.erase(it);
    changed_.notify_all();
    return t;
}

void PictureDecodePool::Work() {
    std::unique_lock<std::mutex> lock(m_);
    for (;;) {
        auto next = jobs_.end();
        changed_.wait(lock, [&] {
            if (stop_) return true;
            next = std::find_if(jobs_.begin(), jobs_.end(), [](const Job& j) { return j.state == Job::Queued; });
            return next != jobs_.end() && (busy_ == 0 || busyBytes_ + next->bytes <= kDecodedAheadBytes);
        });
        if (stop_) return;
        DecodeOutsideLock(*next, lock);
        next->state = Job::Done;
        changed_.notify_all();
    }
}

}  // namespace engine
