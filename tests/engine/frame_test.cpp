// The frame: lifecycle order, GUI passes per frame, draws recorded only in repaint,
// deferred removal and scene loads, pointer state and focus loss.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fixture.h"

using namespace engine;

namespace {

// Records every callback it gets into a shared log.
struct Recorder : Component {
    // Not owned. Recorders given the same vector interleave their entries in call order, which is
    // what lets a test compare the order across objects.
    std::vector<std::string>* log;
    std::string name;
    Recorder(std::vector<std::string>* l, std::string n) : log(l), name(std::move(n)) {}
    void Start() override { log->push_back(name + ".Start"); }
    void Update() override { log->push_back(name + ".Update"); }
    void GuiPass() override {
        // Indexed by the numeric value of the event type, so the names must stay in the enum's
        // order; a value above 5 would read past the end.
        static const char* kinds[] = {"None", "Layout", "Repaint", "Down", "Up", "Drag"};
        log->push_back(name + "." + kinds[(int)Ctx().gui.CurrentEvent().type]);
    }
    // Logged under the suffix Destroy, the word the expectations look for, not the method's own
    // name.
    void Removed() override { log->push_back(name + ".Destroy"); }
};

}  // namespace

TEST(Frame, StartRunsForAllBeforeTheFirstUpdateAndPassesComeInOrder) {
    std::vector<std::string> log;  // outlives the engine, whose scene logs as it ends
    testing_support::Engine e(1600, 1000, false);
    e.Build([&](Scene& s) {
        s.CreateObject("A")->AddComponent<Recorder>(&log, "a");
        s.CreateObject("B")->AddComponent<Recorder>(&log, "b");
    });
    e.Step();
    // Each phase runs over all objects, in creation order, before the next phase begins. With no
    // pointer event the frame has a single Layout and Repaint pair.
    std::vector<std::string> expected = {"a.Start",  "b.Start",  "a.Update", "b.Update",
                                         "a.Layout", "b.Layout", "a.Repaint", "b.Repaint"};
    EXPECT_EQ(log, expected);

    log.clear();
    e.Down(10, 10);
    e.Step();
    // No Start this time, since it ran in the first frame. The press brings its own Layout ahead
    // of the Down pass, and the closing Layout and Repaint follow.
    expected = {"a.Update", "b.Update", "a.Layout",  "b.Layout", "a.Down",
                "b.Down",   "a.Layout", "b.Layout",  "a.Repaint", "b.Repaint"};
    EXPECT_EQ(log, expected);
}

TEST(Frame, EveryPointerEventGetsItsOwnPairOfPasses) {
    struct Case {
        std::vector<PointerEvent::Kind> kinds;
        // Two for the closing Layout and Repaint, plus two for each event the GUI sees: a press, a
        // drag and a release give 3 * 2 + 2 = 8.
        int passes;
    } cases[] = {
        {{}, 2},
        {{PointerEvent::Down}, 4},
        {{PointerEvent::Down, PointerEvent::Move, PointerEvent::Up}, 8},
        {{PointerEvent::Move}, 2},  // a move without the button held is no GUI event
    };
    for (const Case& c : cases) {
        std::vector<std::string> log;
        testing_support::Engine e(1600, 1000, false);
        e.Build([&](Scene& s) { s.CreateObject("A")->AddComponent<Recorder>(&log, "a"); });
        // Uses up the Start call, so that after the clear the log holds only Update and GUI
        // passes.
        e.Step();
        log.clear();
        for (auto k : c.kinds) e.events.push_back({k, 5, 5, 0});
        e.Step();
        int passes = 0;
        // Adds one for each entry that is not the Update; this counts passes only because Start is
        // already out of the log.
        for (auto& l : log) passes += l != "a.Update";
        EXPECT_EQ(passes, c.passes) << c.kinds.size() << " events";
    }
}

