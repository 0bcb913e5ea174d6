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
  // Customers with a long chain: `long_chains` active customers spread over the file
  // each have `long_chain_tapes` tapes out (at most 50) in full links of five, where
  // other renters have one to three. 0: none.
  uint16_t long_chains = 0;
  uint16_t long_chain_tapes = 45;
  // Whether returns have left a free link now and then before a chain. Without them
  // "rental" is dense, as the repair program's rebuild leaves it: no record is free,
  // and the next link a rental needs is appended. The tapes and customers are the
  // same either way.
  bool freed_links = true;
  uint16_t max_rentals = 5;  // of the setup record, 1 to 50
};

// Writes "tapes", "star", "cust", "hist", "rental", "setup", "tally", "cust.index",
// "video.index", "alpha.ind" and "star.index" into `dir` (created when missing),
// replacing any there. Titles, stars and names are varied over every initial, some
// titles begin with a digit and come in several copies; a few tapes and customers
// are deleted; about one customer in eight has one to three tapes out, held in a
// rental chain (the long chains above besides); every customer has a history ring of
// past rentals. The name indexes are empty and the letter table clear, as before the
// first Sort Database; the setup record is the default one with password "OWNER" and
// the given `max_rentals`. Throws std::runtime_error for a store the files cannot
// hold and when a file cannot be written.
void generate_store(const std::filesystem::path& dir, const GeneratedStore& store);
