// The map check on small maps drawn as text, each case with the whole list
// of lines it must give (so a wrong extra finding fails too), the search's
// bounds and what it says past them, and the crystal mine as it shipped
// with its traps.
#include "maps/level_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "maps/level_file.h"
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
  std::vector<std::string> lines;  // every line, in order
};

class LevelCheck : public GameTest {};

void ExpectLines(const Case& c) {
  SCOPED_TRACE(c.name);
  LevelMap map = Draw(c.rows);
  map.exits = c.exits;
  const std::vector<std::string> lines = CheckLevel(map);
  std::vector<std::string> wanted;
  for (const std::string& l : c.lines) wanted.push_back("t.tmx: " + l);
  EXPECT_EQ(Joined(lines), Joined(wanted));
}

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
       {"row 0, column 4: no floor under the start: the player starts at "
        "(140, 0) and falls past the map's last row; put a floor in column 4 "
        "(x 140 … 152)"}},
      {"a ladder under the start catches the fall: no finding",
       {"#...........#",  //
        "#...H.......#",  //
        "####H########"},
       {},
       {}},
      {"the start inside solid cells",
       {"#...#.......#",  //
        "#...........#",  //
        "#############"},
       {},
       {"row 0, column 4: the player starts inside solid cells: every level "
        "puts it at (140, 0) (x 140 … 152), where it hangs unseen above the "
        "map and drifts out of it; leave row 0, column 4 empty and put the "
        "floor lower in that column"}},
      {"a ladder up into a floor",
       {"#.........#",  //
        "#.........#",  //
        "#...####..#",  //
        "#....H....#",  //
        "#....H....#",  //
        "###########"},
       {},
       {"row 3, column 5: the ladder's top runs into solid cells (row 2): "
        "the climb stops with the player's head under them; put ladder cells "
        "(84 or 85) into row 2 of column 5, or end the ladder lower down"}},
      {"a third alien marker",
       {"#.A...A.A.#",  //
        "###########"},
       {},
       {"row 0, column 8: alien marker number 3 is only drawn: only the "
        "first two (top row first, left to right) can be shot or cost a "
        "life; remove it or use another tile here"}},
      {"a pick-up and an exit on a ledge out of reach",
       {"#.........#",  //
        "#......*..#",  //
        "#......##.#",  //
        "#.........#",  //
        "#.........#",  //
        "###########"},
       {{224, 32, 64, 32}},
       {"row 1, column 7: the exit at x 224, y 32 (64 x 32 px) cannot be "
        "reached from the start; move it over a floor the player walks on, "
        "where its centre passes",
        "row 1, column 7: the player cannot reach this pick-up from the "
        "start; move it to the row just above a floor the player walks on",
        "row 0, column 4: from the start the player cannot reach the exit; "
        "add a way there (floors at most one block apart, ladders)"}},
      {"a pit three blocks deep before the exit",
       {"#..............#",  //
        "#..............#",  //
        "#..............#",  //
        "#######..#######",  //
        "#######..#######",  //
        "#######..#######",  //
        "################"},
       {{448, 64, 32, 32}},
       {"row 2, column 7: from here the player gets to row 5, columns 7 … 8 "
        "and cannot get out to the exit; close the way in, or give that "
        "place a way out (a ladder, or a step of at most one block)"}},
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
  for (const Case& c : cases) ExpectLines(c);
}

// The edges of a 40-column map are named as a designer finds them in
// Tiled: no column 201 or row -1, and an open side says what to close.
TEST_F(LevelCheck, PlacesOutsideTheMapAreNamedInWords) {
  const Case cases[] = {
      {"the left side open: the player walks off it",
       {"........................................",  //
        "........................................",  //
        "########################################"},
       {{1216, 0, 32, 64}},
       {"row 1, left of the map: from here the player falls out of the map "
        "on its left; close the map's left side: solid cells in column 0 "
        "from the floor up"}},
  };
  for (const Case& c : cases) ExpectLines(c);
}

