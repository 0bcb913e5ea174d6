#include "common/record_io.h"

#include <algorithm>
#include <cerrno>
#include <vector>

#include "common/data_files.h"
#include "common/file_ops.h"
#include "common/program_variant.h"
#include "common/ui/message.h"
#include "platform/keyboard.h"

namespace {

// The free-record search reads "rental" a block of records at a time, from record 1,
// each block with one positioning and one read: the lowest free record is the one
// found, as record by record, and the largest file takes a few reads.
constexpr uint32_t kSearchBlockRecords = 4096;

// Record positions are computed in 32 bits, so record 0 lands before the start of
// the file and positioning fails.
long record_offset(uint32_t record_num, int16_t size) {
  uint32_t offset = (record_num - 1u) * static_cast<uint32_t>(static_cast<uint16_t>(size));
  return static_cast<long>(static_cast<int32_t>(offset));
}

// Positions at a record; a failure is damage to the data files.
bool seek_record(std::FILE* fp, uint32_t record_num, int16_t size) {
  if (file_seek(fp, record_offset(record_num, size), SEEK_SET) != 0) {
    fetal_err();
    return false;
  }
  return true;
}

// The record count of a file, by its length; -1 when the length cannot be learned.
long record_count(std::FILE* fp, long size) {
  long length = file_size(fp);
  return length < 0 ? -1 : length / size;
}

// The count plus 1, or `failure` when there is no count: a failure must never come
// out as 1, the number of a record that is there.
uint16_t count_plus_one(std::FILE* fp, long size, uint16_t failure) {
  long count = record_count(fp, size);
  return count < 0 ? failure : static_cast<uint16_t>(count + 1);
}

// The repair program counts by name, creating the file empty when it is missing.
// A failure answers -3 as a number, which is also the count of a file of 65532
// records: errno tells them apart, 0 after a count and the reason after a failure.
uint16_t next_num_by_name(const char* name, long size) {
  std::FILE* fp = file_open(name, "r+b");
  // Created only when it is not there: a file that fails to open keeps its records.
  if (fp == nullptr && errno == ENOENT) fp = file_open(name, "w+b");
  long count = -1;
  if (fp != nullptr) count = record_count(fp, size);
  const int error = errno;
  file_close(fp);
  if (count < 0) {
    errno = error != 0 ? error : EIO;
    return static_cast<uint16_t>(kRecordFailure);
  }
  errno = 0;
  return static_cast<uint16_t>(count + 1);
}

}  // namespace

// A handle start-up never opened answers as a failed transfer.
int read_record(std::FILE* fp_rec, uint32_t record_num, void* record, int16_t size) {
  if (fp_rec == nullptr || size <= 0) return kRecordFailure;
  if (!seek_record(fp_rec, record_num, size)) return kRecordFailure;
  auto n = static_cast<size_t>(size);
  return file_read(record, n, fp_rec) == n ? 0 : kRecordFailure;
}

int write_record(std::FILE* fp_rec, uint32_t record_num, const void* record, int16_t size) {
  if (fp_rec == nullptr || size <= 0) return kRecordFailure;
  if (!seek_record(fp_rec, record_num, size)) return kRecordFailure;
  auto n = static_cast<size_t>(size);
  return file_write(record, n, fp_rec) == n ? 0 : kRecordFailure;
}

void clear_record_out(RENTED_STRUCT* record) { *record = RENTED_STRUCT{}; }

void fetal_err() {
  display_error(program->fatal_message);
  while (getch() != key::kEsc) {
  }
}

uint16_t next_video_num() {
  if (program->numbers_by_file_name) return next_num_by_name("tapes", sizeof(VIDEO_STRUCT));
  return count_plus_one(video_fp, sizeof(VIDEO_STRUCT), 0);
}

uint16_t next_cust_num() {
  if (program->numbers_by_file_name) return next_num_by_name("cust", sizeof(CUST_STRUCT));
  return count_plus_one(cust_fp, sizeof(CUST_STRUCT), 0);
}

uint16_t reported_next_cust_num() {
  uint16_t next = next_cust_num();
  if (next == 0) display_error("CUST FILE PROBLEM");
  return next;
}

uint16_t reported_next_video_num() {
  uint16_t next = next_video_num();
  if (next == 0) display_error("VIDEO FILE PROBLEM");
  return next;
}

int get_setup_info(SETUP_STRUCT* setup) {
  if (setup_fp == nullptr || file_seek(setup_fp, 0, SEEK_SET) != 0) return kRecordFailure;
  return file_read(setup, sizeof *setup, setup_fp) == sizeof *setup ? 0 : kRecordFailure;
}

int16_t get_next_record(const char* file_name) {
  constexpr auto kSize = static_cast<int16_t>(sizeof(RENTED_STRUCT));
  RENTED_STRUCT record;
  if (rent_fp == nullptr) return kRecordFailure;
  if (!file_exists(file_name)) {
    clear_record_out(&record);
    if (file_seek(rent_fp, 0, SEEK_SET) != 0) return kRecordFailure;
    if (file_write(&record, sizeof record, rent_fp) != sizeof record) return kRecordFailure;
    return 1;
  }
  if (file_seek(rent_fp, 0, SEEK_END) != 0) return kRecordFailure;
  // A length that cannot be learned is no empty file: record 1 may be in use.
  const long length = file_tell(rent_fp);
  if (length < 0) return kRecordFailure;
  auto num_of_records = static_cast<uint32_t>(length / kSize);
  std::vector<RENTED_STRUCT> block(std::min(num_of_records, kSearchBlockRecords));
  for (uint32_t first = 1; first <= num_of_records; first += kSearchBlockRecords) {
    const uint32_t wanted = std::min(num_of_records - first + 1, kSearchBlockRecords);
    if (!seek_record(rent_fp, first, kSize)) return kRecordFailure;
    // The records of a short read were read whole: a free one among them is the
    // answer, as it would have been before the record that could not be read.
    const size_t got = file_read(block.data(), wanted * sizeof(RENTED_STRUCT), rent_fp) / sizeof(RENTED_STRUCT);
    for (size_t k = 0; k < got; ++k)
      if (block[k].cust_number == 0) return static_cast<int16_t>(first + k);
    if (got < wanted) return kRecordFailure;
  }
  clear_record_out(&record);
  if (file_seek(rent_fp, 0, SEEK_END) != 0) return kRecordFailure;
  if (file_write(&record, sizeof record, rent_fp) != sizeof record) return kRecordFailure;
  return static_cast<int16_t>(num_of_records + 1);
}
