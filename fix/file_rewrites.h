// The repair program's work on "tapes", "star" and "cust": the rewrites that renumber
// every record and mend the fields that tie a tape to a customer, the editors of one
// record, and the fee change by video type. A file is replaced only whole: the new
// records go to a scratch file ("TEMPV", "TEMPS"), which is copied over the data file
// once it is complete.
#pragma once

#include <cstdint>
#include <cstdio>

#include "common/file_ops.h"
#include "common/record_io.h"

// The modes of edit_tapes and edit_cust: ask what to do, or (FIX EVERYTHING) go
// straight to the rewrite of the whole file.
constexpr int kAskFirst = 1;
constexpr int kWholeFile = 10;

// FIX VIDEOTAPE FILE: the rewrite of the tape and star files, or the editor of one tape.
void edit_tapes(int mode);
// The tape rewrite of records 1 to `next_num` (the last number, inclusive).
void fix_tapes(uint16_t next_num);
// FIX CUSTOMER FILE: the rewrite of the customer file, or the editor of one customer.
void edit_cust(int mode);
// The customer rewrite of records 1 to `next_num` (inclusive).
void fix_cust(uint16_t next_num);
// CHANGE RENTAL FEES: every tape's fee from one fee per video type.
void change_fees();

// What the repairs share.
// Opens a file for the operation; after a failure shows `message`, which closes every
// file.
bool open_or_report(std::FILE*& fp, const char* name, const char* mode, const char* message);
// The last record number by the repair program's count of a file (`next_video_num`,
// `next_cust_num`). A file that could not be counted is told with `open_error`, as
// one that cannot be opened, and false: its -3, taken for a number, would be offered
// as the last record and read past the file's end.
bool last_counted(uint16_t (*next_num)(), const char* open_error, uint16_t& last);
// The last record number of a repair, asked at `row` with its default in `question`:
// an empty entry keeps it; anything but a whole number up to 65535 beeps and is typed
// again, since a stray letter read as 0 would end the repair at once. False after ESC.
bool ask_last_number(int row, const char* question, uint16_t& last);
// A tape a repair takes to be out: neither in store nor deleted.
inline bool counted_out(uint8_t status) { return status != kInStore && status != kDeleted; }

// Scratch files are created afresh and written in order from record 1, each record
// right after the one before, so a record needs no positioning of its own.
template <DataRecord R>
bool append_record(std::FILE* fp, const R& record) {
  return file_write(&record, sizeof record, fp) == sizeof record;
}
// Flushes and closes a scratch file: false when what was written did not all reach it.
bool close_scratch_file(std::FILE*& fp);
