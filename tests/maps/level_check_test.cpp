// The map check on small maps drawn as text, one per kind of finding, and
// on the crystal mine as it shipped with its two traps.
#include "maps/level_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/game_fixture.h"

namespace {

// '#' solid, 'H' ladder, '*' pick-up, 'A' alien marker, '.' empty.
LevelMap Draw(const std::vector<std::string>& rows) {
  LevelMap m{};
  m.rows = static_cast<int32_t>(rows.size());
  m.cols = static_cast<int32_t>(rows[0].size());
  m.path = "t.tmx";
  for (const std::string& row : rows) {
    for (char c : row) {
      m.codes.push_back(c == '#'   ? 0
                        : c == 'H' ? 84
                        : c == '*' ? 134
                        : c == 'A' ? 148
                                   : -1);
    }
  }
  return m;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string all;
  for (const std::string& l : lines) all += l + "\n";
  return all;
}

struct Case {
  const char* name;
  std::vector<std::string> rows;
  std::vector<LevelExit> exits;
  std::vector<std::string> wanted;  // each in some line; none: no lines
};

class LevelCheck : public GameTest {};

TEST_F(LevelCheck, FindsEachKindWhereItIs) {
  const Case cases[] = {
      {"a map with nothing wrong",
       {"#..........#",  //
        "#..........#",  //
        "#..*.A.....#",  //
        "############"},
       {},
       {}},
      {"no floor under the start",
       {"#...........#",  //
        "#...........#",  //
        "####.########"},
       {},
       {"t.tmx: row 0, column 4: no floor under the start"}},
      {"a ladder up into a floor",
       {"#.........#",  //
        "#.........#",  //
        "#...####..#",  //
        "#....H....#",  //
        "#....H....#",  //
        "###########"},
       {},
       {"t.tmx: row 3, column 5: the ladder's top runs into solid cells "
        "(row 2)",
        "into row 2 of column 5"}},
      {"a third alien marker",
       {"#.A...A.A.#",  //
        "###########"},
       {},
       {"t.tmx: row 0, column 8: alien marker number 3 is only drawn"}},
      {"a pick-up and an exit on a ledge out of reach",
       {"#.........#",  //
        "#......*..#",  //
        "#......##.#",  //
        "#.........#",  //
        "#.........#",  //
        "###########"},
       {{224, 32, 64, 32}},
       {"t.tmx: row 1, column 7: the player cannot reach this pick-up",
        "t.tmx: row 1, column 7: the exit at x 224, y 32 (64 x 32 px) cannot "
        "be reached",
        "t.tmx: row 0, column 4: from the start the player cannot reach the "
        "exit"}},
      {"a pit three blocks deep before the exit",
       {"#..............#",  //
        "#..............#",  //
        "#..............#",  //
        "#######..#######",  //
        "#######..#######",  //
        "#######..#######",  //
        "################"},
       {{448, 64, 32, 32}},
       {"gets to row 5, column 7 … 8 and cannot get out to the exit"}},
      {"a pit two blocks deep with a ladder out",
       {"#..............#",  //
        "#..............#",  //
        "#..............#",  //
        "#######.H#######",  //
        "#######.H#######",  //
        "################"},
       {{448, 64, 32, 32}},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LevelMap map = Draw(c.rows);
    map.exits = c.exits;
    const std::vector<std::string> lines = CheckLevel(map);
    const std::string all = Joined(lines);
    if (c.wanted.empty()) {
      EXPECT_EQ(all, "");
    }
    for (const std::string& w : c.wanted) {
      EXPECT_NE(all.find(w), std::string::npos) << w << " in\n" << all;
    }
  }
}

// An exit whose type was misspelt is no exit: a map that names a next map
// and has none is said to, one that has an exit is not.
TEST_F(LevelCheck, ANextMapWithoutAnExitIsFound) {
  LevelMap map = Draw({"#..........#",  //
                       "#..........#",  //
                       "############"});
  map.next = "two.tmx";
  EXPECT_NE(Joined(CheckLevel(map)).find("names a next map but has no exit"),
            std::string::npos);
  map.exits = {{320, 0, 32, 64}};
  EXPECT_EQ(Joined(CheckLevel(map)), "");
}

// The check borrows the game state and gives it back: --watch runs it in
// the middle of a game.
TEST_F(LevelCheck, LeavesTheGameStateAsItWas) {
  tileMap[3 * kMapSide + 7] = 42;
  player.x = 1234;
  player.width = 99;
  keyRight = 1;
  mapRows = 5;
  CheckLevel(Draw({"#......#", "########"}));
  EXPECT_EQ(tileMap[3 * kMapSide + 7], 42);
  EXPECT_EQ(tileMap[0], 0);
  EXPECT_EQ(player.x, 1234);
  EXPECT_EQ(player.width, 99);
  EXPECT_EQ(keyRight, 1);
  EXPECT_EQ(mapRows, 5);
}

// Level 3 as it first shipped: the ladder at column 136 ends under the
// road, and walking west off the snow floor drops the player into the
// space under the mine floor, 64 px below the floor it came from. The
// real command line: the findings on stderr, exit 1, nothing opened.
TEST_F(LevelCheck, QuibboCheckFindsBothTrapsOfTheFirstCrystalMine) {
  const char* argv[] = {"quibbo", "--check", "maps/fixtures/level3_traps.tmx"};
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(Main(3, argv), 1);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("quibbo: maps/fixtures/level3_traps.tmx: row 10, column "
                     "136: the ladder's top runs into solid cells (row 8 … 9)"),
            std::string::npos)
      << err;
  EXPECT_NE(
      err.find("level3_traps.tmx: row 22, column 140: from here the "
               "player gets to row 24, column 1 … 140 and cannot get out"),
      std::string::npos)
      << err;
  EXPECT_TRUE(headless_calls().empty()) << "the check opens nothing";
}

}  // namespace
