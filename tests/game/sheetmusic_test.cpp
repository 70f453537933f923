// The note log: entries in the order of striking, their staff positions and sharps.
#include "game/game_support.h"

// Strikes keys by index and reads the log back: an entry's position is the index less 16 for
// either colour, and HalfFlag marks the black ones.
TEST(NoteLog, LogsStaffPositionsAndSharpsInOrder) {
    game_testing::Game g;
    Tonvale::SHEETMUSIC& s = g.Sheet();
    EXPECT_EQ(s.StartHeight, 230);
    EXPECT_EQ(s.Distance, 13);
    struct Case {
        bool black;
        int note;
        int position;
    } cases[] = {{false, 16, 0}, {false, 0, -16}, {false, 34, 18}, {true, 0, -16}, {true, 33, 17}, {true, 10, -6}};
    for (const Case& c : cases) c.black ? s.PlayNoteBlack(c.note) : s.PlayNoteWhite(c.note);
    ASSERT_EQ(s.SheetList.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(s.SheetList[i].Note, cases[i].position) << i;
        EXPECT_EQ(s.SheetList[i].HalfFlag, cases[i].black) << i;
    }
    // These join the six entries above, none dropped: the last strike is 999 % 35 = 19, at
    // position 3.
    for (int i = 0; i < 1000; ++i) s.PlayNoteWhite(i % 35);
    ASSERT_EQ(s.SheetList.size(), 1006u);
    EXPECT_EQ(s.SheetList[1005].Note, 999 % 35 - 16);
}
