// A tour of a program's screens, headless, on whatever files lie in the working
// directory: each visit types its keys from the program's menu on, then ESC until the
// menu asks again; a message or a question met on the way is answered with ESC too. The
// tour ends the program the way its user would (ESC and Y; EXIT). A visit that does not
// come back, a program that polls or computes without reading a key, and an exception
// all end the tour with what happened.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "platform/headless.h"

enum class TouredProgram { store, repair };

// Keys as the headless backend takes them: a byte, or kExtendedKey | scan.
using TourKeys = std::vector<int>;
TourKeys tour_keys(const std::string& typed);
TourKeys operator+(TourKeys a, const TourKeys& b);

struct Visit {
  const char* name;
  TourKeys keys;
  // A text the visit shows on a sound store when its keys reach where they are meant
  // to; empty for none.
  std::string reached = "";
  // How many of the keys the menu reads: the store program's menu one, the repair
  // program's its moves and the choice.
  size_t menu_keys = 1;
};

// A visit of the repair program's menu entry `entry` (0 the first), with the keys of
// the entry's own screens.
Visit repair_visit(const char* name, int entry, const TourKeys& keys, const std::string& reached);

struct TourOutcome {
  bool ended = false;            // the program ended as its user ends it
  std::string failure;           // why not, with the visit and the screen then
  std::set<std::string> reached; // names of the visits whose text was shown
};

// Whether `frame` shows `text` anywhere, rows read one after another.
bool frame_shows(const Frame& frame, const std::string& text);

// Runs `program` through `visits` with `keys` as the backend (already installed, its
// script empty). The store program starts with its title screen and start-up, every
// question of which is answered with ESC.
TourOutcome tour(TouredProgram program, const std::vector<Visit>& visits, HeadlessBackend& keys);
