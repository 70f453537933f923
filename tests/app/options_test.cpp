// The command line and pointer scripts, parsed without running anything.
#include <gtest/gtest.h>

#include "app/options.h"

namespace {

// Both spellings are mixed on purpose: --frames=12 and the second --screenshot carry their value
// after an equals sign, while the others with a value take the next argument. --headless takes
// none, so the --size after it must still be read as an option.
TEST(Options, ParseEveryOptionWithSpaceOrEquals) {
    const char* argv[] = {"tonvale", "--headless", "--size", "320x200", "--frames=12", "--scene", "Game Scene",
                          "--assets", "a", "--script", "s.txt", "--screenshot", "3:x.png", "--screenshot=4:y:z.png",
                          "--audio-out", "o.wav", "--trace", "t.jsonl", "--demo", "d"};
    app::Options o;
    std::string error;
    ASSERT_TRUE(app::ParseOptions(sizeof argv / sizeof *argv, argv, o, error)) << error;
    EXPECT_TRUE(o.headless);
    EXPECT_EQ(o.width, 320);
    EXPECT_EQ(o.height, 200);
    EXPECT_EQ(o.frames, 12);
    EXPECT_EQ(o.scene, "Game Scene");
    EXPECT_EQ(o.assets, "a");
    EXPECT_EQ(o.script, "s.txt");
    // A repeated --screenshot adds to the list instead of replacing the earlier one. The count is
    // asserted because the indexing below would run past a shorter vector.
    ASSERT_EQ(o.screenshots.size(), 2u);
    EXPECT_EQ(o.screenshots[0].frame, 3);
    EXPECT_EQ(o.screenshots[1].frame, 4);
    EXPECT_EQ(o.screenshots[1].path, "y:z.png");  // only the first colon separates
    EXPECT_EQ(o.audioOut, "o.wav");
    EXPECT_EQ(o.trace, "t.jsonl");
    EXPECT_EQ(o.demo, "d");
}

// The script lists frames 7, 3, 3, 7 and must come out as 3 down, 3 move, 7 up, 7 down. The up
// stays ahead of the down in frame 7, so ordering by frame has to be stable. The text also mixes a
// blank line, indentation, a trailing comment after a tab, a CRLF ending and a last line without a
// newline.
TEST(Options, ScriptEventsComeOutInFrameOrderKeepingTheOrderWithinAFrame) {
    std::vector<engine::ScriptEvent> events;
    std::string error;
    ASSERT_TRUE(app::ParseScript("# taps\n\n  7 up 1.5 2\t# late\n3 down 10 20\r\n3 move -4 5e1\n7 down 0 0", events,
                                 error))
        << error;
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0].frame, 3);
    EXPECT_EQ(events[0].event.kind, engine::PointerEvent::Down);
    EXPECT_EQ(events[1].event.kind, engine::PointerEvent::Move);
    EXPECT_EQ(events[1].event.x, -4.0f);
    EXPECT_EQ(events[1].event.y, 50.0f);
    EXPECT_EQ(events[2].frame, 7);
    EXPECT_EQ(events[2].event.kind, engine::PointerEvent::Up);
    EXPECT_EQ(events[2].event.x, 1.5f);
    EXPECT_EQ(events[3].event.kind, engine::PointerEvent::Down);

    const std::pair<const char*, const char*> bad[] = {
        {"1 down 2 3 4 5", "script:1: expected"},
        {"\n-1 down 2 3", "script:2: bad frame '-1'"},
        {"1 down two 3", "script:1: bad x 'two'"},
        {"1 down 2 nan", "script:1: bad y 'nan'"},
        {"1 tap 2 3", "script:1: unknown event 'tap'"},
    };
    for (auto [text, message] : bad) {
        EXPECT_FALSE(app::ParseScript(text, events, error)) << text;
        // rfind with position 0 can match only at the start, which makes this a prefix test.
        EXPECT_EQ(error.rfind(message, 0), 0u) << error;
    }
}

