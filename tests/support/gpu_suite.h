// A test suite that draws on the real renderer: one offscreen context of W x H pixels
// for all its tests (making a context is the slow part), opened with the suite and
// closed with it, so that no two contexts ever live at once in the test process.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/render/draw_list.h"
#include "support/gpu.h"

namespace testing_support {

template <int W, int H>
class GpuSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite() { renderer_ = gpu_.Open(W, H); }
    static void TearDownTestSuite() {
        gpu_.Close();
        renderer_ = nullptr;
    }
    // A suite without a context fails each of its tests, saying why.
    void SetUp() override { ASSERT_NE(renderer_, nullptr) << gpu_.Error(); }

    // Renders `list` and reads back the screen as it then is.
    // `whole` draws everything, even where the last frame's pixels could stay.
    void RenderAndRead(const engine::DrawList& list, bool whole = false) {
        renderer_->Render(list, whole);
        renderer_->ReadScreen(pixels);
        readWidth_ = renderer_->ScreenWidth();
    }
    // A pixel of what was read, (r, g, b, a), from the top-left.
    const uint8_t* PixelAt(int x, int y) const { return &pixels[((size_t)y * readWidth_ + x) * 4]; }

    inline static OffscreenGpu gpu_;
    inline static engine::GlRenderer* renderer_ = nullptr;
    std::vector<uint8_t> pixels;

private:
    int readWidth_ = W;
};

}  // namespace testing_support
