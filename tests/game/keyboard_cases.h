// The keyboard's tables of one-pointer cases, shared by the one-pointer tests and the
// finger tests, which run the same cases through a finger and expect the same results.
#pragma once

namespace keyboard_cases {

// One press sample and what it sets.
struct Press {
    int x, y;
    bool any;
    bool black;
    int index;
    float velocity;
};
inline constexpr Press kPresses[] = {
    {300, 850, true, false, 7, 2.625f},      // C of octave 1, lower band
    {300, 600, true, true, 5, 2.6969697f},   // C sharp of octave 1
    {370, 600, true, false, 8, 3.0f},        // D between the black keys: always full speed
    {220, 850, false, false, 0, 0},          // on the left edge of octave 1's C
    {221, 850, true, false, 7, 2.625f},
    {300, 784, false, false, 0, 0},          // on the line between the bands
    {300, 520, false, false, 0, 0},          // top edge of the keys
    {300, 960, false, false, 0, 0},          // bottom edge of the keys
    {300, 521, true, true, 5, 2.9962121f},   // just inside the top: nearly full speed (*)
    {300, 959, true, false, 7, 2.0056818f},  // just inside the bottom: nearly the slowest (*)
    {-531, 850, false, false, 0, 0},         // left of the keyboard
    {3218, 850, true, false, 34, 2.625f},    // last white key; its lower zone ends at 3218.5
    {3219, 850, false, false, 0, 0},
    {3219, 600, true, false, 34, 3.0f},      // its upper zone ends at 3219.25
    {3220, 600, false, false, 0, 0},
    {287, 600, true, false, 7, 3.0f},        // the C's upper zone ends at 287.5 ...
    {288, 600, true, true, 5, 2.6969697f},   // ... and the C sharp begins at 287.8
};
// (*) rows are near the edges, not exact figures; the others are exact.
inline bool NearEdge(const Press& c) { return c.y == 521 || c.y == 959; }

// A drag while locked, from a start state, and where it leaves the keyboard.
struct Drag {
    int startPosition;
    float startZoom;
    int fromX, fromY, toX, toY;
    float zoom;
    int position;
};
inline constexpr Drag kDrags[] = {
    {-530, 1.25f, 800, 600, 700, 700, 1.375f, -630},
    {-530, 1.25f, 800, 600, 1500, 100, 0.625f, 0},         // left end held at the screen's edge
    {-530, 1.25f, 800, 600, 0, 0, 0.53333336f, -800},      // smallest zoom; right end held at 800
    {-2500, 1.25f, 1500, 600, 0, 600, 1.25f, -2950},       // right end held at 800
    {-530, 2.0f, 800, 0, 800, 1000, 2.6666667f, -530},     // largest zoom
};

// A press and the GUI pass in which its hammer strikes, with the note logged.
struct Strike {
    int x, y;
    int strikePass;
    bool black;
    int logged;
};
inline constexpr Strike kStrikes[] = {
    {370, 600, 2, false, -8},  // velocity 3: 3, then 6
    {300, 850, 3, false, -9},  // 2.625: 2.625, 5.25, 6
    {300, 600, 3, true, -9},   // black, 2.697
    {300, 959, 3, false, -9},  // 2.006: still three passes
};

}  // namespace keyboard_cases
