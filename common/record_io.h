// Reading and writing fixed-size records by number, the record counts and the rental
// file's free records.
// Every operation answers 0 or -3.
#pragma once

#include <cstdint>
#include <cstdio>
#include <type_traits>

#include "common/file_ops.h"
#include "common/records.h"

constexpr int kRecordFailure = -3;

int read_record(std::FILE* fp_rec, uint32_t record_num, void* record, int16_t size);
int write_record(std::FILE* fp_rec, uint32_t record_num, const void* record, int16_t size);
void clear_record_out(RENTED_STRUCT* record);

// The record types of the data, index and catalogue files.
template <typename R>
concept DataRecord = std::is_same_v<R, VIDEO_STRUCT> || std::is_same_v<R, VIDEO2_STRUCT> ||
                     std::is_same_v<R, CUST_STRUCT> || std::is_same_v<R, RENTED_STRUCT> ||
                     std::is_same_v<R, HIST_STRUCT> || std::is_same_v<R, SETUP_STRUCT> ||
                     std::is_same_v<R, TALLY_STRUCT> || std::is_same_v<R, ITEMS_STRUCT> ||
                     std::is_same_v<R, VIDEO_INDEX> || std::is_same_v<R, CUST_INDEX> ||
                     std::is_same_v<R, ALPHA_STRUCT>;

// Typed record access: the record's own size, never one passed by hand.
template <DataRecord R>
int read_record(std::FILE* fp_rec, uint32_t record_num, R& record) {
  return read_record(fp_rec, record_num, &record, static_cast<int16_t>(sizeof(R)));
}
template <DataRecord R>
int write_record(std::FILE* fp_rec, uint32_t record_num, const R& record) {
  return write_record(fp_rec, record_num, &record, static_cast<int16_t>(sizeof(R)));
}
// A record saved as a command saves what the clerk confirmed: written and flushed, for
// a write the file refuses only at the flush is no saved record. 0 or -3.
template <DataRecord R>
int write_record_flushed(std::FILE* fp_rec, uint32_t record_num, const R& record) {
  if (write_record(fp_rec, record_num, record) != 0) return kRecordFailure;
  return file_flush(fp_rec) == 0 ? 0 : kRecordFailure;
}
// Tells the user the data files are damaged; waits for ESC twice.
void fetal_err();

// The next free tape or customer number: the record count plus one. The store program
// counts through its open handle and answers 0 when the count fails. The repair program
// counts by file name, creating a missing file empty; a failed count answers -3 as a
// number (65533, also the answer for a file of 65532 records) with errno the reason,
// and a count that worked leaves errno 0, which is how the two are told apart.
uint16_t next_video_num();
uint16_t next_cust_num();
// The same for the store's commands: 0, after "CUST FILE PROBLEM" or "VIDEO FILE
// PROBLEM" was shown, when the count wrapped because the file already holds 65535
// records (record 0 does not exist).
uint16_t reported_next_cust_num();
uint16_t reported_next_video_num();
int get_setup_info(SETUP_STRUCT* setup);
// A free record of the rental file (the lowest), appending one when none is free.
int16_t get_next_record(const char* file_name);