TEST(Frame, GuiDrawsRecordOnlyInTheRepaintPass) {
    struct Drawer : Component {
        // A real texture is needed here, because drawing with an empty handle records nothing and
        // the count below would be short.
        TextureHandle tex = Resources::CreateTexture(2, 2);
        void GuiPass() override {
            Ctx().gui.color = {1, 0, 0, 0.5f};
            Ctx().gui.DrawTexture(Rect{1, 2, 3, 4}, tex);
            Ctx().gui.Label(Rect{0, 0, 10, 10}, "hi", LabelStyle{});
            Ctx().graphics.Clear({0, 0, 0, 1});
        }
    };
    testing_support::Engine e(1600, 1000, false);
    e.Build([&](Scene& s) { s.CreateObject("A")->AddComponent<Drawer>(); });
    e.Down(1, 1);
    e.Step();  // four passes, one of them a repaint
    const DrawList& dl = e.Draws();
    // GuiPass runs four times and makes three calls each time, twelve in all, but only the
    // repaint's three are kept. The Clear goes through graphics rather than gui and is held to the
    // same rule. The assertion also guards the indexing below.
    ASSERT_EQ(dl.commands.size(), 3u);
    EXPECT_EQ(dl.commands[0].type, CommandType::GuiTexture);
    EXPECT_EQ(dl.commands[0].rect, (Rect{1, 2, 3, 4}));
    EXPECT_EQ(dl.commands[0].color, (Color{1, 0, 0, 0.5f}));
    EXPECT_EQ(dl.TextOf(dl.commands[1]), "hi");
    EXPECT_EQ(dl.commands[2].type, CommandType::Clear);
}

TEST(Frame, TextureCoordinateRectanglesPassThroughForTheRendererToWrap) {
    testing_support::Engine e(1600, 1000, false);
    auto tex = Resources::CreateTexture(2, 2);
    // Called with no scene built and no frame stepped, and still recorded. The negative y must
    // come back exactly as given, neither wrapped nor clamped.
    e.ctx.gui.DrawTextureRegion(Rect{0, 0, 8, 8}, tex, Rect{0.09f, -0.6f, 0.0694f, 0.6f});
    ASSERT_EQ(e.Draws().commands.size(), 1u);
    EXPECT_EQ(e.Draws().commands[0].texCoords, (Rect{0.09f, -0.6f, 0.0694f, 0.6f}));
    // An empty handle draws nothing.
    e.ctx.gui.DrawTexture(Rect{0, 0, 8, 8}, TextureHandle{});
    EXPECT_EQ(e.Draws().commands.size(), 1u);
}

TEST(Frame, RemovalDuringAWalkTakesEffectAtTheEndOfTheFrame) {
    struct Remover : Component {
        std::vector<std::string> visited;
        // Stays -1 if Update never ran, which no real child count can equal.
        int countDuringFrame = -1;
        void Update() override {
            SceneObject* box = Object().GetScene().Find("Box");
            visited.clear();
            // The walk relies on the child list keeping its size and order while removals are
            // requested. Were they immediate, removing c0 would shift the rest down, and the walk
            // would visit only c0, c2 and c3.
            for (int i = 0; i < box->ChildCount(); ++i) {
                visited.push_back(box->Child(i)->Name());
                if (i % 2 == 0) Object().GetScene().Remove(box->Child(i));
            }
            countDuringFrame = box->ChildCount();
        }
    };
    testing_support::Engine e(1600, 1000, false);
    Remover* r = nullptr;
    e.Build([&](Scene& s) {
        SceneObject* box = s.CreateObject("Box");
        for (int i = 0; i < 5; ++i) {
            const std::string index = std::to_string(i);
            s.CreateObject("c" + index)->SetParent(box);
        }
        SceneObject* grand = s.CreateObject("grandchild");
        // Placed under c0, which has an even index and is therefore removed, to show that a
        // removal takes the whole subtree.
        grand->SetParent(box->Child(0));
        r = s.CreateObject("R")->AddComponent<Remover>();
    });
    e.Step();
    EXPECT_EQ(r->visited, (std::vector<std::string>{"c0", "c1", "c2", "c3", "c4"}));
    EXPECT_EQ(r->countDuringFrame, 5);  // still counted in the frame of the removal
    SceneObject* box = e.Find("Box");
    ASSERT_EQ(box->ChildCount(), 2);
    EXPECT_EQ(box->Child(0)->Name(), "c1");
    EXPECT_EQ(box->Child(1)->Name(), "c3");
    EXPECT_EQ(e.Find("grandchild"), nullptr);  // went with its parent
    // Eight objects were created: Box, five children, the grandchild and R. Removing c0, c2, c4
    // and the grandchild leaves four.
    EXPECT_EQ(e.Scene().ObjectCount(), 4);     // Box, c1, c3, R
}

