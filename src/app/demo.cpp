// The headless demo's script. It follows the scenes as they come rather than fixed frame
// numbers: the intro is tapped once it stands, and the game part starts when the "Game
// Scene" has been loaded, however long the intro's fade takes.
#include "app/demo.h"

#include <algorithm>
#include <filesystem>
#include <initializer_list>
#include <memory>

#include "app/scenes.h"
#include "engine/platform/platform.h"

namespace app {

namespace {

using engine::PointerEvent;

// Where the demo taps the intro's start arrow (the middle of the arrow rectangle that
// intro_scene.cpp sets: 1190, 800, 160, 160), in units of the 1400 x 1000 intro screen.
constexpr float kArrowX = 1270, kArrowY = 880;
constexpr int kTapIntroAt = 150;     // frames after the intro started: it stands by then
constexpr int kIntroPatience = 900;  // then load the game scene ourselves

// The game scene's 1600 x 1000 virtual screen: white key n lies at x 220 + (n - 7) *
// 107.14 at the start, the keys at y 520 to 960; the lock's tap area is x 20..160,
// y 440..520.
float WhiteKeyX(int n) { return 220 + (n - 7) * 107.142857f + 53.5f; }
constexpr float kKeyY = 900;
constexpr float kLockX = 90, kLockY = 480;

struct Step {
    int at;  // frames after the game scene was loaded
    PointerEvent::Kind kind;
    float x, y;  // game virtual units
    int id = 0;  // 0: the mouse; fingers from 1
};

std::vector<Step> GameScript(int& lockedShot, int& melodyShot) {
    std::vector<Step> s;
    int t = 30;
    auto note = [&](int key, int length = 10, int gap = 14) {
        s.push_back({t, PointerEvent::Down, WhiteKeyX(key), kKeyY});
        s.push_back({t + length, PointerEvent::Up, WhiteKeyX(key), kKeyY});
        t += length + gap;
    };
    auto tap = [&](float x, float y) {
        s.push_back({t, PointerEvent::Down, x, y});
        s.push_back({t + 3, PointerEvent::Up, x, y});
        t += 20;
    };
    // Several fingers at once, each on its white key.
    auto chord = [&](std::initializer_list<int> keys, int length = 40, int gap = 16) {
        int id = 1;
        for (int key : keys) {
            s.push_back({t, PointerEvent::Down, WhiteKeyX(key), kKeyY, id});
            s.push_back({t + length, PointerEvent::Up, WhiteKeyX(key), kKeyY, id});
            ++id;
        }
        t += length + gap;
    };
    // Two fingers spreading from `d0` to `d1` apart about the middle of the screen.
    auto pinch = [&](float d0, float d1, int frames) {
        const float x = 800, y = 700;
        s.push_back({t, PointerEvent::Down, x - d0 / 2, y, 1});
        s.push_back({t, PointerEvent::Down, x + d0 / 2, y, 2});
        for (int i = 1; i <= frames; ++i) {
            const float d = d0 + (d1 - d0) * (float)i / (float)frames;
            s.push_back({t + i, PointerEvent::Move, x - d / 2, y, 1});
            s.push_back({t + i, PointerEvent::Move, x + d / 2, y, 2});
        }
        s.push_back({t + frames + 1, PointerEvent::Up, x - d1 / 2, y, 1});
        s.push_back({t + frames + 1, PointerEvent::Up, x + d1 / 2, y, 2});
        t += frames + 20;
    };
    auto drag = [&](float x0, float y0, float x1, float y1, int frames) {
        s.push_back({t, PointerEvent::Down, x0, y0});
        for (int i = 1; i <= frames; ++i)
            s.push_back({t + i, PointerEvent::Move, x0 + (x1 - x0) * i / frames, y0 + (y1 - y0) * i / frames});
        s.push_back({t + frames + 1, PointerEvent::Up, x1, y1});
        t += frames + 20;
    };
    // A short phrase of our own: up the C major chord and back, with a turn.
    for (int key : {7, 9, 11, 14, 12, 11, 9, 10, 8, 7}) note(key);
    // Chords of three and four fingers: C, F and G major, then C major with its octave.
    chord({7, 9, 11});
    chord({10, 12, 14});
    chord({8, 11, 13});
    chord({7, 9, 11, 14}, 60);
    melodyShot = t;
    tap(kLockX, kLockY);                 // lock
    drag(900, 700, 600, 700, 40);        // scroll
    drag(800, 650, 800, 800, 40);        // zoom
    pinch(200, 300, 30);                 // and a pinch, wider about the middle
    lockedShot = t - 5;
    tap(kLockX, kLockY);                 // unlock
    for (int key : {9, 11, 14}) note(key, 12, 10);
    s.push_back({t + 150, PointerEvent::Move, -1, -1});  // the end: let the notes ring
    // The chords' releases come after the presses that follow them in the list.
    std::stable_sort(s.begin(), s.end(), [](const Step& a, const Step& b) { return a.at < b.at; });
    return s;
}

}  // namespace

DemoResult RunDemo(engine::Context& ctx, const std::string& outDir, engine::RunConfig config) {
    DemoResult result;
    std::error_code ec;
    std::filesystem::create_directories(outDir, ec);
    if (!std::filesystem::is_directory(outDir)) {
        result.error = "cannot create the demo directory '" + outDir + "'";
        return result;
    }
    auto out = [&](const char* name) { return (std::filesystem::path(outDir) / name).string(); };

    const std::unique_ptr<engine::Platform> headless = engine::CreateHeadlessPlatform();
    config.platform = headless.get();
    config.frames = 20000;  // a bound; the script ends the run
    config.startScene = kIntroScene;
    config.script.clear();
    config.screenshots.clear();
    config.audioOut = out("demo.wav");
    config.tracePath = out("trace.jsonl");

    int lockedShot = 0, melodyShot = 0;
    const std::vector<Step> game = GameScript(lockedShot, melodyShot);
    const int lastStep = game.back().at;
    int introStart = 0, gameStart = -1;
    size_t next = 0;
    config.hook = [&, lastStep, lockedShot, melodyShot](engine::Context& c, engine::FrameRequests& r) {
        const int f = c.frame;
        const float w = (float)c.screenWidth, h = (float)c.screenHeight;
        const bool inGame = c.ActiveScene() && c.ActiveScene()->Name() == kGameScene;
        if (!inGame) {
            int t = f - introStart;
            if (t == 90) r.screenshot = out("intro.png");
            if (t == kTapIntroAt || t == kTapIntroAt + 240) {  // a second tap, in case the first was early
                r.events->push_back({PointerEvent::Down, kArrowX / 1400 * w, kArrowY / 1000 * h, 0});
            }
            if (t == kTapIntroAt + 3 || t == kTapIntroAt + 243)
                r.events->push_back({PointerEvent::Up, kArrowX / 1400 * w, kArrowY / 1000 * h, 0});
            if (t == kIntroPatience) c.StartSceneNow(kGameScene);
            return;
        }
        if (gameStart < 0) gameStart = f;
        int t = f - gameStart;
        while (next < game.size() && game[next].at == t) {
            const Step& s = game[next++];
            if (s.x >= 0) r.events->push_back({s.kind, s.x / 1600 * w, s.y / 1000 * h, s.id});
        }
        if (t == 20) r.screenshot = out("game.png");
        if (t == melodyShot) r.screenshot = out("melody.png");
        if (t == lockedShot) r.screenshot = out("locked-scrolled-zoomed.png");
        if (t == lastStep) r.screenshot = out("end.png");
        if (t > lastStep) r.stop = true;
    };
    engine::RunResult run;
    if (!engine::Run(ctx, config, run)) {
        result.error = run.error;
        return result;
    }
    result.ok = true;
    result.written = run.written;
    result.failed = run.failed;
    result.frames = run.frames;
    result.seconds = run.seconds;
    result.quitSignal = run.quitSignal;
    return result;
}

}  // namespace app
