// Pictures at the size the surface draws them, in the resource store: the level a surface
// needs of pictures made for a larger one, a load that reads and decodes only that level
// and the smaller ones (decoded at once or deferred), a chain too short for it, and a
// surface that grows: the pictures are read again from the finer level, a picture the
// renderer has already had is handed over only once decoded, one it has not is waited
// for as at any load.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/resources/resources.h"
#include "support/media_files.h"
#include "support/warnings.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {

TEST(PictureLevels, ASurfaceLoadsTheLevelNearestTheLargestSizeItDrawsAPictureAt) {
    struct Case {
        int surfaceW, surfaceH;
        int level;
    } cases[] = {
        {2560, 1600, 0},  // the size the pictures are made for
        {3840, 2400, 0},  // larger: every level, and nothing finer to load
        {2048, 1280, 0},  // drawn at 0.8 of their size: level 0 is nearer than level 1
        {1920, 1080, 1},  // 0.68 across, 0.68 down: level 1, drawn 1.36 times its size
        {1600, 1000, 1},  // 0.625
        {1280, 800, 1},   // 0.5: level 1 at its size
        {800, 500, 2},    // 0.3125
        {320, 200, 3},    // 0.125
        {1000, 1600, 1},  // portrait: the larger share, 1 down against 0.39 across, decides
        {2532, 1170, 0},  // a phone at 3 device pixels a point: 0.73 down decides
        {0, 0, 0},        // not known yet
    };
    for (const Case& c : cases)
        EXPECT_EQ(Resources::FirstLevelFor(2560, 1600, c.surfaceW, c.surfaceH), c.level) << c.surfaceW << "x" << c.surfaceH;
    // Level 1 is nearer from 1 / 1.41 of the size on; pictures are drawn up to 1 % larger
    // than their size scaled to the surface (the keyboard's last white key is 0.35 % wider
    // than its strip), so the switch comes 1 % further down.
    EXPECT_EQ(Resources::FirstLevelFor(2560, 1600, 1795, 1122), 0);
    EXPECT_EQ(Resources::FirstLevelFor(2560, 1600, 1790, 1118), 1);
    EXPECT_EQ(Resources::FirstLevelFor(0, 0, 800, 500), 0) << "pictures made for no size in particular";
}

// An asset root with a 64 x 32 picture whose every level has a grey of its own (level k
// is 10 k + 10), down to 1 x 1, and a 8 x 8 picture without a chain.
struct Root {
    fs::path dir = fs::temp_directory_path() /
                   ("tonvale-levels-" + std::to_string(getpid()) + "-" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
    Root() {
        fs::remove_all(dir);
        fs::create_directories(dir / "Image");
        for (int k = 0; k <= 6; ++k) {
            std::string name = "Image/Panel";
            if (k) {
                name += '@';
                name += std::to_string(k);
            }
            Write(name, 64 >> k, std::max(1, 32 >> k), Grey(k));
        }
        Write("Image/Plain", 8, 8, 200);
    }
    ~Root() { fs::remove_all(dir); }
    static int Grey(int level) { return 10 * level + 10; }
    void Write(const std::string& name, int w, int h, int grey) const {
        std::vector<uint8_t> px((size_t)w * h * 4, (uint8_t)grey);
        for (size_t i = 3; i < px.size(); i += 4) px[i] = 255;
        const std::vector<uint8_t> png = testing_support::RgbaPng(w, h, px);
        std::ofstream(dir / (name + ".png"), std::ios::binary).write((const char*)png.data(), (std::streamsize)png.size());
    }
};

// A store on `root` for pictures made for 64 x 32, drawn on `w` x `h`.
void Open(Resources& r, const Root& root, int w, int h, bool deferred) {
    r.SetRoot(root.dir.string());
    r.deferTextureDecoding = deferred;
    r.decodeThreads = 0;
    r.SetPicturesMadeFor(64, 32);
    r.SetSurface(w, h);
}

// Every picture the store hands over, with the grey of the first level it was given.
struct Handed {
    std::vector<std::pair<std::string, int>> pictures;
    Resources::PictureUse Use() {
        return [this](Texture& t, const std::vector<const uint8_t*>& levels) {
            pictures.push_back({t.path, levels[0][0]});
        };
    }
};

TEST(PictureLevels, ALoadReadsAndDecodesOnlyTheLevelsTheSurfaceNeeds) {
    Root root;
    testing_support::Warnings warnings;
    struct Case {
        int surfaceW, surfaceH;
        int level;
    } cases[] = {{64, 32, 0}, {32, 16, 1}, {16, 8, 2}, {1, 1, 6}, {1, 0, 0}};
    for (bool deferred : {false, true})
        for (const Case& c : cases) {
            std::string where = deferred ? "deferred, " : "at once, ";
            where += std::to_string(c.surfaceW) + "x" + std::to_string(c.surfaceH);
            SCOPED_TRACE(where);
            Resources r;
            Open(r, root, c.surfaceW, c.surfaceH, deferred);
            TextureHandle t = r.LoadTexture("Image/Panel");
            ASSERT_TRUE(t);
            EXPECT_EQ(t->width, 64) << "the size as made";
            EXPECT_EQ(t->height, 32);
            EXPECT_EQ(t->firstLevel, c.level);
            EXPECT_EQ(t->MipLevels(), 7 - c.level);
            if (deferred) {
                EXPECT_TRUE(t->rgba.empty());
                Handed handed;
                r.DecodeTextures({t}, handed.Use());
                ASSERT_EQ(handed.pictures.size(), 1u);
                EXPECT_EQ(handed.pictures[0].second, Root::Grey(c.level));
            } else {
                ASSERT_EQ(t->rgba.size(), (size_t)t->LevelWidth(c.level) * t->LevelHeight(c.level) * 4);
                EXPECT_EQ(t->rgba[0], Root::Grey(c.level));
                ASSERT_FALSE(c.level < 6 && t->levels.empty());
                if (c.level < 6) {
                    EXPECT_EQ(t->levels[0][0], Root::Grey(c.level + 1));
                }
            }
            // A picture without a chain has only its one level, whatever the surface.
            TextureHandle plain = r.LoadTexture("Image/Plain");
            ASSERT_TRUE(plain);
            EXPECT_EQ(plain->firstLevel, 0);
            EXPECT_EQ(plain->MipLevels(), 1);
            EXPECT_TRUE(warnings.messages.empty());
        }
}

TEST(PictureLevels, AChainShorterThanTheSurfaceNeedsGivesItsLastLevel) {
    Root root;
    fs::remove(root.dir / "Image/Panel@4.png");  // the chain ends at @3, 8 x 4
    Resources r;
    Open(r, root, 1, 1, true);
    TextureHandle t = r.LoadTexture("Image/Panel");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->firstLevel, 3);
    EXPECT_EQ(t->MipLevels(), 1);
}

