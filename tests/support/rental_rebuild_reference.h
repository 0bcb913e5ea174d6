// The rental rebuild and the rental compaction done the direct way, record by record
// on the files of the working directory, each record positioned, read and written in
// place: the rebuild scans the rental file from its first record for every tape it
// files, and looks for a free record from the first one each time. The repair
// program's own rebuild, which works on whole files in memory in time linear in the
// store, must leave every file byte for byte as these do. Two choices are shared
// with it: a head the rebuild needs past the end of the rental file is appended
// there, as a new link is, and a chain that leads back to one of its own records is
// cut at that link by the compaction.
//
// Plain stdio, no screen and no fault seam, so that the reference is never what a
// test makes fail.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// What a reference run showed: its messages in order, and one beep per tape it put
// back in store.
struct ReferenceRun {
  std::vector<std::string> messages;
  int beeps = 0;
};

// The first free rental record: 1 when the file holds less than one whole record,
// else the lowest record whose `cust_number` is 0, else the record count + 1; -3
// when a read fails.
int rent_empty_record(std::FILE* fp_rec);
// Files one tape under one customer: the new head's record number when the customer
// had no chain, -10 when the tape went into the customer's chain, -3 after a failure.
int update_temp(std::FILE* fpr, uint16_t video_number, uint16_t cust_number, ReferenceRun& run);
// The tapes of the chain from `index_into_rented`: the leading non-zero slots of
// each link; -3 after a failed read.
int count_rentals(std::FILE* fpr, uint16_t index_into_rented, ReferenceRun& run);

// The rebuild from the opening of "tapes", "cust" and "rental" on, with the last
// tape and customer numbers as they were answered.
ReferenceRun reference_fix_all(uint16_t last_tape, uint16_t last_cust);
// The compaction, "rental" replaced by "TEMPV" at its end.
ReferenceRun reference_edit_rental();

// The report of a compaction that cut looping chains.
std::string loops_cut_message(unsigned loops, unsigned first_customer);
