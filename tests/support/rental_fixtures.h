// Tapes, customers and their rental chains as adding and renting leave them, built
// in memory and written into the test's working directory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/records.h"

// The records of "tapes", "star", "cust", "rental" and "hist"; record n at index n - 1.
struct StoreRecords {
  std::vector<VIDEO_STRUCT> tapes;
  std::vector<VIDEO2_STRUCT> stars;
  std::vector<CUST_STRUCT> customers;
  std::vector<RENTED_STRUCT> rental;
  std::vector<HIST_STRUCT> hist;

  VIDEO_STRUCT& tape(uint16_t number) { return tapes.at(number - 1u); }
  VIDEO2_STRUCT& star(uint16_t number) { return stars.at(number - 1u); }
  CUST_STRUCT& customer(uint16_t number) { return customers.at(number - 1u); }
  RENTED_STRUCT& link(uint16_t number) { return rental.at(number - 1u); }
};

// Appends a tape in store with its star record, as adding leaves it; answers its number.
uint16_t add_tape_record(StoreRecords& store, const std::string& name, const std::string& star1 = "",
                         const std::string& star2 = "", const std::string& star3 = "");
// Appends an active non-member customer with an empty history; answers the number.
uint16_t add_customer_record(StoreRecords& store, const std::string& last_name, const std::string& first_name = "");

// Rents one tape to a customer at `when` (local seconds), as renting commits it: the
// tape rented with its count raised, the history ring, the customer's chain (first
// empty slot from the head, else a new link taken from the lowest free record; a new
// chain when `current_tapes` is 0 or above 100), `current_tapes` and `counter` + 1.
void rent_tape(StoreRecords& store, uint16_t cust_num, uint16_t tape_num, int32_t when);
// Takes a tape back as returning does: its slot emptied, `current_tapes` down, the
// whole chain freed with the last tape, the tape in store again with
// `last_rented_to` set. The customer's `counter` is left as it was.
void return_tape(StoreRecords& store, uint16_t tape_num);

// The renter's chain links in order from the head, by record number.
std::vector<uint16_t> chain_of(StoreRecords& store, uint16_t cust_num);

// Writes the five files, replacing them.
void write_store(const StoreRecords& store);
// Opens, "r+b", the handles of whichever of the five files and the name-index files exist.
void open_store_files();
