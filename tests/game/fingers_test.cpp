// Every finger on the keyboard: chords strike together, a lifted finger lets go of its
// own key only, a sliding finger plays each key it enters, one finger or the mouse gives
// exactly the one-pointer results, two fingers pinch while locked, the voice pool holds
// a ten-finger chord, the computer keys play two octaves and the wheel scrolls and zooms.
#include <cmath>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "game/game_support.h"
#include "game/keyboard_cases.h"

using Tonvale::KEYBOARD;
using Tonvale::TestAccess;

namespace {

// With the values on creation (left end at -530, octave width 750) on 1600 x 1000, where
// pixels are virtual units: the centre of white key w in the lower band, and of black
// key b.
int WhiteX(int w) { return (int)(-530.0f + 750.0f * (float)(w / 7) + 106.875f * (float)(w % 7) + 53.0f); }
constexpr float kBlackStart[5] = {0.0904f, 0.2634f, 0.518f, 0.677083f, 0.837f};
int BlackX(int b) { return (int)(-530.0f + 750.0f * (float)(b / 5) + 750.0f * (kBlackStart[b % 5] + 0.0347f)); }
constexpr int kLowY = 900;   // lower band: velocity 2.34, three passes
constexpr int kHighY = 600;  // upper band

int WhiteNote(int w) { return Tonvale::INSTRUMENT::WhiteNoteNumber(w); }
int BlackNote(int b) { return Tonvale::INSTRUMENT::BlackNoteNumber(b); }

// The voices started, from the engine's trace: frame and note number.
struct Start {
    int frame;
    int note;
};
std::vector<Start> Starts(const engine::Trace& trace) {
    std::vector<Start> s;
    for (const std::string& line : trace.Lines()) {
        if (line.find("\"voice_start\"") == std::string::npos) continue;
        const int frame = std::atoi(line.c_str() + line.find("\"frame\": ") + 9);
        const size_t clipEnd = line.find("\", \"object\"");
        s.push_back({frame, std::atoi(line.substr(clipEnd - 2, 2).c_str())});
    }
    return s;
}

std::multiset<int> Notes(const std::vector<Start>& starts) {
    std::multiset<int> n;
    for (const Start& s : starts) n.insert(s.note);
    return n;
}

// A game scene whose trace is captured.
struct TracedGame : game_testing::Game {
    explicit TracedGame(int width = 1600, int height = 1000) : Game(width, height) { e.ctx.trace.Capture(true); }
    std::vector<Start> Starts() const { return ::Starts(e.ctx.trace); }
};

// The keyboard's right and left clamps and the zoom range.
void ExpectWithinTheClamps(const KEYBOARD& k) {
    EXPECT_LE(k.KeyPositionX, 0);
    EXPECT_GE(k.KeyZoomX * 600.0f * 5.0f + (float)k.KeyPositionX, 799.0f);  // (800 - T) truncated
    EXPECT_GE(k.KeyZoomX, k.KeyZoomXMin);
    EXPECT_LE(k.KeyZoomX, k.KeyZoomXMax);
}

}  // namespace