TEST(Frame, SceneLoadTakesEffectAtTheEndOfTheFrame) {
    std::vector<std::string> log;
    struct Loader : Component {
        void Update() override { Ctx().RequestScene("Second"); }
    };
    testing_support::Engine e(1600, 1000, false);
    // Switched on before Build so that the first scene's line is captured too, which puts the
    // second scene's at index 1.
    e.ctx.trace.Capture(true);
    // The builder runs later, inside Step, so what it captures by reference must still be alive
    // then.
    e.ctx.RegisterScene("Second", [&](Scene& s) { s.CreateObject("S")->AddComponent<Recorder>(&log, "s"); });
    e.Build([&](Scene& s) {
        // Created before F, so the request is made before F's first Update; F must still get its
        // Update and both passes.
        s.CreateObject("L")->AddComponent<Loader>();
        s.CreateObject("F")->AddComponent<Recorder>(&log, "f");
    });
    e.Step();
    // The first scene ran its whole frame, then ended; the second is built, and starts
    // in the next frame.
    EXPECT_EQ(log, (std::vector<std::string>{"f.Start", "f.Update", "f.Layout", "f.Repaint", "f.Destroy"}));
    EXPECT_EQ(e.Scene().Name(), "Second");
    EXPECT_EQ(e.Find("F"), nullptr);
    log.clear();
    e.Step();
    EXPECT_EQ(log.front(), "s.Start");
    ASSERT_EQ(e.ctx.trace.Lines().size(), 2u);
    // Stamped with frame 0, the frame that asked for the load, although the new scene first runs
    // in the frame after.
    EXPECT_EQ(e.ctx.trace.Lines()[1], R"({"frame": 0, "event": "scene", "name": "Second"})");
}

TEST(Frame, PointerStateFromEventsWithBothOrigins) {
    testing_support::Engine e(1600, 1000, false);
    e.Build([](Scene&) {});
    e.Down(300, 216);
    e.Step();
    EXPECT_TRUE(e.ctx.input.Held());
    EXPECT_TRUE(e.ctx.input.Pressed());
    EXPECT_FALSE(e.ctx.input.Released());
    // 1000 - 216 = 784; subtracting one more, as for pixel rows, would give 783.
    EXPECT_EQ(e.ctx.input.PositionBottomLeft(1000).y, 784.0f);  // mirror, no - 1
    // No events in this frame: Held lasts until a release, while Pressed is true only in the frame
    // of the press.
    e.Step();
    EXPECT_TRUE(e.ctx.input.Held());
    EXPECT_FALSE(e.ctx.input.Pressed());
    e.Up(310, 216);
    e.Step();
    EXPECT_FALSE(e.ctx.input.Held());
    EXPECT_TRUE(e.ctx.input.Released());
    EXPECT_EQ(e.ctx.input.Position().x, 310.0f);
    e.Step();
    EXPECT_FALSE(e.ctx.input.Released());

    // A tap inside one frame is both held and released in that frame.
    e.Down(5, 5);
    e.Up(5, 5);
    e.Step();
    EXPECT_TRUE(e.ctx.input.Held());
    EXPECT_TRUE(e.ctx.input.Released());
}

TEST(Frame, FocusLossReleasesThePointer) {
    testing_support::Engine e(1600, 1000, false);
    e.Build([](Scene&) {});
    e.Down(100, 100, 3);  // a finger
    e.Step();
    ASSERT_TRUE(e.ctx.input.Held());
    ASSERT_EQ(e.ctx.input.Touches().size(), 1u);
    // No Up event is queued, so the release seen below comes from the focus loss alone.
    e.Step(/*focusLost=*/true);
    EXPECT_FALSE(e.ctx.input.Held());
    EXPECT_TRUE(e.ctx.input.Released());
    EXPECT_TRUE(e.ctx.input.Touches().empty());
    e.Step();
    EXPECT_FALSE(e.ctx.input.Held());
    EXPECT_FALSE(e.ctx.input.Released());
}

TEST(Frame, PrimaryPointerIsTheFirstFingerDown) {
    testing_support::Engine e(1600, 1000, false);
    e.Build([](Scene&) {});
    e.Down(10, 10, 1);
    // Goes down in the same frame as the first finger, so the order of events within the frame
    // decides which is primary; the position must not jump to 500.
    e.Down(500, 500, 2);
    e.Step();
    EXPECT_EQ(e.ctx.input.Position().x, 10.0f);
    e.Up(500, 500, 2);  // the second finger lifting releases nothing
    e.Step();
    EXPECT_TRUE(e.ctx.input.Held());
    EXPECT_FALSE(e.ctx.input.Released());
    e.Up(12, 10, 1);
    e.Step();
    EXPECT_TRUE(e.ctx.input.Released());
}
