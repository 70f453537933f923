// A long random session on the real game scene, as a restless player would give it:
// taps, held notes, glissandi, chords of several fingers, and scrolling and zooming
// with the lock. Whatever happens, the voice pool stays bounded, every voice ends,
// every key comes back to rest, and resident memory stays flat. The same session on a
// window whose touch screen loses some of the fingers' releases and whose sound device
// is lost half way still plays to its end, with one consumer of the mixer. TONVALE_SOAK_FRAMES
// sets the length (default 20000 frames).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "app/scenes.h"
#include "assets/asset_files.h"
#include "engine/platform/platform.h"
#include "engine/runtime.h"
#include "keyboard/keyboard.h"
#include "support/scripted_window.h"
#include "support/warnings.h"

namespace fs = std::filesystem;
using namespace engine;

namespace {

constexpr int kWidth = 320, kHeight = 200;  // a fifth of the game's units
constexpr float kScale = 0.2f;
constexpr int kSettleFrames = 400;  // every voice fades out well within this

long ResidentKb() {
    std::ifstream f("/proc/self/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

// The random player: one gesture after another, each a few events over a few frames.
// Raw 32-bit draws of mt19937, whose sequence the language fixes, keep it the same
// session everywhere.
class Player {
public:
    explicit Player(uint32_t seed) : rng_(seed) {}

    // The events of frame `frame`; with `more` false no new gesture starts, and the
    // ones under way finish.
    void Events(int frame, bool more, std::vector<PointerEvent>& out) {
        if (more && queue_.empty() && frame >= next_) Plan(frame);
        while (!queue_.empty() && queue_.front().first <= frame) {
            out.push_back(queue_.front().second);
            queue_.erase(queue_.begin());
        }
    }

private:
    uint32_t Draw(uint32_t n) { return rng_() % n; }
    float KeyX() { return (float)Draw(1600); }
    float KeyY() { return 540.0f + (float)Draw(450); }
    void At(int frame, PointerEvent::Kind k, float x, float y, int id) {
        PointerEvent e{k, x * kScale, y * kScale, id};
        auto it = queue_.begin();
        while (it != queue_.end() && it->first <= frame) ++it;
        queue_.insert(it, {frame, e});
    }

    void Plan(int t) {
        const uint32_t kind = Draw(100);
        if (kind < 40) {  // a tap or a held note
            float x = KeyX(), y = KeyY();
            int hold = 1 + (int)Draw(40);
            At(t, PointerEvent::Down, x, y, 0);
            At(t + hold, PointerEvent::Up, x, y, 0);
            next_ = t + hold + 1 + (int)Draw(6);
        } else if (kind < 60) {  // a glissando
            float x0 = KeyX(), x1 = KeyX(), y = KeyY();
            int frames = 5 + (int)Draw(60);
            At(t, PointerEvent::Down, x0, y, 0);
            for (int i = 1; i <= frames; ++i) At(t + i, PointerEvent::Move, x0 + (x1 - x0) * i / frames, y, 0);
            At(t + frames + 1, PointerEvent::Up, x1, y, 0);
            next_ = t + frames + 2;
        } else if (kind < 88) {  // a chord of 2 to 10 fingers, let go one by one
            int fingers = 2 + (int)Draw(9), last = t;
            for (int f = 1; f <= fingers; ++f) {
                float x = KeyX(), y = KeyY();
                int down = t + (int)Draw(3), up = down + 1 + (int)Draw(50);
                At(down, PointerEvent::Down, x, y, f);
                if (Draw(3) == 0) At(down + 2, PointerEvent::Move, x + (float)Draw(200) - 100, y, f);
                At(up, PointerEvent::Up, x, y, f);
                last = std::max(last, up);
            }
            next_ = last + 1;
        } else {  // lock, drag to scroll or zoom, unlock
            At(t, PointerEvent::Down, 90, 480, 0);
            At(t + 1, PointerEvent::Up, 90, 480, 0);
            float x = KeyX(), y = KeyY();
            float dx = (float)Draw(1200) - 600.0f, dy = (float)Draw(300) - 150.0f;
            At(t + 3, PointerEvent::Down, x, y, 0);
            for (int i = 1; i <= 20; ++i) At(t + 3 + i, PointerEvent::Move, x + dx * i / 20, y + dy * i / 20, 0);
            At(t + 24, PointerEvent::Up, x + dx, y + dy, 0);
            At(t + 26, PointerEvent::Down, 90, 480, 0);
            At(t + 27, PointerEvent::Up, 90, 480, 0);
            next_ = t + 28;
        }
    }

    std::mt19937 rng_;
    std::vector<std::pair<int, PointerEvent>> queue_;  // by frame
    int next_ = 0;
};

int SessionFrames() {
    const char* env = std::getenv("TONVALE_SOAK_FRAMES");
    return env ? std::atoi(env) : 20000;
}

// Keys down or not yet back at rest.
int KeysNotAtRest(const Tonvale::KEYBOARD& k) {
    int n = 0;
    for (bool d : k.WhiteKeyIsDown) n += d;
    for (bool d : k.BlackKeyIsDown) n += d;
    for (float p : k.WhiteKeyPosition) n += p != 0;
    for (float p : k.BlackKeyPosition) n += p != 0;
    return n;
}

}  // namespace

TEST(Soak, ARandomSessionEndsWithEveryVoiceGoneEveryKeyUpAndMemoryFlat) {
    if (!fs::is_directory(TONVALE_BUILD_ASSET_DIR)) GTEST_SKIP() << "no generated assets";
    const int frames = SessionFrames();
    const fs::path dir = fs::path(testing::TempDir()) / ("tonvale-soak-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string endShot = (dir / "end.png").string(), freshShot = (dir / "fresh.png").string();

    Player player(20261224);
    int worstPool = 0, keysDown = -1, voicesLeft = -1;
    long rssEarly = 0, rssLate = 0;
    int32_t endPositionX = 0;
    float endZoomX = 0, endZoomY = 0;
    {
        Context ctx;
        app::RegisterScenes(ctx);
        ctx.resources.SetRoot(TONVALE_BUILD_ASSET_DIR);
        const auto headless = CreateHeadlessPlatform();
        RunConfig config;
        config.platform = headless.get();
        config.width = kWidth, config.height = kHeight;
        config.frames = frames + kSettleFrames + 1;
        config.startScene = app::kGameScene;
        config.hook = [&](Context& c, FrameRequests& r) {
            // The pool as the previous frame ended it: removals are done by then.
            const int pool = c.ActiveScene()->Find("AudioInstances")->ChildCount();
            worstPool = std::max(worstPool, pool);
            player.Events(c.frame, c.frame < frames, *r.events);
            if (c.frame == frames / 10) rssEarly = ResidentKb();
            if (c.frame == frames) rssLate = ResidentKb();
            if (c.frame == frames + kSettleFrames) {
                auto& k = *c.ActiveScene()->Find("Keyboard")->GetComponent<Tonvale::KEYBOARD>();
                keysDown = KeysNotAtRest(k);
                voicesLeft = pool + c.mixer.ActiveVoices();
                endPositionX = k.KeyPositionX, endZoomX = k.KeyZoomX, endZoomY = k.KeyZoomY;
                r.screenshot = endShot;
            }
        };
        RunResult result;
        ASSERT_TRUE(engine::Run(ctx, config, result)) << result.error;
    }
    EXPECT_LE(worstPool, 17);
    EXPECT_EQ(voicesLeft, 0);
    EXPECT_EQ(keysDown, 0);
    EXPECT_LT(rssLate - rssEarly, 20 * 1024) << "resident memory grew from " << rssEarly << " kB to " << rssLate;

    // The keyboard at rest looks as a fresh one scrolled and zoomed the same way.
    {
        Context ctx;
        app::RegisterScenes(ctx);
        ctx.resources.SetRoot(TONVALE_BUILD_ASSET_DIR);
        const auto headless = CreateHeadlessPlatform();
        RunConfig config;
        config.platform = headless.get();
        config.width = kWidth, config.height = kHeight;
        config.frames = 3;
        config.startScene = app::kGameScene;
        config.hook = [&](Context& c, FrameRequests& r) {
            auto& k = *c.ActiveScene()->Find("Keyboard")->GetComponent<Tonvale::KEYBOARD>();
            k.KeyPositionX = endPositionX, k.KeyZoomX = endZoomX, k.KeyZoomY = endZoomY;
            if (c.frame == 2) r.screenshot = freshShot;
        };
        RunResult result;
        ASSERT_TRUE(engine::Run(ctx, config, result)) << result.error;
    }
    asset_test::Image end, fresh;
    ASSERT_TRUE(asset_test::ReadPng(endShot, end));
    ASSERT_TRUE(asset_test::ReadPng(freshShot, fresh));
    ASSERT_EQ(end.width, kWidth);
    ASSERT_EQ(fresh.width, kWidth);
    // Below the panel and its staff: the keyboard from 530 units down.
    const int top = (int)(530 * kScale);
    int differing = 0;
    for (int y = top; y < kHeight; ++y)
        for (int x = 0; x < kWidth * 4; ++x) differing += end.rgba[(size_t)y * kWidth * 4 + x] != fresh.rgba[(size_t)y * kWidth * 4 + x];
    EXPECT_EQ(differing, 0);
    fs::remove_all(dir);
}

TEST(Soak, LostFingerReleasesAndALostSoundDeviceLockNothingOut) {
    if (!fs::is_directory(TONVALE_BUILD_ASSET_DIR)) GTEST_SKIP() << "no generated assets";
    const int frames = SessionFrames();
    const fs::path dir = fs::path(testing::TempDir()) / ("tonvale-soak-lost-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string trace = (dir / "trace.jsonl").string();

    // The player's session as a touch screen reports it: each finger touch with an id of
    // its own, as platforms number them, and one release in five lost. The window is let
    // go of at the end (the user switches away), which frees what the lost releases held.
    testing_support::ScriptedWindow window;
    std::vector<int> downs(frames + 1, 0);  // presses reported in each frame
    {
        Player player(20261225);
        std::mt19937 rng(99);
        std::map<int, uint64_t> touch;  // the player's finger to its current platform id
        uint64_t nextTouch = 0x9E3779B97F4A7C15ull;
        int lost = 0, lostBeforeLate = 0;
        std::vector<PointerEvent> events;
        for (int f = 0; f < frames; ++f) {
            events.clear();
            player.Events(f, true, events);
            for (const PointerEvent& e : events) {
                downs[f] += e.kind == PointerEvent::Down;
                if (e.id == 0) {
                    window.polls[f].push_back(PlatformEvent::Mouse(e.kind, e.x, e.y));
                    continue;
                }
                if (e.kind == PointerEvent::Down) touch[e.id] = nextTouch += 0x100000001ull;
                if (touch.count(e.id) == 0) continue;
                const uint64_t id = touch[e.id];
                if (e.kind == PointerEvent::Up) {
                    touch.erase(e.id);
                    if (rng() % 5 == 0) {
                        ++lost;
                        continue;
                    }
                }
                window.polls[f].push_back(PlatformEvent::Finger(e.kind, id, e.x, e.y));
            }
            if (f == frames * 9 / 10) lostBeforeLate = lost;
        }
        ASSERT_GT(lostBeforeLate, Input::kMaxPointers) << "too few lost releases to fill the pointer table";
        window.polls[frames].push_back(PlatformEvent::Of(PlatformEvent::FocusLost));
    }
    window.audioOpens = true;
    window.loseAudioAt = frames / 2;

    int worstPool = 0, keysDown = -1, voicesLeft = -1, missedPresses = 0;
    testing_support::Warnings said;
    {
        Context ctx;
        app::RegisterScenes(ctx);
        ctx.resources.SetRoot(TONVALE_BUILD_ASSET_DIR);
        RunConfig config;
        config.platform = &window;
        config.width = kWidth, config.height = kHeight;
        config.frames = frames + kSettleFrames + 1;
        config.startScene = app::kGameScene;
        config.tracePath = trace;
        config.hook = [&](Context& c, FrameRequests&) {
            const int pool = c.ActiveScene()->Find("AudioInstances")->ChildCount();
            worstPool = std::max(worstPool, pool);
            // Every press of the last frame, the mouse's and every finger's, went down,
            // however full the pointer table was (no tap of this session is quick enough
            // to be held over a frame).
            if (c.frame > 0 && c.frame <= frames) {
                int pressed = 0;
                for (const Input::Pointer& p : c.input.Pointers()) pressed += p.pressed;
                missedPresses += pressed != downs[c.frame - 1];
            }
            if (c.frame == frames + kSettleFrames) {
                keysDown = KeysNotAtRest(*c.ActiveScene()->Find("Keyboard")->GetComponent<Tonvale::KEYBOARD>());
                voicesLeft = pool + c.mixer.ActiveVoices();
            }
        };
        RunResult result;
        ASSERT_TRUE(engine::Run(ctx, config, result)) << result.error;
    }
    EXPECT_LE(worstPool, 17);
    EXPECT_EQ(voicesLeft, 0);
    EXPECT_EQ(keysDown, 0);
    EXPECT_EQ(missedPresses, 0);
    EXPECT_EQ(window.audioClosedAt, frames / 2 + 1);
    EXPECT_EQ(window.PullsAfterLoss(), 0);
    ASSERT_FALSE(said.messages.empty());
    EXPECT_NE(said.messages.back().find("lost"), std::string::npos) << said.messages.back();

    // The last tenth of the session, long after the table would have filled with fingers
    // whose releases never came, still strikes keys.
    std::ifstream lines(trace);
    int lateStrikes = 0;
    for (std::string line; std::getline(lines, line);)
        if (line.find("\"voice_start\"") != std::string::npos && std::atoi(line.c_str() + 10) >= frames * 9 / 10)
            ++lateStrikes;
    EXPECT_GT(lateStrikes, frames / 400) << "few keys struck late in the session";
    fs::remove_all(dir);
}
