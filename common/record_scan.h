// Reading a data file's records in rising order in large blocks, for commands that
// go through a whole file: a few large transfers instead of a positioning and a read
// per record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "common/record_io.h"

// Reads the records of a data file in rising record order, in blocks, so that a list
// over a whole file costs a few large reads rather than a positioning and a read per
// record. A block starts small and doubles while the records asked for follow one
// another, up to 64 KB, so that a first page is shown after reading little more than
// the records it needs; a record far past the block starts small again. Nothing is
// kept beyond the one scan; every transfer passes through the file seam.
struct RecordScan {
  std::FILE* fp = nullptr;
  size_t record_size = 0;
  uint32_t last = 0;            // the highest record number the scan may read
  uint32_t first_held = 0;      // the number of the first record in `held`
  uint32_t held_count = 0;      // whole records in `held`
  uint32_t block_records = 0;   // the size of the last block asked for
  std::vector<unsigned char> held;
};

RecordScan start_scan(std::FILE* fp, size_t record_size, uint32_t last);
template <DataRecord R>
RecordScan start_scan(std::FILE* fp, uint32_t last) {
  return start_scan(fp, sizeof(R), last);
}
// Reads the next block, from record `record_num` on. False when that record could
// not be read: a failed positioning (after the data-file damage message, as
// read_record shows it), a failed read, or a record past the end of the file.
bool scan_block(RecordScan& scan, uint32_t record_num);
// Copies record `record_num` (1 to `last`) into `record`; false as scan_block.
template <DataRecord R>
bool scan_record(RecordScan& scan, uint32_t record_num, R& record) {
  if (scan.record_size != sizeof(R) || record_num == 0 || record_num > scan.last) return false;
  bool held = record_num >= scan.first_held && record_num - scan.first_held < scan.held_count;
  if (!held && !scan_block(scan, record_num)) return false;
  std::memcpy(&record, scan.held.data() + static_cast<size_t>(record_num - scan.first_held) * sizeof(R), sizeof(R));
  return true;
}

// Reads up to `count` records from record `from` into `into`, which then holds the
// whole records read. False when none could be: a failed positioning (after the
// data-file damage message), a failed read, or `from` past the end of the file.
bool read_records_at(std::FILE* fp, size_t record_size, uint32_t from, uint32_t count, std::vector<unsigned char>& into);
