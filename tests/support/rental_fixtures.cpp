/*
 * Keeps a small store in vectors, changes it by renting and returning, and dumps each vector as a
 * raw record file. The StoreRecords handed to each call is the only state until the files are
 * opened, and record numbers are vector indexes plus one. Tapes and customers have to be added
 * before they are rented, because the lookups throw on a number that has no record. A test then
 * writes the store and opens its files, in that order.
 */
#include "tests/support/rental_fixtures.h"

#include <fstream>

#include "common/data_files.h"
#include "common/file_ops.h"
#include "store/rental_history.h"
#include "tests/support/index_fixtures.h"

namespace {

template <typename T>
void write_all(const std::string& file_name, const std::vector<T>& records) {
  // Truncation matters for an empty vector too: it leaves an empty file, not the records of an
  // earlier write.
  std::ofstream out(file_name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(records.data()), static_cast<std::streamsize>(records.size() * sizeof(T)));
}

// The lowest free rental record, appending a cleared one when none is free.
uint16_t free_link(StoreRecords& store) {
  for (size_t i = 0; i < store.rental.size(); ++i)
    if (store.rental[i].cust_number == 0) return static_cast<uint16_t>(i + 1);
  // Appending may move the whole vector, so a reference to a link must not be held across this
  // call. The callers look the link up again by number.
  store.rental.push_back(RENTED_STRUCT{});
  return static_cast<uint16_t>(store.rental.size());
}

RENTED_STRUCT new_link(uint16_t cust_num) {
  RENTED_STRUCT link{};
  link.cust_number = cust_num;
  return link;
}

// Files the tape in the first empty slot of the chain, extending it when full.
void file_in_chain(StoreRecords& store, CUST_STRUCT& cust, uint16_t tape_num) {
  uint16_t cust_num = cust.number;
  if (cust.current_tapes == 0 || cust.current_tapes > 100) {
    uint16_t head = free_link(store);
    cust.index_into_rented = head;
    // Storing the customer's number is what claims the record; until then the next search would
    // find it free again.
    store.link(head) = new_link(cust_num);
    store.link(head).tape_out[0] = tape_num;
    return;
  }
  uint16_t num = cust.index_into_rented;
  for (;;) {
    for (int slot = 0; slot < 5; ++slot) {
      if (store.link(num).tape_out[slot] == 0) {
        store.link(num).tape_out[slot] = tape_num;
        return;
      }
    }
    // A sixth tape finds slots 0 to 4 taken and no next link, so a link is added, the loop steps
    // to it and the tape lands in its slot 0.
    if (store.link(num).index_to_next == 0) {
      uint16_t next = free_link(store);
      store.link(num).index_to_next = next;
      store.link(next) = new_link(cust_num);
    }
    num = store.link(num).index_to_next;
  }
}

}  // namespace

uint16_t add_tape_record(StoreRecords& store, const std::string& name, const std::string& star1,
                         const std::string& star2, const std::string& star3) {
  auto number = static_cast<uint16_t>(store.tapes.size() + 1);
  store.tapes.push_back(make_tape(number, name));
  store.stars.push_back(make_stars(number, star1, star2, star3));
  return number;
}

uint16_t add_customer_record(StoreRecords& store, const std::string& last_name, const std::string& first_name) {
  auto number = static_cast<uint16_t>(store.customers.size() + 1);
  store.customers.push_back(make_customer(number, last_name, first_name));
  // Keeps the histories in step with the customers, since renting finds both by the same index.
  store.hist.push_back(HIST_STRUCT{});
  return number;
}

void rent_tape(StoreRecords& store, uint16_t cust_num, uint16_t tape_num, int32_t when) {
  VIDEO_STRUCT& tape = store.tape(tape_num);
  tape.date_rented = when;
  tape.cust_number = cust_num;
  tape.status = kRented;
  tape.times_rented = static_cast<uint16_t>(tape.times_rented + 1);
  append_to_ring(&store.hist.at(cust_num - 1u), tape_num);
  CUST_STRUCT& cust = store.customer(cust_num);
  // Must run before the count is raised: a count of 0 is what starts a new chain. Raised first, a
  // first rental would follow a head of 0 and the lookup would throw.
  file_in_chain(store, cust, tape_num);
  cust.current_tapes = static_cast<uint16_t>(cust.current_tapes + 1);
  cust.counter = static_cast<uint16_t>(cust.counter + 1);
}

void return_tape(StoreRecords& store, uint16_t tape_num) {
  VIDEO_STRUCT& tape = store.tape(tape_num);
  uint16_t cust_num = tape.cust_number;
  CUST_STRUCT& cust = store.customer(cust_num);
  // A count above 50 drops straight to 0, so 50 becomes 49, but 51 becomes 0 and frees the chain.
  cust.current_tapes = cust.current_tapes == 0 || cust.current_tapes > 50 ? 0 : static_cast<uint16_t>(cust.current_tapes - 1);
  if (cust.current_tapes == 0) {
    uint16_t num = cust.index_into_rented;
    for (size_t freed = 0; freed < store.rental.size() && num != 0; ++freed) {
      // The next number is read before the record is cleared, as clearing wipes it.
      uint16_t next = store.link(num).index_to_next;
      store.link(num) = RENTED_STRUCT{};
      num = next;
    }
  }
  // After the chain was freed this meets only the cleared head, finds no tape and stops at its
  // next link of 0.
  for (uint16_t num = cust.index_into_rented; num != 0;) {
    RENTED_STRUCT& link = store.link(num);
    bool found = false;
    for (int slot = 0; slot < 5 && !found; ++slot) {
      if (link.tape_out[slot] == tape_num) {
        link.tape_out[slot] = 0;
        found = true;
      }
    }
    if (found) break;
    num = link.index_to_next;
  }
  tape.status = kInStore;
  tape.last_rented_to = cust_num;
  tape.cust_number = 0;
}

std::vector<uint16_t> chain_of(StoreRecords& store, uint16_t cust_num) {
  std::vector<uint16_t> links;
  for (uint16_t num = store.customer(cust_num).index_into_rented; num != 0; num = store.link(num).index_to_next)
    links.push_back(num);
  return links;
}

void write_store(const StoreRecords& store) {
  write_all("tapes", store.tapes);
  write_all("star", store.stars);
  write_all("cust", store.customers);
  write_all("rental", store.rental);
  write_all("hist", store.hist);
}

void open_store_files() {
  open_library_files();
  if (file_exists("rental")) rent_fp = file_open("rental", "r+b");
  if (file_exists("hist")) hist_fp = file_open("hist", "r+b");
}