TEST(KeyboardFingers, AChordStrikesAllItsKeysInTheFrameTheFingersGoDown) {
    struct Finger {
        int x, y, note;
    };
    struct Case {
        const char* name;
        std::vector<Finger> fingers;
        bool mouseFirst;  // the first finger is the mouse: one more pointer
    } cases[] = {
        {"three fingers, C major", {{WhiteX(7), kLowY, 48}, {WhiteX(9), kLowY, 52}, {WhiteX(11), kLowY, 55}}, false},
        {"the mouse and two fingers", {{WhiteX(7), kLowY, 48}, {WhiteX(9), kLowY, 52}, {WhiteX(11), kLowY, 55}}, true},
        {"black and white keys at their own depths",
         {{BlackX(5), kHighY, BlackNote(5)}, {370, kHighY, WhiteNote(8)}, {BlackX(7), 521, BlackNote(7)},
          {WhiteX(12), 959, WhiteNote(12)}},
         false},
        {"ten fingers",
         {{WhiteX(7), kLowY, 48},
          {WhiteX(8), kLowY, 50},
          {WhiteX(9), kLowY, 52},
          {WhiteX(10), kLowY, 53},
          {WhiteX(11), kLowY, 55},
          {BlackX(10), kHighY, 61},
          {BlackX(11), kHighY, 63},
          {BlackX(12), kHighY, 66},
          {BlackX(13), kHighY, 68},
          {BlackX(14), kHighY, 70}},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TracedGame g;
        const int downFrame = g.e.ctx.frame;
        std::multiset<int> expected;
        for (size_t i = 0; i < c.fingers.size(); ++i) {
            g.e.Down((float)c.fingers[i].x, (float)c.fingers[i].y, c.mouseFirst && i == 0 ? 0 : (int)i + 1);
            expected.insert(c.fingers[i].note);
        }
        g.e.Steps(10);
        const std::vector<Start> starts = g.Starts();
        EXPECT_EQ(Notes(starts), expected);
        for (const Start& s : starts) EXPECT_EQ(s.frame, downFrame) << "note " << s.note;
        EXPECT_EQ(g.VoiceCount(), (int)c.fingers.size());
    }
}

TEST(KeyboardFingers, LiftingOneFingerLetsGoOfItsKeyOnly) {
    // C3, D sharp 3 and G3; each finger lifts in its turn while the other two hold.
    struct Key {
        bool black;
        int index, x, y;
    } keys[3] = {{false, 7, WhiteX(7), kLowY}, {true, 6, BlackX(6), kHighY}, {false, 11, WhiteX(11), kLowY}};
    auto down = [](const KEYBOARD& k, const Key& key) {
        return key.black ? k.BlackKeyIsDown[key.index] : k.WhiteKeyIsDown[key.index];
    };
    auto position = [](const KEYBOARD& k, const Key& key) {
        return key.black ? k.BlackKeyPosition[key.index] : k.WhiteKeyPosition[key.index];
    };
    for (int lifted = 0; lifted < 3; ++lifted) {
        SCOPED_TRACE(::testing::Message() << "finger " << lifted + 1 << " lifts");
        TracedGame g;
        KEYBOARD& k = g.Keyboard();
        for (int i = 0; i < 3; ++i) g.e.Down((float)keys[i].x, (float)keys[i].y, i + 1);
        g.e.Steps(5);
        ASSERT_EQ(g.Starts().size(), 3u);
        g.e.Up((float)keys[lifted].x, (float)keys[lifted].y, lifted + 1);
        g.e.Step();
        for (int f = 0; f < 30; ++f) {
            g.e.Step();
            for (int i = 0; i < 3; ++i) {
                if (i == lifted) continue;
                // Held through the other finger's release: at the bottom, not re-armed.
                ASSERT_TRUE(down(k, keys[i])) << "frame " << f;
                ASSERT_EQ(position(k, keys[i]), 6.0f) << "frame " << f;
                ASSERT_TRUE(keys[i].black ? k.BlackKeyPlay[keys[i].index] : k.WhiteKeyPlay[keys[i].index]);
            }
        }
        EXPECT_EQ(g.Starts().size(), 3u) << "a held key struck again";
        EXPECT_FALSE(down(k, keys[lifted]));
        EXPECT_EQ(keys[lifted].black ? k.BlackKeyVelocity[keys[lifted].index] : k.WhiteKeyVelocity[keys[lifted].index],
                  0);
        EXPECT_EQ(position(k, keys[lifted]), 0);
        // The lifted finger's key plays again when it comes back.
        g.e.Down((float)keys[lifted].x, (float)keys[lifted].y, lifted + 1);
        g.e.Steps(3);
        ASSERT_EQ(g.Starts().size(), 4u);
        EXPECT_EQ(g.Starts().back().note,
                  keys[lifted].black ? BlackNote(keys[lifted].index) : WhiteNote(keys[lifted].index));
    }
}

TEST(KeyboardFingers, ASlidingFingerPlaysEveryKeyItEntersWhileAnotherHolds) {
    TracedGame g;
    KEYBOARD& k = g.Keyboard();
    g.e.Down((float)WhiteX(14), kLowY, 2);  // held throughout
    g.e.Down((float)WhiteX(7), kLowY, 1);
    g.e.Steps(4);
    for (int w : {8, 9, 10}) {
        g.e.Move((float)WhiteX(w), kLowY, 1);
        g.e.Steps(4);
        EXPECT_TRUE(k.WhiteKeyIsDown[w]);
        EXPECT_FALSE(k.WhiteKeyIsDown[w - 1]);
    }
    std::multiset<int> notes = Notes(g.Starts());
    EXPECT_EQ(notes, (std::multiset<int>{48, 50, 52, 53, 60}));
    EXPECT_TRUE(k.WhiteKeyIsDown[14]);
}

namespace {

// The keyboard as one pointer drove it before there were fingers: the primary pointer's
// press sample, release and move, in that order, every frame.
class OnePointerKeyboard : public KEYBOARD {
public:
    void Update() override {
        const engine::Context& ctx = Ctx();
        const engine::Vec2 p = ctx.input.PositionBottomLeft(ctx.screenHeight);
        const int32_t x = (int32_t)(p.x * 1600.0f / (float)ctx.screenWidth);
        const int32_t y = 1000 - (int32_t)(p.y * 1000.0f / (float)ctx.screenHeight);
        if (ctx.input.Held()) TestAccess::Press(*this, x, y);
        if (ctx.input.Released()) TestAccess::Released(*this);
        if (x != MouseXOld || y != MouseYOld) TestAccess::Moved(*this, x, y);
        MouseXOld = x;
        MouseYOld = y;
    }
};

void DefineOnePointerGame(engine::Scene& scene) {
    scene.CreateObject("Keyboard")->AddComponent<OnePointerKeyboard>();
    engine::SceneObject* instrument = scene.CreateObject("Instrument");
    instrument->AddComponent<Tonvale::INSTRUMENT>();
    instrument->AddComponent<engine::AudioPlayer>();
    scene.CreateObject("SheetMusic")->AddComponent<Tonvale::SHEETMUSIC>();
    scene.CreateObject("Menu")->AddComponent<Tonvale::MENU>();
    scene.CreateObject("AudioInstances");
    scene.CreateObject("UserInterface")->AddComponent<Tonvale::USERINTERFACE>();
}

struct Event {
    int frame;
    engine::PointerEvent::Kind kind;
    float x, y;
};

void ExpectSameKeyboard(const KEYBOARD& a, const KEYBOARD& b) {
    EXPECT_EQ(a.BlackKeyIsDown, b.BlackKeyIsDown);
    EXPECT_EQ(a.WhiteKeyIsDown, b.WhiteKeyIsDown);
    EXPECT_EQ(a.BlackKeyPosition, b.BlackKeyPosition);
    EXPECT_EQ(a.WhiteKeyPosition, b.WhiteKeyPosition);
    EXPECT_EQ(a.BlackKeyVelocity, b.BlackKeyVelocity);
    EXPECT_EQ(a.WhiteKeyVelocity, b.WhiteKeyVelocity);
    EXPECT_EQ(a.BlackKeyHit, b.BlackKeyHit);
    EXPECT_EQ(a.WhiteKeyHit, b.WhiteKeyHit);
    EXPECT_EQ(a.BlackKeyPlay, b.BlackKeyPlay);
    EXPECT_EQ(a.WhiteKeyPlay, b.WhiteKeyPlay);
    EXPECT_EQ(a.LockFlag, b.LockFlag);
    EXPECT_EQ(a.LockPositionFlag, b.LockPositionFlag);
    EXPECT_EQ(a.LockPositionX, b.LockPositionX);
    EXPECT_EQ(a.LockPositionY, b.LockPositionY);
    EXPECT_EQ(a.KeyPositionX, b.KeyPositionX);
    EXPECT_EQ(a.OldKeyPositionX, b.OldKeyPositionX);
    EXPECT_EQ(a.KeyZoomX, b.KeyZoomX);
    EXPECT_EQ(a.OldKeyZoomX, b.OldKeyZoomX);
    EXPECT_EQ(a.MouseXOld, b.MouseXOld);
    EXPECT_EQ(a.MouseYOld, b.MouseYOld);
}

}  // namespace

TEST(KeyboardFingers, OneFingerOrTheMouseGivesExactlyTheOnePointerResults) {
    using K = engine::PointerEvent::Kind;
    // Sequences of one pointer, on 800 x 480 so that the pixel mapping's truncation
    // takes part. The lock's tap area is at virtual (100, 510): pixel (50, 244.8).
    struct Case {
        const char* name;
        std::vector<Event> events;
    } cases[] = {
        {"hold and release", {{1, K::Down, 150, 408}, {9, K::Up, 150, 408}}},
        {"slide across keys", {{1, K::Down, 150, 408}, {4, K::Move, 200, 408}, {6, K::Move, 260, 300},
                               {8, K::Move, 300, 420}, {12, K::Up, 300, 420}}},
        {"tap inside one frame", {{2, K::Down, 150, 408}, {2, K::Up, 150, 408}}},
        {"hover, press on a band edge, move in", {{1, K::Move, 80, 408}, {3, K::Down, 150, 376.32f},
                                                  {5, K::Move, 150, 380}, {9, K::Up, 150, 380}}},
        {"locked drags", {{1, K::Down, 50, 244.8f}, {1, K::Up, 50, 244.8f}, {3, K::Down, 400, 300},
                          {5, K::Move, 350, 340}, {7, K::Move, 0, 0}, {9, K::Move, 790, 470}, {11, K::Up, 790, 470},
                          {13, K::Down, 300, 100}, {15, K::Move, 700, 100}, {16, K::Up, 700, 100},
                          {18, K::Down, 50, 244.8f}, {18, K::Up, 50, 244.8f}, {20, K::Down, 150, 408},
                          {24, K::Up, 150, 408}}},
    };
    for (const Case& c : cases)
        for (int id : {0, 1, 6}) {
            SCOPED_TRACE(::testing::Message() << c.name << ", pointer " << id);
            game_testing::Game real(800, 480);
            game_testing::Game reference(800, 480, 48000, 48000, DefineOnePointerGame);
            for (game_testing::Game* g : {&real, &reference}) g->e.ctx.trace.Capture(true);
            size_t next = 0;
            for (int frame = 1; frame <= 30; ++frame) {
                for (; next < c.events.size() && c.events[next].frame == frame; ++next) {
                    const Event& e = c.events[next];
                    real.e.events.push_back({e.kind, e.x, e.y, id});
                    // The one-pointer reference follows the primary pointer, whatever its id.
                    reference.e.events.push_back({e.kind, e.x, e.y, id});
                }
                real.e.Step();
                reference.e.Step();
                SCOPED_TRACE(::testing::Message() << "frame " << frame);
                ExpectSameKeyboard(real.Keyboard(), reference.Keyboard());
                if (::testing::Test::HasFailure()) return;
            }
            EXPECT_EQ(real.e.ctx.trace.Lines(), reference.e.ctx.trace.Lines());
        }
}

TEST(KeyboardFingers, TheOnePointerTablesHoldForAFinger) {
    for (int id : {1, 9}) {
        SCOPED_TRACE(::testing::Message() << "finger " << id);
        for (const keyboard_cases::Press& c : keyboard_cases::kPresses) {
            SCOPED_TRACE(::testing::Message() << "(" << c.x << ", " << c.y << ")");
            game_testing::Game g;
            KEYBOARD& k = g.Keyboard();
            k.WhiteKeyIsDown[20] = true;
            k.WhiteKeyVelocity[20] = 2.5f;
            g.e.Down((float)c.x, (float)c.y, id);
            g.e.Step();
            EXPECT_FALSE(k.WhiteKeyIsDown[20]);
            EXPECT_EQ(k.WhiteKeyVelocity[20], 2.5f);
            int down = 0;
            for (int i = 0; i < 25; ++i) down += k.BlackKeyIsDown[i];
            for (int i = 0; i < 35; ++i) down += k.WhiteKeyIsDown[i];
            if (!c.any) {
                EXPECT_EQ(down, 0);
                continue;
            }
            ASSERT_EQ(down, 1);
            ASSERT_TRUE(c.black ? k.BlackKeyIsDown[c.index] : k.WhiteKeyIsDown[c.index]);
            const float v = c.black ? k.BlackKeyVelocity[c.index] : k.WhiteKeyVelocity[c.index];
            if (keyboard_cases::NearEdge(c))
                EXPECT_NEAR(v, c.velocity, 1e-6);
            else
                EXPECT_EQ(v, c.velocity);
        }
        for (const keyboard_cases::Drag& c : keyboard_cases::kDrags) {
            SCOPED_TRACE(::testing::Message() << "drag to (" << c.toX << ", " << c.toY << ")");
            game_testing::Game g;
            KEYBOARD& k = g.Keyboard();
            k.KeyPositionX = c.startPosition;
            k.KeyZoomX = c.startZoom;
            k.Lock();
            g.e.Down((float)c.fromX, (float)c.fromY, id);
            g.e.Step();
            g.e.Move((float)c.toX, (float)c.toY, id);
            g.e.Step();
            EXPECT_EQ(k.KeyZoomX, c.zoom);
            EXPECT_EQ(k.KeyPositionX, c.position);
            g.e.Up((float)c.toX, (float)c.toY, id);
            g.e.Step();
            EXPECT_FALSE(k.LockPositionFlag);
            EXPECT_EQ(k.KeyPositionX, c.position);
        }
        for (const keyboard_cases::Strike& c : keyboard_cases::kStrikes) {
            // A frame with the primary pointer's press runs four GUI passes: every case
            // strikes within it, once.
            TracedGame g;
            g.e.Down((float)c.x, (float)c.y, id);
            g.e.Steps(6);
            const std::vector<Start> s = g.Starts();
            ASSERT_EQ(s.size(), 1u);
            EXPECT_EQ(s[0].frame, 1);
            EXPECT_EQ(g.Sheet().SheetList[0].Note, c.logged);
            EXPECT_EQ(g.Sheet().SheetList[0].HalfFlag, c.black);
        }
    }
}

TEST(KeyboardPinch, TheOctaveFollowsTheSpreadAndTheMiddleStaysUnderTheFingers) {
    struct Case {
        const char* name;
        int startPosition;
        float startZoom;
        float ax0, ay0, bx0, by0;  // the fingers as the second one goes down
        float ax1, ay1, bx1, by1;  // and after they moved
        float zoom;
        bool clamped;  // the keyboard's position was clamped: the middle cannot stay
    } cases[] = {
        {"spread to twice the distance", -530, 1.0f, 700, 600, 900, 600, 600, 600, 1000, 600, 2.0f, false},
        {"one finger still, the other away", -530, 1.0f, 600, 600, 800, 600, 600, 600, 1000, 600, 2.0f, false},
        {"one above the other", -530, 1.0f, 800, 550, 800, 650, 800, 500, 800, 700, 2.0f, false},
        {"diagonal, moving while spreading", -1000, 0.8f, 500, 600, 600, 700, 500, 550, 700, 750, 1.6f, false},
        {"closer to half the distance", -1200, 1.5f, 600, 700, 1000, 700, 700, 700, 900, 700, 0.75f, false},
        {"past the largest zoom", -530, 2.0f, 700, 600, 900, 600, 600, 600, 1000, 600, 2.6666667f, false},
        {"past the smallest zoom", -530, 1.25f, 400, 700, 800, 700, 550, 700, 650, 700, 0.53333336f, true},
        {"left end held at the screen's edge", -100, 1.0f, 100, 600, 300, 600, 700, 600, 1100, 600, 2.0f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        game_testing::Game g;
        KEYBOARD& k = g.Keyboard();
        k.KeyPositionX = c.startPosition;
        k.KeyZoomX = c.startZoom;
        k.Lock();
        g.e.Down(c.ax0, c.ay0, 1);
        g.e.Step();
        g.e.Down(c.bx0, c.by0, 2);
        g.e.Step();
        // The second finger going down changes nothing yet.
        EXPECT_EQ(k.KeyZoomX, c.startZoom);
        EXPECT_EQ(k.KeyPositionX, c.startPosition);
        const float middle0 = ((float)(int)c.ax0 + (float)(int)c.bx0) / 2;  // of the fingers' virtual x
        const float point = (middle0 - (float)c.startPosition) / (c.startZoom * 600.0f);
        g.e.Move(c.ax1, c.ay1, 1);
        g.e.Move(c.bx1, c.by1, 2);
        g.e.Step();
        EXPECT_FLOAT_EQ(k.KeyZoomX, c.zoom);
        ExpectWithinTheClamps(k);
        if (!c.clamped) {
            const float middle1 = ((float)(int)c.ax1 + (float)(int)c.bx1) / 2;
            const float under = (float)k.KeyPositionX + point * k.KeyZoomX * 600.0f;
            EXPECT_NEAR(under, middle1, 1.0f) << "the keyboard point midway between the fingers moved";
        }
        EXPECT_TRUE(g.Sheet().SheetList.empty());  // nothing played while locked
    }
}

TEST(KeyboardPinch, BackToOneFingerItDragsOnFromWhereTheKeyboardStands) {
    for (int lifted : {1, 2}) {
        SCOPED_TRACE(::testing::Message() << "finger " << lifted << " lifts");
        game_testing::Game g;
        KEYBOARD& k = g.Keyboard();
        k.KeyZoomX = 1.0f;
        k.Lock();
        g.e.Down(700, 600, 1);
        g.e.Down(900, 600, 2);
        g.e.Step();
        g.e.Move(600, 600, 1);
        g.e.Move(1000, 600, 2);
        g.e.Step();
        const int position = k.KeyPositionX;
        const float zoom = k.KeyZoomX;
        ASSERT_EQ(zoom, 2.0f);
        const float stays = lifted == 1 ? 1000 : 600;
        g.e.Up(lifted == 1 ? 600 : 1000, 600, lifted);
        g.e.Step();
        EXPECT_EQ(k.KeyPositionX, position);
        EXPECT_EQ(k.KeyZoomX, zoom);
        EXPECT_TRUE(k.LockPositionFlag);
        g.e.Step();
        EXPECT_EQ(k.KeyPositionX, position);
        // 100 units left scrolls 100 units; 100 down enlarges by a tenth, as one finger's
        // drag does from its start.
        g.e.Move(stays - 100, 700, 3 - lifted);
        g.e.Step();
        EXPECT_EQ(k.KeyPositionX, position - 100);
        EXPECT_FLOAT_EQ(k.KeyZoomX, zoom * 1.1f);
        g.e.Up(stays - 100, 700, 3 - lifted);
        g.e.Step();
        EXPECT_FALSE(k.LockPositionFlag);
    }
}

TEST(KeyboardPinch, TheClampsHoldThroughoutAnyGesture) {
    game_testing::Game g;
    KEYBOARD& k = g.Keyboard();
    k.Lock();
    uint32_t seed = 12345;
    auto next = [&](int range) {
        seed = seed * 1664525u + 1013904223u;
        return (int)((seed >> 8) % (uint32_t)range);
    };
    bool down[4] = {};
    for (int frame = 0; frame < 600; ++frame) {
        const int f = 1 + next(3);
        const float x = (float)next(1600), y = (float)next(1000);
        const int what = next(10);
        if (!down[f]) {
            if (what < 4) g.e.Down(x, y, f), down[f] = true;
        } else if (what == 0) {
            g.e.Up(x, y, f), down[f] = false;
        } else {
            g.e.Move(x, y, f);
        }
        if (what == 9) g.e.Wheel(0, (float)(next(9) - 4), next(2) == 1);
        g.e.Step();
        SCOPED_TRACE(::testing::Message() << "frame " << frame);
        ExpectWithinTheClamps(k);
        if (::testing::Test::HasFailure()) return;
    }
}

TEST(KeyboardVoices, ATenFingerChordOnSixteenSoundingVoicesSoundsWhole) {
    TracedGame g;
    Tonvale::INSTRUMENT& instrument = g.Instrument();
    for (int i = 0; i < 16; ++i) instrument.PlayWhiteVoice(20 + (i % 10));
    g.e.Steps(3);  // they have played some samples: the voice limit may take them
    ASSERT_EQ(g.VoiceCount(), 16);
    for (int i = 0; i < 10; ++i) g.e.Down((float)WhiteX(7 + i), kLowY, i + 1);
    g.e.Step();
    // Each new voice beyond 16 removed the one that had played furthest, never one of
    // the chord's, which had not played yet.
    EXPECT_EQ(g.VoiceCount(), 17);
    std::multiset<int> notes, sounding;
    for (int i = 0; i < 10; ++i) notes.insert(WhiteNote(7 + i));
    for (int i = 0; i < g.VoiceCount(); ++i) {
        const std::string& path = g.Voice(i).clip->path;
        const int note = std::atoi(path.c_str() + path.size() - 2);
        if (notes.count(note)) sounding.insert(note);
    }
    EXPECT_EQ(sounding, notes);
    const std::vector<Start> s = g.Starts();
    EXPECT_EQ(Notes(std::vector<Start>(s.end() - 10, s.end())), notes);
}

TEST(ComputerKeys, TwoOctavesFromTheFirstCWhollyOnScreen) {
    // The first C wholly on screen with the values on creation is octave 1's (at 220).
    struct Case {
        char key;
        bool black;
        int index;
    } cases[] = {
        {'z', false, 7},  {'s', true, 5},   {'x', false, 8},  {'d', true, 6},   {'c', false, 9},  {'v', false, 10},
        {'g', true, 7},   {'b', false, 11}, {'h', true, 8},   {'n', false, 12}, {'j', true, 9},   {'m', false, 13},
        {'q', false, 14}, {'2', true, 10},  {'w', false, 15}, {'3', true, 11},  {'e', false, 16}, {'r', false, 17},
        {'5', true, 12},  {'t', false, 18}, {'6', true, 13},  {'y', false, 19}, {'7', true, 14},  {'u', false, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        TracedGame g;
        g.e.Key(c.key, true);
        g.e.Steps(5);
        const std::vector<Start> s = g.Starts();
        ASSERT_EQ(s.size(), 1u);
        EXPECT_EQ(s[0].note, c.black ? BlackNote(c.index) : WhiteNote(c.index));
        // On the key's centre: velocity 2.5, whatever its colour.
        const KEYBOARD& k = g.Keyboard();
        EXPECT_EQ(c.black ? k.BlackKeyVelocity[c.index] : k.WhiteKeyVelocity[c.index], 2.5f);
    }
    // Keys that play nothing.
    TracedGame g;
    for (int key : {(int)'a', (int)'l', (int)'1', (int)'4', (int)'8', (int)' ', (int)engine::KeyEvent::Tab}) g.e.Key(key, true);
    g.e.Steps(5);
    EXPECT_TRUE(g.Starts().empty());
}

TEST(ComputerKeys, AHeldKeyStrikesOnceAndItsRepeatsDoNothing) {
    TracedGame g;
    KEYBOARD& k = g.Keyboard();
    g.e.Key('z', true);
    g.e.Step();
    for (int f = 0; f < 30; ++f) {
        g.e.Key('z', true, /*repeat=*/true);
        if (f == 10) g.e.Key('z', true);  // a second down without an up
        g.e.Step();
    }
    ASSERT_EQ(g.Starts().size(), 1u);
    EXPECT_EQ(g.Starts()[0].note, 48);
    EXPECT_EQ(k.WhiteKeyPosition[7], 6.0f);
    g.e.Key('z', false);
    g.e.Step();
    EXPECT_FALSE(k.WhiteKeyIsDown[7]);
    g.e.Steps(6);
    EXPECT_EQ(k.WhiteKeyPosition[7], 0.0f);
    // Let go by a focus loss while still held down, its repeats start nothing.
    g.e.Key('x', true);
    g.e.Steps(4);
    g.e.Step(/*focusLost=*/true);
    for (int f = 0; f < 10; ++f) {
        g.e.Key('x', true, /*repeat=*/true);
        g.e.Step();
    }
    EXPECT_FALSE(k.WhiteKeyIsDown[8]);
    ASSERT_EQ(g.Starts().size(), 2u);
    g.e.Key('x', false);
    g.e.Step();
    // Tapped quickly, within one frame or over two, it stays down until it has struck:
    // a frame without a pointer event runs two passes, and a key at its centre needs
    // three.
    for (int frames : {0, 1}) {
        SCOPED_TRACE(::testing::Message() << "let go after " << frames << " frames");
        g.e.Steps(8);
        const size_t before = g.Starts().size();
        g.e.Key('z', true);
        if (frames == 1) g.e.Step();
        g.e.Key('z', false);
        g.e.Steps(2 - frames);
        EXPECT_EQ(g.Starts().size(), before + 1);
        g.e.Step();
        EXPECT_FALSE(k.WhiteKeyIsDown[7]);
    }
}

TEST(ComputerKeys, TheRowsFollowTheScrollAndAKeyKeepsItsNote) {
    struct Case {
        int position;
        float zoom;
        int octave;  // of the lower row
    } cases[] = {
        {-530, 1.25f, 1},
        {0, 1.25f, 0},
        {-749, 1.25f, 1},      // octave 1's C at 1
        {-2500, 1.25f, 4},     // only the last octave's C is on screen: the upper row plays nothing
        {-200, 2.6666667f, 0}, // one octave fills the screen and octave 1's C is cut off at its right
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.position << " at zoom " << c.zoom);
        TracedGame g;
        KEYBOARD& k = g.Keyboard();
        k.KeyPositionX = c.position;
        k.KeyZoomX = c.zoom;
        EXPECT_EQ(TestAccess::FirstShownOctave(k), c.octave);
        g.e.Key('z', true);
        g.e.Key('q', true);
        g.e.Steps(4);
        std::multiset<int> expected = {WhiteNote(7 * c.octave)};
        if (c.octave < 4) expected.insert(WhiteNote(7 * c.octave + 7));
        EXPECT_EQ(Notes(g.Starts()), expected);
    }
    // Scrolled under a held key, the key keeps sounding its note: no other key goes down.
    TracedGame g;
    KEYBOARD& k = g.Keyboard();
    g.e.Key('c', true);
    g.e.Steps(4);
    g.e.Wheel(0, -3);
    g.e.Steps(4);
    EXPECT_NE(k.KeyPositionX, -530);
    EXPECT_TRUE(k.WhiteKeyIsDown[9]);
    ASSERT_EQ(g.Starts().size(), 1u);
    EXPECT_EQ(g.Starts()[0].note, 52);
}

TEST(ComputerKeys, TheyPlayWithTheFingersAndNotWhileLocked) {
    TracedGame g;
    KEYBOARD& k = g.Keyboard();
    g.e.Key('z', true);
    g.e.Down((float)WhiteX(9), kLowY, 1);
    g.e.Key('b', true);
    g.e.Steps(4);
    EXPECT_EQ(Notes(g.Starts()), (std::multiset<int>{48, 52, 55}));
    // Lifting the finger leaves the keys alone, and the other way round.
    g.e.Up((float)WhiteX(9), kLowY, 1);
    g.e.Key('z', false);
    g.e.Steps(4);
    EXPECT_TRUE(k.WhiteKeyIsDown[11]);
    EXPECT_EQ(k.WhiteKeyPosition[11], 6.0f);
    EXPECT_EQ(g.Starts().size(), 3u);
    g.e.Key('b', false);
    g.e.Step();
    // Locked, a computer key plays nothing and drags nothing.
    g.Tap(100, 510);
    ASSERT_TRUE(k.LockFlag);
    g.e.Key('x', true);
    g.e.Steps(4);
    EXPECT_EQ(g.Starts().size(), 3u);
    EXPECT_FALSE(k.LockPositionFlag);
    EXPECT_EQ(k.KeyPositionX, -530);
}

TEST(KeyboardFingers, FocusLossLetsGoOfEveryFingerAndKey) {
    TracedGame g;
    KEYBOARD& k = g.Keyboard();
    g.e.Down((float)WhiteX(7), kLowY, 1);
    g.e.Down((float)WhiteX(9), kLowY, 2);
    g.e.Key('b', true);
    g.e.Steps(4);
    g.e.Step(/*focusLost=*/true);
    for (bool d : k.WhiteKeyIsDown) EXPECT_FALSE(d);
    g.e.Steps(10);
    EXPECT_EQ(g.Starts().size(), 3u);
}

TEST(KeyboardFingers, LockingWhileAnotherFingerHoldsAKeyLetsGoOfIt) {
    TracedGame g;
    KEYBOARD& k = g.Keyboard();
    g.e.Down(100, 510, 1);  // the primary pointer, on the lock's tap area
    g.e.Down((float)WhiteX(9), kLowY, 2);
    g.e.Steps(4);
    ASSERT_TRUE(k.WhiteKeyIsDown[9]);
    g.e.Up(100, 510, 1);
    g.e.Step();
    ASSERT_TRUE(k.LockFlag);
    g.e.Step();
    EXPECT_FALSE(k.WhiteKeyIsDown[9]);  // not stuck down while the finger drags
    // The finger that stayed now drags from where it is: no jump.
    EXPECT_EQ(k.KeyPositionX, -530);
    g.e.Move((float)WhiteX(9) - 50, kLowY, 2);
    g.e.Step();
    EXPECT_EQ(k.KeyPositionX, -580);
    // Unlocked by a new primary pointer while it drags: the drag ends, the finger plays.
    g.e.Down(100, 510, 3);
    g.e.Up(100, 510, 3);
    g.e.Step();
    ASSERT_FALSE(k.LockFlag);
    g.e.Steps(4);
    EXPECT_FALSE(k.LockPositionFlag);
    EXPECT_EQ(g.Starts().size(), 2u);
}

TEST(KeyboardWheel, ScrollsAWhiteKeyAStepAndZoomsAboutTheMouseWithCtrl) {
    struct Case {
        const char* name;
        float dx, dy;
        bool ctrl;
        bool locked;
        int position;
        float zoom;
    } cases[] = {
        {"away: the lower keys", 0, 1, false, false, -423, 1.25f},  // -530 + 106.875, rounded
        {"towards the user: the higher keys", 0, -1, false, false, -637, 1.25f},
        {"to the right", 1, 0, false, false, -637, 1.25f},
        {"a touchpad's fraction", -0.25f, 0.5f, false, false, -450, 1.25f},
        {"locked, the same", 0, 1, false, true, -423, 1.25f},
        {"far away: the left end at the screen's edge", 0, 10, false, false, 0, 1.25f},
        {"far towards the user: the right end at the middle", 0, -40, false, false, -2950, 1.25f},
        {"four steps with Ctrl double the zoom", 0, 4, true, false, -1860, 2.5f},
        {"Ctrl towards the user zooms out to the least", 0, -8, true, true, 0, 0.53333336f},
        {"Ctrl far away zooms in to the most", 0, 12, true, false, -2037, 2.6666667f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        game_testing::Game g;
        KEYBOARD& k = g.Keyboard();
        if (c.locked) k.Lock();
        g.e.Move(800, 300);  // the mouse, over the middle
        g.e.Wheel(c.dx, c.dy, c.ctrl);
        g.e.Step();
        EXPECT_EQ(k.KeyPositionX, c.position);
        EXPECT_FLOAT_EQ(k.KeyZoomX, c.zoom);
        ExpectWithinTheClamps(k);
    }
}

TEST(KeyboardWheel, ADragOrPinchGoesOnFromWhereTheWheelLeftTheKeyboard) {
    for (bool pinch : {false, true}) {
        SCOPED_TRACE(pinch ? "pinch" : "drag");
        game_testing::Game g;
        KEYBOARD& k = g.Keyboard();
        k.Lock();
        g.e.Down(800, 600, 1);
        if (pinch) g.e.Down(1000, 600, 2);
        g.e.Step();
        g.e.Move(780, 600, 1);
        g.e.Step();
        const int before = k.KeyPositionX;
        g.e.Wheel(0, 1);
        g.e.Step();
        const int wheeled = k.KeyPositionX;
        EXPECT_EQ(wheeled, before + (int)std::lround(106.875f * k.KeyZoomX / 1.25f));
        g.e.Step();
        EXPECT_EQ(k.KeyPositionX, wheeled);  // not back to where the drag would have it
        // Both fingers 10 units to the left: a pan of 10 units.
        g.e.Move(770, 600, 1);
        if (pinch) g.e.Move(990, 600, 2);
        g.e.Step();
        EXPECT_EQ(k.KeyPositionX, wheeled - 10);
    }
}
