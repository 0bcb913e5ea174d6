// Small libraries of customers and tapes with their name indexes and letter table,
// written as a sort would leave them, for the tests of whatever reads them.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "common/records.h"

CUST_STRUCT make_customer(uint16_t number, const std::string& last_name, const std::string& first_name = "",
                          const std::string& phone_number = "");
VIDEO_STRUCT make_tape(uint16_t number, const std::string& name, uint8_t status = kInStore);
VIDEO2_STRUCT make_stars(uint16_t number, const std::string& star1, const std::string& star2 = "",
                         const std::string& star3 = "");

// One entry of a name index as a test states it: the name and the record's number.
struct IndexedName {
  std::string name;
  uint16_t number;
};

// The names of the records in the order a sort puts them (by their first nine
// characters, ties in record order).
std::vector<IndexedName> sorted_names(const std::vector<CUST_STRUCT>& customers);
std::vector<IndexedName> sorted_names(const std::vector<VIDEO_STRUCT>& tapes);

// The entries of a name index over `names`, taken in the order given: the head entry,
// then one entry per name, linked by number, the last with `next` 0.
std::vector<CUST_INDEX> index_entries(const std::vector<IndexedName>& names);
// Per letter A to Z, the index position of the first of `names` with that initial;
// 0 when none.
using LetterPositions = std::array<uint16_t, 26>;
LetterPositions first_positions(const std::vector<IndexedName>& names);

// Writers of whole files in the working directory, replacing them.
void write_customers(const std::vector<CUST_STRUCT>& customers);  // "cust"
void write_tapes(const std::vector<VIDEO_STRUCT>& tapes, const std::vector<VIDEO2_STRUCT>& stars);  // "tapes", "star"
void write_name_index(const std::string& file_name, const std::vector<CUST_INDEX>& entries);
void write_letter_table(const std::string& file_name, const LetterPositions& cust, const LetterPositions& tapes);

// Writes "cust" and "cust.index" as a sort leaves them, and the customer column of
// "alpha.ind" (its tape column empty).
void write_indexed_customers(const std::vector<CUST_STRUCT>& customers);
// The same for "tapes", "star", "video.index" and the tape column of "alpha.ind".
void write_indexed_tapes(const std::vector<VIDEO_STRUCT>& tapes, const std::vector<VIDEO2_STRUCT>& stars);

// Opens, "r+b", the program-wide handles of whichever of "cust", "tapes", "star",
// "cust.index", "video.index" and "alpha.ind" exist.
void open_library_files();

// Shortens a file to `length` bytes.
void truncate_file(const std::string& file_name, long length);
// The number of file descriptors this process holds open.
int open_descriptor_count();

// Sort Database done the direct way, record by record: the letter table cleared
// letter by letter (customers), each record positioned and read for its key and again
// in sorted order for its name, each entry positioned and written, each letter read
// and written back as it is reached; the keys in a merge sort by cmpname. Through the
// file seam and with the same screen, so that a benchmark counts and times what it
// costs. The store's build must leave the same files and screen, byte for byte,
// whenever both succeed. 0, or 1 after a failure message.
int reference_make_index(int file);
