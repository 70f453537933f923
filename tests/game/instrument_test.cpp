// The instrument: the clip and staff position of every key, the voice limit with its
// choice of the voice that has played furthest, and the fade.
#include <string>

#include "game/game_support.h"

using Tonvale::TestAccess;

namespace {

const std::string kPrefix = "Instrument/Key Seasoned/Keys-Seasoned RodAduza 0";

std::string VoicePath(game_testing::Game& g, int i) { return g.Voice(i).clip->path; }

}  // namespace

TEST(InstrumentKeys, EveryKeyPlaysItsClipAndLogsItsStaffPosition) {
    // White keys C D E F G A B of octaves 0 to 4, black keys C# D# F# G# A#.
    const int whiteNotes[35] = {36, 38, 40, 41, 43, 45, 47, 48, 50, 52, 53, 55, 57, 59, 60, 62, 64, 65,
                                67, 69, 71, 72, 74, 76, 77, 79, 81, 83, 84, 86, 88, 89, 91, 93, 95};
    const int blackNotes[25] = {37, 39, 42, 44, 46, 49, 51, 54, 56, 58, 61, 63, 66,
                                68, 70, 73, 75, 78, 80, 82, 85, 87, 90, 92, 94};
    const int blackStaff[25] = {-16, -15, -13, -12, -11, -9, -8, -6, -5, -4, -2, -1, 1,
                                2,   3,   5,   6,   8,   9,   10, 12, 13, 15, 16, 17};
    game_testing::Game g;
    auto& ins = g.Instrument();
    const auto& log = g.Sheet().SheetList;
    for (int i = 0; i < 35; ++i) {
        ins.PlayWhiteVoice(i);
        ASSERT_EQ(g.VoiceCount(), i + 1);  // all at position 0: nothing can be removed
        EXPECT_EQ(VoicePath(g, i), kPrefix + std::to_string(whiteNotes[i])) << "white " << i;
        EXPECT_EQ(log.back().Note, i - 16) << "white " << i;
        EXPECT_FALSE(log.back().HalfFlag);
    }
    for (int i = 0; i < 25; ++i) {
        ins.PlayBlackVoice(i);
        EXPECT_EQ(VoicePath(g, 35 + i), kPrefix + std::to_string(blackNotes[i])) << "black " << i;
        EXPECT_EQ(log.back().Note, blackStaff[i]) << "black " << i;
        EXPECT_TRUE(log.back().HalfFlag);
    }
    EXPECT_EQ(log.size(), 60u);
    EXPECT_EQ(VoicePath(g, 0).substr(kPrefix.size() - 1), "036");
    EXPECT_EQ(VoicePath(g, 34).substr(kPrefix.size() - 1), "095");

    // Each voice is an "Audio" object at the origin, at volume 1, with 3-D limits of 1.
    engine::SceneObject* v = g.Voices().Child(7);
    EXPECT_EQ(v->Name(), "Audio");
    auto* src = v->GetComponent<engine::AudioPlayer>();
    EXPECT_EQ(src->Volume(), 1.0f);
    EXPECT_EQ(src->nearDistance, 1.0f);
    EXPECT_EQ(src->farDistance, 1.0f);
    EXPECT_TRUE(src->IsPlaying());
    EXPECT_EQ(v->Position().x, 0.0f);
}

TEST(InstrumentVoices, TheLimitRemovesTheVoiceThatHasPlayedFurthest) {
    game_testing::Game g;
    auto& ins = g.Instrument();
    // Voices started one frame apart: the oldest has played most.
    for (int i = 0; i < 16; ++i) {
        ins.PlayWhiteVoice(i);
        g.e.Step();
    }
    ASSERT_EQ(g.VoiceCount(), 16);
    ins.PlayWhiteVoice(20);  // 16 sounding: added without a removal
    g.e.Step();
    EXPECT_EQ(g.VoiceCount(), 17);
    EXPECT_EQ(VoicePath(g, 0), kPrefix + "36");
    ins.PlayWhiteVoice(21);  // 17: the oldest, furthest played, goes
    g.e.Step();
    ASSERT_EQ(g.VoiceCount(), 17);
    EXPECT_EQ(VoicePath(g, 0), kPrefix + "38");
    EXPECT_EQ(VoicePath(g, 16), kPrefix + "72");
}

TEST(InstrumentVoices, BetweenEqualPositionsTheOldestGoesAndNoneAtPositionZero) {
    game_testing::Game g;
    auto& ins = g.Instrument();
    // Seventeen voices started in one frame: all at position 0, nothing to remove.
    for (int i = 0; i < 17; ++i) ins.PlayWhiteVoice(i);
    ins.PlayWhiteVoice(17);
    EXPECT_EQ(g.VoiceCount(), 18);
    g.e.Step();  // now all have played the same 800 samples
    ins.PlayWhiteVoice(18);
    g.e.Step();
    ASSERT_EQ(g.VoiceCount(), 18);
    EXPECT_EQ(VoicePath(g, 0), kPrefix + "38");  // the first in container order went
}