// An alien beside the foot of a ladder, in a corridor one cell high that
// only the ladder leads into: every place in its row off the ladder
// touches it, and no shot leaves a ladder, so it is never shot and the
// exit behind it is out of reach. Out in the open on a floor, the same
// alien is shot and the exit behind it is free.
TEST_F(LevelCheck, AliensKillUntilShot) {
  const Case cases[] = {
      {"an alien at a ladder's foot, with no room to shoot it",
       {"#..........#",  //
        "#..........#",  //
        "#####H######",  //
        "#####HA....#",  //
        "############"},
       {{288, 96, 32, 32}},
       {"row 3, column 9: the exit at x 288, y 96 (32 x 32 px) cannot be "
        "reached from the start; move it over a floor the player walks on, "
        "where its centre passes",
        "row 3, column 6: the player can run into this alien but cannot "
        "shoot it from anywhere it gets to (a shot flies level from the "
        "player, and none leaves a ladder): touching it costs a life, so the "
        "check counts it as a wall; put it where the player faces it "
        "standing on a floor or in a leap",
        "row 0, column 4: from the start the player cannot reach the exit; "
        "add a way there (floors at most one block apart, ladders)"}},
      {"the same alien with room to shoot it",
       {"#..........#",  //
        "#..........#",  //
        "#####H######",  //
        "#####...A..#",  //
        "############"},
       {{320, 96, 32, 32}},
       {}},
  };
  for (const Case& c : cases) ExpectLines(c);
}

// Each kind of finding is shown a few times, then counted: a sealed room
// of 30 ladders into its ceiling and 30 pick-ups says so in 22 lines.
TEST_F(LevelCheck, EachKindIsCappedWithACountOfTheRest) {
  const std::string open = "#" + std::string(62, '.') + "#";
  std::vector<std::string> rows = {
      open, open, open, std::string(64, '#'), open, open, std::string(64, '#')};
  for (int c = 2; c <= 60; c += 2) rows[4][c] = 'H';  // 30 under the rock
  for (int c = 1; c <= 30; ++c) rows[5][c] = '*';     // 30 sealed in
  LevelMap map = Draw(rows);
  const std::vector<std::string> lines = CheckLevel(map);
  ASSERT_EQ(lines.size(), 2 * (kCheckLinesPerKind + 1)) << Joined(lines);
  EXPECT_EQ(lines[kCheckLinesPerKind],
            "t.tmx: and 20 more ladder tops like these");
  EXPECT_EQ(lines.back(), "t.tmx: and 20 more pick-ups out of reach");
}

// Past its bound the search says how far it got, and a search over cells
// stands in: a pick-up sealed in rock and an exit in a sealed room are
// found all the same, and said to be certain; what the cells cannot rule
// out is counted as undecided.
TEST_F(LevelCheck, PastItsBoundItSaysWhatIsCertain) {
  LevelMap map = Draw({"#....................#",  //
                       "#.........H..........#",  //
                       "#.........H....#####.#",  //
                       "#.........H....#...#.#",  //
                       "#.........H....#####.#",  //
                       "#..###....H..........#",  //
                       "#.#*#.....H..........#",  //
                       "#..#.....*H..........#",  //
                       "######################"});
  map.exits = {{512, 96, 32, 32}, {640, 224, 32, 32}};
  CheckLimits tight;
  tight.maxBytes = 1 << 20;  // a few thousand states
  const std::vector<std::string> lines = CheckLevel(map, tight);
  ASSERT_EQ(lines.size(), 3u) << Joined(lines);
  EXPECT_EQ(lines[0].rfind("t.tmx: the search stopped at its bound of 1 MiB "
                           "of memory: checked ",
                           0),
            0u)
      << lines[0];
  EXPECT_NE(lines[0].find(" states; the rest unknown. The findings below "
                          "hold whatever the rest holds (a search over cells "
                          "stood in for exits and pick-ups); it could not "
                          "decide 1 exit and 1 pick-up, nor every place with "
                          "no way on"),
            std::string::npos)
      << lines[0];
  EXPECT_EQ(lines[1],
            "t.tmx: row 3, column 16: the exit at x 512, y 96 (32 x 32 px) "
            "cannot be reached from the start; move it over a floor the "
            "player walks on, where its centre passes");
  EXPECT_EQ(lines[2],
            "t.tmx: row 6, column 3: the player cannot reach this pick-up "
            "from the start; move it to the row just above a floor the "
            "player walks on");
  // Unbounded, the same two, and the pit at the left that it had not
  // finished when it stopped.
  EXPECT_EQ(Joined(CheckLevel(map)),
            lines[1] + "\n" + lines[2] +
                "\nt.tmx: row 5, column 1: from here the player gets to row 7, "
                "columns 1 … 2 and cannot get out to any exit; close the way "
                "in, or give that place a way out (a ladder, or a step of at "
                "most one block)\n");
}

