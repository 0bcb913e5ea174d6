// Writes a whole store of made-up tapes and customers into a folder, for benchmarks
// that need a large, plausible set of data files.
#pragma once

#include <cstdint>
#include <filesystem>

struct GeneratedStore {
  uint16_t tapes = 1000;      // at most 65534, the most a store can number
  uint16_t customers = 1000;  // the same
  uint32_t seed = 1;          // the same seed gives the same store
  int32_t now = 1767225600;   // the store's current time, local seconds since 1970
};

// Writes "tapes", "star", "cust", "hist", "rental", "setup", "tally", "cust.index",
// "video.index", "alpha.ind" and "star.index" into `dir` (created when missing),
// replacing any there. Titles, stars and names are varied over every initial, some
// titles begin with a digit and come in several copies; a few tapes and customers
// are deleted; about one customer in eight has one to three tapes out, held in a
// rental chain; every customer has a history ring of past rentals. The name indexes
// are empty and the letter table clear, as before the first Sort Database; the setup
// record is the default one with password "OWNER". Throws std::runtime_error when a
// file cannot be written.
void generate_store(const std::filesystem::path& dir, const GeneratedStore& store);
