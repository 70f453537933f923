// The one key table: the desktop's scancodes (USB HID usages), the browser's
// KeyboardEvent.code names and a script's key names all reach the same engine key.
#include <gtest/gtest.h>

#include "engine/input.h"
#include "engine/keys.h"

using namespace engine;

TEST(Keys, EveryWayOfNamingAKeyReachesTheSameKey) {
    struct Case {
        int usage;
        const char* code;
        const char* name;  // in a script; nullptr: none
        int key;
    } cases[] = {
        {0x04, "KeyA", "a", 'a'},   {0x1D, "KeyZ", "Z", 'z'},       {0x16, "KeyS", "s", 's'},
        {0x14, "KeyQ", "q", 'q'},   {0x1E, "Digit1", "1", '1'},     {0x1F, "Digit2", "2", '2'},
        {0x26, "Digit9", "9", '9'}, {0x27, "Digit0", "0", '0'},     {0x28, "Enter", "ENTER", KeyEvent::Enter},
        {0x58, "NumpadEnter", nullptr, KeyEvent::Enter},           {0x29, "Escape", "escape", KeyEvent::Escape},
        {0x2B, "Tab", "Tab", KeyEvent::Tab},                        {0x2C, "Space", "space", KeyEvent::Space},
        {0xE0, "ControlLeft", nullptr, KeyEvent::Ctrl},            {0xE4, "ControlRight", nullptr, KeyEvent::Ctrl},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(KeyOfUsage(c.usage), c.key);
        EXPECT_EQ(UsageOfCode(c.code), c.usage);
        if (c.name) {
            EXPECT_EQ(KeyOfName(c.name), c.key);
        }
    }
    // Every letter in its row: a to z are usages 4 to 29, the browser's KeyA to KeyZ.
    for (int i = 0; i < 26; ++i) {
        const std::string code = std::string("Key") + (char)('A' + i);
        EXPECT_EQ(UsageOfCode(code), 0x04 + i) << code;
        EXPECT_EQ(KeyOfUsage(0x04 + i), 'a' + i) << code;
        EXPECT_EQ(KeyOfName(std::string(1, (char)('A' + i))), 'a' + i) << code;
    }
}

TEST(Keys, WhatTheTableDoesNotHoldIsNoKey) {
    for (int usage : {0, 0x2A, 0x39, 0xE1, 0xE3, 0x100}) EXPECT_EQ(KeyOfUsage(usage), 0) << usage;
    for (const char* code : {"", "Backspace", "ShiftLeft", "MetaLeft", "keya", "Key"}) EXPECT_EQ(UsageOfCode(code), 0) << code;
    // Ctrl and the keypad's Enter have no script name; a name is the whole word.
    for (const char* name : {"", "ctrl", "ControlLeft", "numpadenter", "aa", "!", " ", "esc", "spacebar"})
        EXPECT_EQ(KeyOfName(name), 0) << name;
}
