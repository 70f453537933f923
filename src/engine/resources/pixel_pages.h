// A decoded picture level's pixels in pages of their own, mapped for it alone and given
// back to the system the moment it is freed. The decode threads free each picture as soon
// as the GPU has it; in the C library's per-thread heaps those megabytes would stay part of
// the process (a heap gives memory back only from its top, and only past a threshold that
// grows with the largest block freed), about ten megabytes of a 1600 x 1000 scene's load.
// Included only by the resource store's files.
#pragma once

#include <cstddef>
#include <cstdint>

namespace engine {

class PixelPages {
public:
    PixelPages() = default;
    // `bytes` of zero-filled memory; empty (data() null) when the system has none to give.
    explicit PixelPages(size_t bytes);
    ~PixelPages() { Release(); }
    PixelPages(PixelPages&& o) noexcept : data_(o.data_), bytes_(o.bytes_) { o.data_ = nullptr, o.bytes_ = 0; }
    PixelPages& operator=(PixelPages&& o) noexcept {
        if (this != &o) {
            Release();
            data_ = o.data_, bytes_ = o.bytes_;
            o.data_ = nullptr, o.bytes_ = 0;
        }
        return *this;
    }
    PixelPages(const PixelPages&) = delete;
    PixelPages& operator=(const PixelPages&) = delete;

    uint8_t* data() const { return data_; }
    size_t size() const { return bytes_; }

private:
    void Release();
    uint8_t* data_ = nullptr;
    size_t bytes_ = 0;
};

}  // namespace engine