TEST(Options, ScriptLinesNameAFingerOrAComputerKey) {
    std::vector<engine::ScriptEvent> events;
    std::string error;
    ASSERT_TRUE(app::ParseScript("4 down 10 20 1\n4 down 30 20 10\n4 up 10 20\n"
                                 "5 key down z\n5 key down 2\n6 key up Q\n6 key down Escape\n6 key up space\n"
                                 "7 key down tab\n7 key down ENTER\n",
                                 events, error))
        << error;
    ASSERT_EQ(events.size(), 10u);
    // A finger number becomes the event's id unchanged, 1 and 10 being the ends of the accepted
    // range.
    const int ids[3] = {1, 10, 0};  // no finger: the mouse
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(events[i].isKey);
        EXPECT_EQ(events[i].event.id, ids[i]);
    }
    // Letters are expected in lower case whatever the script used (Q gives 'q'), and named keys
    // match in any case, as Escape, space and ENTER show.
    struct Key {
        int frame;
        bool down;
        int key;
    } keys[] = {{5, true, 'z'}, {5, true, '2'}, {6, false, 'q'}, {6, true, engine::KeyEvent::Escape},
                {6, false, engine::KeyEvent::Space}, {7, true, engine::KeyEvent::Tab},
                {7, true, engine::KeyEvent::Enter}};
    for (int i = 0; i < 7; ++i) {
        // The three pointer events of frame 4 come first, so key i sits at index 3 + i.
        const engine::ScriptEvent& e = events[3 + i];
        EXPECT_TRUE(e.isKey);
        EXPECT_EQ(e.frame, keys[i].frame);
        EXPECT_EQ(e.key.down, keys[i].down);
        EXPECT_EQ(e.key.key, keys[i].key);
        EXPECT_FALSE(e.key.repeat);
    }

    // Finger 0 is refused although 0 is the id of an event without a finger: a script gets that id
    // only by leaving the number out. A missing key name and a surplus word share one message.
    const std::pair<const char*, const char*> bad[] = {
        {"1 down 2 3 0", "script:1: bad finger '0' (expected 1 to 10)"},
        {"1 down 2 3 11", "script:1: bad finger '11'"},
        {"1 move 2 3 one", "script:1: bad finger 'one'"},
        {"1 key press z", "script:1: unknown key event 'press'"},
        {"1 key down f1", "script:1: unknown key 'f1'"},
        {"1 key down -", "script:1: unknown key '-'"},
        {"1 key down", "script:1: expected 'FRAME key down|up NAME'"},
        {"1 key down z x", "script:1: expected 'FRAME key down|up NAME'"},
    };
    for (auto [text, message] : bad) {
        EXPECT_FALSE(app::ParseScript(text, events, error)) << text;
        EXPECT_EQ(error.rfind(message, 0), 0u) << error;
    }
}

// A scene, a file or a folder may be named anything but nothing, and must be named.
TEST(Options, NamedValuesMayBeAnythingButEmpty) {
    const std::pair<const char*, const char*> named[] = {
        {"--scene", "a scene name"}, {"--assets", "a directory"}, {"--script", "a file"},
        {"--audio-out", "a file"},   {"--trace", "a file"},       {"--demo", "a directory"},
    };
    for (auto [name, expected] : named) {
        app::Options o;
        std::string error;
        // An equals sign with nothing after it gives an empty value, reported as a bad one. The
        // bare name as the last argument has no value at all, which is a different error.
        const std::string empty = std::string(name) + "=";
        const char* withEmpty[] = {"tonvale", empty.c_str()};
        EXPECT_FALSE(app::ParseOptions(2, withEmpty, o, error)) << name;
        EXPECT_EQ(error, std::string("option ") + name + ": bad value '' (expected " + expected + ")");
        const char* without[] = {"tonvale", name};
        EXPECT_FALSE(app::ParseOptions(2, without, o, error)) << name;
        EXPECT_EQ(error, std::string("option ") + name + " needs a value");
    }
}

// Control characters in a bad value are written out, so that an error stays one line.
TEST(Options, ErrorsStayOneLineWhateverTheInput) {
    const char* argv[] = {"tonvale", "--bogus\nnext\x01"};
    app::Options o;
    std::string error;
    EXPECT_FALSE(app::ParseOptions(2, argv, o, error));
    // The doubled backslashes stand for single ones in the message: the newline is printed as the
    // two characters \n and the byte 1 as \x01.
    EXPECT_EQ(error, "unknown option '--bogus\\nnext\\x01' (see --help)");
    std::vector<engine::ScriptEvent> events;
    // The 2 before the control character is not accepted on its own; the whole field has to be a
    // number.
    EXPECT_FALSE(app::ParseScript("1 down 2\x7f 3\r\n", events, error));
    EXPECT_EQ(error, "script:1: bad x '2\\x7f'");
    // The tab separates fields like a space, leaving one coordinate too few. The error quotes the
    // line with the tab escaped and without its newline.
    EXPECT_FALSE(app::ParseScript("1 down\t3\n", events, error));
    EXPECT_EQ(error.rfind("script:1: expected", 0), 0u) << error;
    EXPECT_NE(error.find(", got '1 down\\t3'"), std::string::npos) << error;
}

}  // namespace
