/*
 * Reads the tapes, customers and rental records back from disk and checks them against each other
 * in three passes. The first follows every customer's chain, noting which links it used and which
 * tapes it held. The second checks each tape that is out against those holdings, and the third
 * looks for used rental records that no chain reached. Each broken rule adds a message and
 * checking goes on, so one fault can show up in several messages.
 */
#include "tests/support/store_invariants.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include "common/data_files.h"
#include "common/records.h"

namespace {

template <typename T>
std::vector<T> records_on_disk(const char* name) {
  // What the program wrote may still sit in a stream's buffer.
  for (std::FILE* fp : {video_fp, cust_fp, rent_fp})
    if (fp != nullptr) std::fflush(fp);
  // A missing file reads as no records, and a partial record at the end is dropped by the division
  // below.
  std::ifstream in(name, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<T> out(bytes.size() / sizeof(T));
  for (size_t i = 0; i < out.size(); ++i) std::memcpy(&out[i], bytes.data() + i * sizeof(T), sizeof(T));
  return out;
}

std::string tape_name(size_t number) { return "tape " + std::to_string(number); }
std::string customer_name(size_t number) { return "customer " + std::to_string(number); }

}  // namespace

std::vector<std::string> store_invariant_violations() {
  const auto tapes = records_on_disk<VIDEO_STRUCT>("tapes");
  const auto customers = records_on_disk<CUST_STRUCT>("cust");
  const auto rental = records_on_disk<RENTED_STRUCT>("rental");
  std::vector<std::string> broken;

  std::set<size_t> links_in_chains;
  std::map<uint16_t, std::map<uint16_t, int>> held;  // customer -> tape -> times held
  for (size_t c = 1; c <= customers.size(); ++c) {
    const CUST_STRUCT& cust = customers[c - 1];
    unsigned current = cust.current_tapes;
    if (current == 0) continue;
    unsigned count = 0;
    std::set<size_t> seen;
    for (size_t link = cust.index_into_rented; link != 0;) {
      // Tested before the record is touched, as a number past the end would index outside the
      // vector.
      if (link > rental.size()) {
        broken.push_back(customer_name(c) + "'s chain names rental record " + std::to_string(link) +
                         " past the end");
        break;
      }
      // `seen` belongs to one customer and `links_in_chains` to all of them. Testing `seen` first
      // reports a chain that meets itself as a loop and not as two chains sharing a record.
      if (!seen.insert(link).second) {
        broken.push_back(customer_name(c) + "'s chain loops at rental record " + std::to_string(link));
        break;
      }
      if (!links_in_chains.insert(link).second)
        broken.push_back("rental record " + std::to_string(link) + " is in two chains");
      const RENTED_STRUCT& r = rental[link - 1];
      if (r.cust_number != c)
        broken.push_back("rental record " + std::to_string(link) + " of " + customer_name(c) + "'s chain carries " +
                         customer_name(r.cust_number));
      for (int slot = 0; slot < 5; ++slot) {
        uint16_t t = r.tape_out[slot];
        if (t == 0) continue;
        ++count;
        ++held[static_cast<uint16_t>(c)][t];
        // The range test comes first because it guards the indexing after it.
        bool rented_to_c = t <= tapes.size() && (tapes[t - 1].status == kRented || tapes[t - 1].status == kLate) &&
                           tapes[t - 1].cust_number == c;
        if (!rented_to_c) broken.push_back(customer_name(c) + "'s chain holds " + tape_name(t) + ", not rented to them");
      }
      link = r.index_to_next;
    }
    // A chain broken off early has counted only the tapes up to that point, so a mismatch may be
    // reported on top of the break.
    if (count != current)
      broken.push_back(customer_name(c) + " has current_tapes " + std::to_string(current) + " but " +
                       std::to_string(count) + " tapes in the chain");
  }

  for (size_t t = 1; t <= tapes.size(); ++t) {
    const VIDEO_STRUCT& tape = tapes[t - 1];
    if (tape.status != kRented && tape.status != kLate) continue;
    uint16_t c = tape.cust_number;
    if (c == 0 || c > customers.size() || customers[c - 1].status != kCustActive) {
      broken.push_back(tape_name(t) + " is out to " + customer_name(c) + ", who is no active customer");
      continue;
    }
    // A tape that no chain holds gets a fresh 0 from the map and is reported as held 0 times.
    int times = held[c][static_cast<uint16_t>(t)];
    if (times != 1)
      broken.push_back(tape_name(t) + " is held " + std::to_string(times) + " times in " + customer_name(c) +
                       "'s chain");
  }

  // Also catches the leftover links of customers with no tapes out, as their chains were skipped
  // in the first pass.
  for (size_t link = 1; link <= rental.size(); ++link)
    if (links_in_chains.count(link) == 0 && rental[link - 1].cust_number != 0)
      broken.push_back("rental record " + std::to_string(link) + " is in no chain but carries " +
                       customer_name(rental[link - 1].cust_number));
  return broken;
}