TEST(InstrumentVoices, TwoStrikesInOneFrameDoNotLetThePoolGrow) {
    // A voice removed in this frame is still a child until the frame ends; it must not
    // be counted or chosen again.
    game_testing::Game g;
    auto& ins = g.Instrument();
    for (int i = 0; i < 17; ++i) {
        ins.PlayWhiteVoice(i);
        g.e.Step();
    }
    ASSERT_EQ(g.VoiceCount(), 17);
    ins.PlayWhiteVoice(20);
    ins.PlayWhiteVoice(21);
    g.e.Step();
    EXPECT_EQ(g.VoiceCount(), 17);
    EXPECT_EQ(VoicePath(g, 0), kPrefix + "40");  // the two oldest went
}

TEST(InstrumentVoices, AVoiceFades174FramesAndGoesInTheFrameAfter) {
    game_testing::Game g;
    g.Instrument().PlayWhiteVoice(16);
    engine::AudioPlayer* src = &g.Voice(0);
    g.e.Step();  // not played yet when the frame's fade ran
    EXPECT_EQ(src->Volume(), 1.0f);
    int fading = 0;
    float last = 1;
    while (g.VoiceCount() == 1 && fading < 1000) {
        g.e.Step();
        if (g.VoiceCount() == 0) break;
        ASSERT_LT(src->Volume(), last);
        last = src->Volume();
        ++fading;
    }
    EXPECT_EQ(fading, 174);
    EXPECT_LT(last, 0.03f);
    EXPECT_NEAR(last, 0.0297398f, 1e-6);
    EXPECT_EQ(g.VoiceCount(), 0);
}

TEST(InstrumentVoices, AVoiceKeepsItsVolumeUntilItHasPlayedTwoSamples) {
    // Clips at 60 samples a second advance about one sample per frame, so the fade sees
    // the positions 0, 1, 2, ... one frame each.
    game_testing::Game g(1600, 1000, 600, 60);
    g.Instrument().PlayWhiteVoice(0);
    engine::AudioPlayer& src = g.Voice(0);
    bool sawOne = false;
    for (int i = 0; i < 6; ++i) {
        const int64_t seen = src.PlayPosition();  // what this frame's fade will read
        const float before = src.Volume();
        sawOne |= seen == 1;
        g.e.Step();
        EXPECT_EQ(src.Volume() < before, seen >= 2) << "at position " << seen;
        if (seen >= 2) {
            EXPECT_EQ(src.Volume(), before * 0.98f);
        }
    }
    EXPECT_TRUE(sawOne);
}

TEST(InstrumentVoices, RemovalDuringTheFadeWalkKeepsTheWalkWhole) {
    // Three voices, the middle one already below the limit: it is removed, and both
    // of its neighbours still fade in the same walk.
    game_testing::Game g;
    auto& ins = g.Instrument();
    for (int i = 0; i < 3; ++i) ins.PlayWhiteVoice(i);
    g.e.Step();
    g.Voice(1).SetVolume(0.02f);
    TestAccess::Release(ins);
    EXPECT_EQ(g.Voice(0).Volume(), 0.98f);
    EXPECT_EQ(g.Voice(2).Volume(), 0.98f);
    EXPECT_TRUE(g.Voices().Child(1)->IsRemoved());
    g.e.Step();
    EXPECT_EQ(g.VoiceCount(), 2);
}

TEST(InstrumentVoices, AMissingClipGivesASilentVoiceThatIsNeverFadedOrChosen) {
    testing_support::Engine e(1600, 1000, false);
    game_testing::ProvideTextures(e.ctx.resources);
    e.Build(app::DefineGameScene, app::kGameScene);
    e.Step();
    auto& ins = *e.Find("Instrument")->GetComponent<Tonvale::INSTRUMENT>();
    EXPECT_FALSE(ins.VoiceWhiteArray[0]);
    ins.PlayWhiteVoice(0);
    e.Steps(3);
    auto* voices = e.Find("AudioInstances");
    ASSERT_EQ(voices->ChildCount(), 1);
    auto* src = voices->Child(0)->GetComponent<engine::AudioPlayer>();
    EXPECT_EQ(src->PlayPosition(), 0);
    EXPECT_EQ(src->Volume(), 1.0f);
}

TEST(InstrumentVoices, TheTraceNamesEveryVoiceAndItsClip) {
    game_testing::Game g;
    g.e.ctx.trace.Capture(true);
    g.Instrument().PlayBlackVoice(7);
    ASSERT_EQ(g.e.ctx.trace.Lines().size(), 1u);
    const std::string& line = g.e.ctx.trace.Lines()[0];
    EXPECT_NE(line.find("Keys-Seasoned RodAduza 054"), std::string::npos) << line;
    EXPECT_NE(line.find("\"Audio\""), std::string::npos) << line;
}
