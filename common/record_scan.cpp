/*
 * Turns requests for single records into block reads. scan_record serves what is held and calls
 * scan_block for the rest, which picks a block size and has read_records_at fill the buffer. The
 * RecordScan carries the last block's place and size between calls, so the order of requests
 * decides how blocks grow.
 */
#include "common/record_scan.h"

#include <algorithm>

#include "common/file_ops.h"

namespace {

constexpr uint32_t kFirstBlockRecords = 16;
constexpr size_t kLargestBlockBytes = 64 * 1024;

}  // namespace

bool read_records_at(std::FILE* fp, size_t record_size, uint32_t from, uint32_t count, std::vector<unsigned char>& into) {
  if (fp == nullptr || record_size == 0 || from == 0 || count == 0) {
    into.clear();
    return false;
  }
  // A buffer of the same size is used again as it is, without clearing it first.
  into.resize(static_cast<size_t>(count) * record_size);
  if (file_seek(fp, static_cast<long>(from - 1) * static_cast<long>(record_size), SEEK_SET) != 0) {
    into.clear();
    fetal_err();
    return false;
  }
  size_t got = file_read(into.data(), into.size(), fp);
  // Drops a partly read record at the end: 250 bytes of 100-byte records leave 200.
  into.resize(got / record_size * record_size);
  return !into.empty();
}

RecordScan start_scan(std::FILE* fp, size_t record_size, uint32_t last) {
  RecordScan scan;
  scan.fp = fp;
  scan.record_size = record_size;
  scan.last = last;
  return scan;
}

// The next block is twice the last one when it follows it closely, the smallest
// size otherwise.
bool scan_block(RecordScan& scan, uint32_t record_num) {
  // Emptied first, so that after a refused request scan_record finds nothing held.
  scan.held_count = 0;
  if (scan.record_size == 0 || record_num == 0 || record_num > scan.last) return false;
  const uint32_t largest = std::max<uint32_t>(1, static_cast<uint32_t>(kLargestBlockBytes / scan.record_size));
  const uint32_t end = scan.first_held + scan.block_records;
  // After a block of 16 from record 1, end is 17: records 17 to 32 double the size to 32, while 33
  // starts again at 16.
  const bool follows = scan.block_records > 0 && record_num >= end && record_num - end < scan.block_records;
  uint32_t size = follows ? std::min(largest, 2 * scan.block_records) : kFirstBlockRecords;
  size = std::min(size, scan.last - record_num + 1);
  scan.first_held = record_num;
  scan.block_records = size;
  bool read = read_records_at(scan.fp, scan.record_size, record_num, size, scan.held);
  scan.held_count = static_cast<uint32_t>(scan.held.size() / scan.record_size);
  return read;
}