// A tall, ordinary map (201 x 201, 25 floors joined by ladders) has more
// states than a tight bound lets the search hold: the cells still find
// the exit in a sealed room half way down (before, the only line said the
// search had given up).
TEST_F(LevelCheck, ATallMapPastTheBoundStillShowsItsSealedExit) {
  std::vector<std::string> rows(201, "#" + std::string(199, '.') + "#");
  for (int r = 8; r <= 200; r += 8) {
    rows[r] = std::string(201, '#');
    // Up through a hole in the floor above, as the README says.
    const int ladder = (r / 8) % 2 == 0 ? 20 : 180;
    for (int up = std::max(r - 8, 0); up < r; ++up) rows[up][ladder] = 'H';
  }
  for (int r = 98; r <= 102; ++r)
    for (int c = 96; c <= 104; ++c)
      rows[r][c] = (r == 98 || r == 102 || c == 96 || c == 104) ? '#' : '.';
  LevelMap map = Draw(rows);
  map.exits = {{32 * 100, 32 * 100, 32, 32}};
  CheckLimits tight;
  tight.maxBytes = 4 << 20;
  const std::vector<std::string> lines = CheckLevel(map, tight);
  ASSERT_EQ(lines.size(), 3u) << Joined(lines);
  EXPECT_NE(lines[0].find("it left no exit or pick-up undecided"),
            std::string::npos)
      << lines[0];
  EXPECT_EQ(lines[1],
            "t.tmx: row 100, column 100: the exit at x 3200, y 3200 (32 x 32 "
            "px) cannot be reached from the start; move it over a floor the "
            "player walks on, where its centre passes");
  // With the only exit out of reach for certain, that is all there is.
  EXPECT_EQ(lines[2],
            "t.tmx: row 0, column 4: from the start the player cannot reach "
            "the exit; add a way there (floors at most one block apart, "
            "ladders)");
}

// The cell search may say "nobody reaches this" only where the full search
// agrees: every cell a state of the full search has its centre in is one
// the cells allow, on the shipped maps and on maps of the odd moves (a leap
// from a ladder into a floor, a ledge taken by the landing's snap, a start
// inside rock, an open side).
TEST_F(LevelCheck, TheCellSearchAllowsEveryCellThePlayerReaches) {
  std::vector<LevelMap> maps;
  for (const char* name : {"level1", "level3"}) {
    LevelMap level{};
    ASSERT_EQ(LoadLevelFile(std::string("../levels/") + name + ".tmx", level),
              "");
    maps.push_back(level);
  }
  maps.push_back(Draw({"#..............#",  //
                       "#.........H....#",  //
                       "#..#######H###.#",  //
                       "#.........H....#",  //
                       "#.........H....#",  //
                       "################"}));
  maps.push_back(Draw({"....#...........",  //
                       "..........##....",  //
                       "......##.......H",  //
                       "...............H",  //
                       "################"}));
  maps.push_back(Draw({"....H...", "....H...", "....H...", "........"}));
  // And maps of random rock, ladders and aliens, which found the moves
  // that first slipped past the rules: a leap off a ladder snapped up into
  // the ceiling it ends under, a climb into rock within one cell.
  std::mt19937 random(12345);
  for (int n = 0; n < 16; ++n) {
    const int rows = 4 + random() % 8, cols = 6 + random() % 12;
    const int rock = random() % 40;
    std::vector<std::string> picture(rows, std::string(cols, '.'));
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < cols; ++c) {
        const int x = random() % 100;
        char cell = x < rock ? '#' : x < rock + 8 ? 'H' : '.';
        if (x >= rock + 8 && x < rock + 10 && random() % 3 == 0) cell = 'A';
        if (r == rows - 1 && random() % 4 != 0) cell = '#';
        picture[r][c] = cell;
      }
    maps.push_back(Draw(picture));
    maps.back().path = Joined(picture);
  }
  for (const LevelMap& map : maps) {
    SCOPED_TRACE(map.path);
    const auto misses = CellSearchMisses(map);
    std::string seen;
    for (const auto& [row, col] : misses)
      seen += " (" + std::to_string(row) + ", " + std::to_string(col) + ")";
    EXPECT_TRUE(misses.empty()) << "cells the full search reaches:" << seen;
  }
}

