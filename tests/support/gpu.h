// One offscreen GL context and renderer for a test suite (the headless backend, on
// Mesa's software rasteriser). A suite opens it in its set-up and closes it in its
// tear-down, so that no two contexts ever live at once in the test process.
#pragma once

#include <memory>
#include <string>

#include "engine/platform/platform.h"
#include "engine/render/gl_renderer.h"

namespace testing_support {

class OffscreenGpu {
public:
    // Returns nullptr (and Error() says why) when no context can be made.
    engine::GlRenderer* Open(int width, int height) {
        error_.clear();
        platform_ = engine::CreateHeadlessPlatform();
        if (platform_->Open({width, height}, &error_) != engine::Platform::Status::Ok) {
            error_ = "no offscreen GL context: " + error_;
            return nullptr;
        }
        renderer_ = std::make_unique<engine::GlRenderer>();
        if (!renderer_->Init(platform_->IsGles(), &error_)) {
            renderer_.reset();
            return nullptr;
        }
        renderer_->UseOffscreenScreen(width, height);
        return renderer_.get();
    }
    void Close() {
        renderer_.reset();
        platform_.reset();
    }
    const std::string& Error() const { return error_; }
    // For a further renderer on the same context.
    bool Gles() const { return platform_ && platform_->IsGles(); }

private:
    std::unique_ptr<engine::Platform> platform_;
    std::unique_ptr<engine::GlRenderer> renderer_;
    std::string error_;
};

}  // namespace testing_support
