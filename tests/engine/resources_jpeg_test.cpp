// The store's JPEG pictures (the web bundle keeps its photo-like opaque pictures so): a
// path loads its PNG, else its JPEG, and so does each mip level.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include <stb_image_write.h>

#include "engine/resources/resources.h"

namespace fs = std::filesystem;

namespace {


// A w x h picture of one opaque grey, as PNG or JPEG.
std::vector<uint8_t> Picture(bool jpeg, int w, int h, uint8_t grey) {
    std::vector<uint8_t> px((size_t)w * h * 3, grey), out;
    auto put = [](void* ctx, void* data, int size) {
        auto* v = static_cast<std::vector<uint8_t>*>(ctx);
        v->insert(v->end(), (uint8_t*)data, (uint8_t*)data + size);
    };
    if (jpeg)
        stbi_write_jpg_to_func(put, &out, w, h, 3, px.data(), 95);
    else
        stbi_write_png_to_func(put, &out, w, h, 3, px.data(), w * 3);
    return out;
}

}  // namespace

TEST(ResourcesJpeg, APathLoadsItsPngElseItsJpegLevelByLevel) {
    const fs::path dir = fs::temp_directory_path() / "tonvale-res-jpeg";
    fs::remove_all(dir);
    auto write = [&](const std::string& name, const std::vector<uint8_t>& bytes) {
        fs::create_directories((dir / name).parent_path());
        std::ofstream(dir / name, std::ios::binary).write((const char*)bytes.data(), (std::streamsize)bytes.size());
    };
    write("Image/Leather.jpg", Picture(true, 8, 4, 100));
    write("Image/Leather@1.png", Picture(false, 4, 2, 110));
    write("Image/Leather@2.jpg", Picture(true, 2, 1, 120));
    write("Image/Both.png", Picture(false, 2, 2, 10));
    write("Image/Both.jpg", Picture(true, 2, 2, 200));

    engine::Resources store;
    ASSERT_TRUE(store.SetRoot(dir.string()));
    const engine::TextureHandle leather = store.LoadTexture("Image/Leather");
    ASSERT_TRUE(leather);
    EXPECT_EQ(leather->width, 8);
    EXPECT_EQ(leather->height, 4);
    EXPECT_NEAR(leather->rgba[0], 100, 2);
    EXPECT_EQ(leather->rgba[3], 255);
    ASSERT_EQ(leather->levels.size(), 2u);
    EXPECT_EQ(leather->levels[0][0], 110);
    EXPECT_NEAR(leather->levels[1][0], 120, 2);
    const engine::TextureHandle both = store.LoadTexture("Image/Both");
    ASSERT_TRUE(both);
    EXPECT_EQ(both->rgba[0], 10) << "the PNG comes first";
    EXPECT_TRUE(store.warnings.empty());
    fs::remove_all(dir);
}