// An exit whose type was misspelt is no exit: a map that names a next map
// and has none is said to, one that has an exit is not.
TEST_F(LevelCheck, ANextMapWithoutAnExitIsFound) {
  LevelMap map = Draw({"#..........#",  //
                       "#..........#",  //
                       "############"});
  map.next = "two.tmx";
  EXPECT_EQ(Joined(CheckLevel(map)),
            "t.tmx: it names a next map but has no exit, so the level never "
            "ends; draw a rectangle on an object layer and set its Type "
            "(Class) to exit\n");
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
  ammo = 2;
  list_add(bullets)->x = 77;
  CheckLevel(Draw({"#..A...#", "########"}));
  EXPECT_EQ(tileMap[3 * kMapSide + 7], 42);
  EXPECT_EQ(tileMap[0], 0);
  EXPECT_EQ(player.x, 1234);
  EXPECT_EQ(player.width, 99);
  EXPECT_EQ(keyRight, 1);
  EXPECT_EQ(mapRows, 5);
  EXPECT_EQ(ammo, 2);
  ASSERT_EQ(list_size(bullets), 1);
  list_reset(bullets);
  EXPECT_EQ(list_next(bullets)->x, 77);
}

// Level 3 as it first shipped: the ladder at column 136 ends under the
// road, walking west off the snow floor drops the player into the space
// under the mine floor, 64 px below the floor it came from, and a leap
// from the ladder at column 8 can lift it into the brick floor it passes,
// through which it drifts out of the map on the left (at two heights).
// The real command line: the findings on stderr, exit 1, nothing opened.
TEST_F(LevelCheck, QuibboCheckFindsTheTrapsOfTheFirstCrystalMine) {
  const char* argv[] = {"quibbo", "--check", "maps/fixtures/level3_traps.tmx"};
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(Main(3, argv), 1);
  const std::string err = ::testing::internal::GetCapturedStderr();
  const std::string f = "quibbo: maps/fixtures/level3_traps.tmx: ";
  EXPECT_EQ(err,
            f +
                "row 10, column 136: the ladder's top runs into solid cells "
                "(rows 8 … 9): the climb stops with the player's head under "
                "them; put ladder cells (84 or 85) into rows 8 … 9 of column "
                "136, or end the ladder lower down\n" +
                f +
                "row 4, left of the map: from here the player (pushed into "
                "solid cells by a leap from a ladder that ends just under "
                "them, where the arrows move it the other way) gets to rows "
                "4 … 5, left of the map and cannot get out to the level's far "
                "end (column 198), or falls out of the map; leave an empty "
                "cell between those solid cells and the map's side, so that "
                "the player drops out\n" +
                f +
                "row 22, column 140: from here the player gets to row 24, "
                "columns 1 … 140 and cannot get out to the level's far end "
                "(column 198); close the way in, or give that place a way out "
                "(a ladder, or a step of at most one block)\n");
  EXPECT_TRUE(headless_calls().empty()) << "the check opens nothing";
}

}  // namespace