TEST(PictureLevels, AGrowingSurfaceReadsThePicturesAgainFromTheFinerLevel) {
    Root root;
    testing_support::Warnings warnings;
    Resources r;
    Open(r, root, 16, 8, true);
    TextureHandle shown = r.LoadTexture("Image/Panel"), plain = r.LoadTexture("Image/Plain");
    Handed first;
    r.DecodeTextures(r.LoadedTextures(), first.Use());
    ASSERT_EQ(first.pictures.size(), 2u);
    EXPECT_FALSE(r.PicturesGrowing());

    // Smaller: what is loaded shows it.
    r.SetSurface(8, 4);
    EXPECT_EQ(shown->firstLevel, 2);
    EXPECT_TRUE(shown->pendingFiles.empty());

    // Larger: read again from level 0, and handed over once decoded, here one per call.
    r.SetSurface(64, 32);
    EXPECT_EQ(shown->firstLevel, 0);
    EXPECT_EQ(shown->MipLevels(), 7);
    EXPECT_TRUE(r.PicturesGrowing());
    EXPECT_EQ(plain->firstLevel, 0);
    EXPECT_TRUE(plain->pendingFiles.empty()) << "nothing finer to read";
    Handed again;
    r.DecodeTextures(r.LoadedTextures(), again.Use());
    ASSERT_EQ(again.pictures.size(), 1u);
    EXPECT_EQ(again.pictures[0], std::make_pair(std::string("Image/Panel"), Root::Grey(0)));
    EXPECT_FALSE(r.PicturesGrowing());
    EXPECT_TRUE(warnings.messages.empty());
}

TEST(PictureLevels, AGrownPictureTheRendererHasNotHadIsWaitedForAsAtItsLoad) {
    Root root;
    for (int threads : {0, 2}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        Resources r;
        Open(r, root, 16, 8, false);  // decoded at once, as pictures decoded ahead are
        r.decodeThreads = threads;
        TextureHandle t = r.LoadTexture("Image/Panel");
        r.deferTextureDecoding = true;
        r.SetSurface(64, 32);
        EXPECT_EQ(t->firstLevel, 0);
        EXPECT_TRUE(t->rgba.empty()) << "the coarser pixels go";
        EXPECT_FALSE(r.PicturesGrowing());
        Handed handed;
        r.DecodeTextures({t}, handed.Use());
        ASSERT_EQ(handed.pictures.size(), 1u) << "handed over in the call, however long its decoding takes";
        EXPECT_EQ(handed.pictures[0].second, Root::Grey(0));
    }
}

}  // namespace
