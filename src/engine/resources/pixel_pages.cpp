// Pixel memory straight from the system's pages (see pixel_pages.h).
#include "engine/resources/pixel_pages.h"

#include <sys/mman.h>

namespace engine {

PixelPages::PixelPages(size_t bytes) {
    if (bytes == 0) return;
    void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return;
    data_ = static_cast<uint8_t*>(p);
    bytes_ = bytes;
}

void PixelPages::Release() {
    if (data_) ::munmap(data_, bytes_);
    data_ = nullptr;
    bytes_ = 0;
}

}  // namespace engine
