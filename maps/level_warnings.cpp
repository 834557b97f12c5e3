// The findings that need no search: the start's fall, read off the map's
// cells, and the notes the loader made of what the file holds that the
// game does not read.
#include "maps/level_warnings.h"

#include "world/world.h"

namespace {

// A cell as the first level build leaves the tile map: the map's codes,
// solid filler over the rest of the grid, empty beyond it.
int32_t CellOf(const LevelMap& level, int32_t row, int32_t col) {
  if (row < 0 || col < 0 || row >= kMapSide || col >= kMapSide)
    return kTileEmpty;
  if (row >= level.rows || col >= level.cols) return kSolidFirst;
  return level.codes[static_cast<size_t>(row) * level.cols + col];
}

std::string Name(const LevelMap& level) {
  return level.path.empty() ? "the built-in level" : level.path;
}

}  // namespace

// The fall is straight down, no key held, so it touches only the columns
// of the frame's left and right corners (the right one a pixel out, as the
// solid test reads it), and the ladder test reads the centre's. Going down,
// the bottom corners reach a row 12 pixels before the centre does and a
// fall step is at most 11, so a solid row stops the fall before the centre
// can reach a ladder in it, and a ladder catches the centre before the
// corners reach the row below: the first row of either, top down, decides.
StartFallEnd StartFall(const LevelMap& level) {
  const int32_t first = kPlayerStartX / kTile;
  const int32_t last = (kPlayerStartX + kPlayerFrameWidth) / kTile;
  const int32_t centre = (kPlayerStartX + kPlayerFrameWidth / 2) / kTile;
  const int32_t top = kPlayerStartY / kTile;
  const int32_t bottom = (kPlayerStartY + kPlayerFrameHeight) / kTile;
  auto solidIn = [&](int32_t row) {
    for (int32_t c = first; c <= last; ++c)
      if (IsSolidCode(CellOf(level, row, c))) return true;
    return false;
  };
  for (int32_t r = top; r <= bottom; ++r)
    if (solidIn(r)) return START_INSIDE_SOLID;
  const int32_t centreRow = (kPlayerStartY + kPlayerFrameHeight / 2) / kTile;
  for (int32_t r = centreRow; r < kMapSide; ++r) {
    if (r > bottom && solidIn(r))
      return r < level.rows ? START_ON_FLOOR : START_NO_FLOOR;
    if (IsLadderCode(CellOf(level, r, centre))) return START_ON_LADDER;
  }
  return START_NO_FLOOR;
}

std::vector<std::string> LevelFindings(const LevelMap& level) {
  std::vector<std::string> out;
  if (level.rows < 1 || level.cols < 1 ||
      level.codes.size() != static_cast<size_t>(level.rows) * level.cols)
    return out;
  const int32_t col = kPlayerStartX / kTile, row = kPlayerStartY / kTile;
  // Appended: GCC 12 warns of an overlap that is not there in "(" + ….
  std::string start = "(";
  start += std::to_string(kPlayerStartX);
  start += ", ";
  start += std::to_string(kPlayerStartY);
  start += ")";
  const std::string xs = "x " + std::to_string(kPlayerStartX) + " … " +
                         std::to_string(kPlayerStartX + kPlayerFrameWidth - 1);
  const std::string cell =
      "row " + std::to_string(row) + ", column " + std::to_string(col);
  switch (StartFall(level)) {
    case START_ON_FLOOR:
    case START_ON_LADDER:
      break;
    case START_INSIDE_SOLID:
      if (col >= level.cols) {
        out.push_back(Name(level) + ": " + cell +
                      ": the player starts right of the map, inside the "
                      "cells that count as solid there: every level puts it "
                      "at " +
                      start + "; make the map at least " +
                      std::to_string(col + 1) + " columns wide");
      } else {
        out.push_back(Name(level) + ": " + cell +
                      ": the player starts inside solid cells: every level "
                      "puts it at " +
                      start + " (" + xs +
                      "), where it hangs unseen above the map and drifts out "
                      "of it; leave " +
                      cell + " empty and put the floor lower in that column");
      }
      break;
    case START_NO_FLOOR:
      out.push_back(Name(level) + ": " + cell +
                    ": no floor under the start: the player starts at " +
                    start +
                    " and falls past the map's last row; put a "
                    "floor in column " +
                    std::to_string(col) + " (" + xs + ")");
      break;
  }
  for (const MapNote& note : level.notes)
    out.push_back(note.where + ": " + note.what);
  return out;
}

std::vector<std::string> LevelWarnings(const LevelMap& level) {
  std::vector<std::string> out = LevelFindings(level);
  // Every line is "NAME…: what"; the word goes after the place.
  const size_t notes = level.notes.size();
  for (size_t i = 0; i < out.size(); ++i) {
    const bool isNote = i + notes >= out.size();
    const size_t at = isNote ? level.notes[i + notes - out.size()].where.size()
                             : Name(level).size();
    out[i].insert(at + 2, "warning: ");
  }
  return out;
}
