/*
 * Rebuilds or compacts the rental chains directly on disk, one record at a time. The rebuild
 * clears the rental file and the customers' counts and heads, files every tape that is out under
 * its customer, then counts the finished chains back into the customers. The compaction copies
 * each chain into a temporary file under consecutive numbers, repoints the heads and copies the
 * result over the rental file. A failure adds its message to the run and ends the work, leaving on
 * disk what was already written.
 */
#include "tests/support/rental_rebuild_reference.h"

#include <filesystem>
#include <set>

#include "common/records.h"

namespace {

// Both codes are negative, so they cannot be mistaken for a record number, which starts at 1.
constexpr int kFailed = -3;
constexpr int kFiledInChain = -10;
constexpr const char* kFatal = "Fetal error detected, Consult MERIDOC,<ESC> to go back";

// Leaves the position at the end of the file, which does no harm because each record transfer
// seeks first. That seek is also what C requires between a read and a write on an update stream.
long file_length(std::FILE* fp) {
  if (std::fseek(fp, 0, SEEK_END) != 0) return -1;
  return std::ftell(fp);
}

// One positioning and one transfer per record; record 0 lies before the file.
template <typename R>
bool read_at(std::FILE* fp, uint32_t record_num, R& record) {
  if (record_num == 0) return false;
  if (std::fseek(fp, static_cast<long>(record_num - 1) * static_cast<long>(sizeof(R)), SEEK_SET) != 0) return false;
  return std::fread(&record, sizeof(R), 1, fp) == 1;
}

// The number must be at least 1: unlike reading, writing does not turn 0 away, and 0 - 1 would
// wrap to a huge offset.
template <typename R>
bool write_at(std::FILE* fp, uint32_t record_num, const R& record) {
  if (std::fseek(fp, static_cast<long>(record_num - 1) * static_cast<long>(sizeof(R)), SEEK_SET) != 0) return false;
  return std::fwrite(&record, sizeof(R), 1, fp) == 1;
}

uint32_t whole_records(std::FILE* fp, size_t size) {
  long length = file_length(fp);
  // The division drops a partial record at the end, and a failed length counts as no records.
  return length < 0 ? 0 : static_cast<uint32_t>(static_cast<size_t>(length) / size);
}

struct Files {
  std::FILE* tapes = nullptr;
  std::FILE* cust = nullptr;
  std::FILE* rental = nullptr;
  std::FILE* temp = nullptr;
  // Closes whatever is still open on every way out. Code that closes a handle earlier has to set
  // it to null, or it would be closed twice here.
  ~Files() {
    for (std::FILE* fp : {tapes, cust, rental, temp})
      if (fp != nullptr) std::fclose(fp);
  }
};

ReferenceRun stopped(ReferenceRun run, const char* message) {
  run.messages.emplace_back(message);
  return run;
}

}  // namespace

int rent_empty_record(std::FILE* fp_rec) {
  long length = file_length(fp_rec);
  if (length < 0) return kFailed;
  if (length < static_cast<long>(sizeof(RENTED_STRUCT))) return 1;
  const auto n = static_cast<uint32_t>(static_cast<size_t>(length) / sizeof(RENTED_STRUCT));
  for (uint32_t record_num = 1; record_num <= n; ++record_num) {
    RENTED_STRUCT record;
    if (!read_at(fp_rec, record_num, record)) return kFailed;
    if (record.cust_number == 0) return static_cast<int>(record_num);
  }
  // With three records all in use the answer is 4, the place just past the end, where a write
  // extends the file.
  return static_cast<int>(n + 1);
}

int update_temp(std::FILE* fpr, uint16_t video_number, uint16_t cust_number, ReferenceRun& run) {
  const int max_record = rent_empty_record(fpr);
  if (max_record == kFailed) return kFailed;
  const uint32_t records = whole_records(fpr, sizeof(RENTED_STRUCT));
  RENTED_STRUCT record{};
  // Looks for the customer's first link no further than the first free record. That is enough
  // during a rebuild, where records are taken from the front and never freed, so every link in use
  // lies before it. When nothing matches, the loop ends with the free record in `record`, ready to
  // be filled.
  for (uint32_t count = 1; count <= static_cast<uint32_t>(max_record); ++count) {
    // The free record past the end is appended, as a chain's new link is.
    if (count > records) {
      record = RENTED_STRUCT{};
      break;
    }
    if (!read_at(fpr, count, record)) {
      run.messages.emplace_back("Rented file, <ESC> to go back and try again");
      return kFailed;
    }
    if (record.cust_number != cust_number) continue;
    uint32_t last_num = count;
    // Tapes are filed only in the last link, so the walk goes to the end of the chain before
    // looking for a slot.
    while (record.index_to_next != 0) {
      last_num = record.index_to_next;
      if (!read_at(fpr, last_num, record)) {
        run.messages.emplace_back("Rented file read error, <ESC> to go back");
        return kFailed;
      }
    }
    for (int slot = 0; slot < 5; ++slot) {
      if (record.tape_out[slot] != 0) continue;
      record.tape_out[slot] = video_number;
      if (!write_at(fpr, last_num, record)) {
        run.messages.emplace_back("Rental file error, <ESC> to go back and tray again");
        return kFailed;
      }
      return kFiledInChain;
    }
    // The last link is full. If customer 7 fills record 1 and record 2 belongs to someone else,
    // the sixth tape takes record 3: record 1 then points to 3, and 3 carries customer 7 with the
    // tape in slot 0.
    const int n = rent_empty_record(fpr);
    if (n == kFailed) return kFailed;
    record.index_to_next = static_cast<uint16_t>(n);
    RENTED_STRUCT added{};
    added.cust_number = cust_number;
    added.tape_out[0] = video_number;
    if (!write_at(fpr, last_num, record) || !write_at(fpr, static_cast<uint32_t>(n), added)) {
      run.messages.emplace_back("Rental file read error, <ESC> to go back");
      return kFailed;
    }
    // The head has not moved, so the caller has nothing to store in the customer's record.
    return kFiledInChain;
  }
  record.cust_number = cust_number;
  record.tape_out[0] = video_number;
  if (!write_at(fpr, static_cast<uint32_t>(max_record), record)) {
    run.messages.emplace_back("Rental file read error, <ESC> to go back");
    return kFailed;
  }
  // The caller must store this number as the customer's head, or the new chain stays unreachable
  // from the customer.
  return max_record;
}

int count_rentals(std::FILE* fpr, uint16_t index_into_rented, ReferenceRun& run) {
  int sum = 0;
  for (uint16_t record_num = index_into_rented; record_num != 0;) {
    RENTED_STRUCT record;
    if (!read_at(fpr, record_num, record)) {
      run.messages.emplace_back("Rented file read error, <ESC> to go back");
      return kFailed;
    }
    // Stops at the first empty slot of a link, so slots 8, 0, 5 count as one tape. Filing fills
    // slots in order, so a rebuilt chain has no such gaps. The chain must end, as nothing here
    // stops a loop.
    for (int slot = 0; slot < 5 && record.tape_out[slot] != 0; ++slot) ++sum;
    record_num = record.index_to_next;
  }
  return sum;
}

ReferenceRun reference_fix_all(uint16_t last_tape, uint16_t last_cust) {
  ReferenceRun run;
  Files f;
  f.tapes = std::fopen("tapes", "r+b");
  if (f.tapes == nullptr) return stopped(run, " VIDEO file read ERROR, FIX this file First");
  f.cust = std::fopen("cust", "r+b");
  if (f.cust == nullptr) return stopped(run, " CUST file read ERROR, Fix this file first");
  f.rental = std::fopen("rental", "r+b");
  if (f.rental == nullptr) return stopped(run, "rental file open error, <ESC> to go back");

  const uint32_t n = whole_records(f.rental, sizeof(RENTED_STRUCT));
  const RENTED_STRUCT empty{};
  // Clears records 1 to 2n - 1, so the file can grow: with n = 3 it writes five empty records,
  // with n = 1 just the one, and with n = 0 none.
  for (uint32_t record_num = 1; record_num + 1 <= 2 * n; ++record_num)
    if (!write_at(f.rental, record_num, empty)) return stopped(run, "rental file write error, <ESC> to go back");

  for (uint32_t c = 1; c <= last_cust; ++c) {
    CUST_STRUCT cust;
    if (!read_at(f.cust, c, cust)) return stopped(run, " cust file read error, <ESC> to continue ");
    // The number is reset from the record's position, whatever the file held. Count and head go to
    // 0 for every customer before any tape is filed, so that those left without a chain end with
    // both at 0.
    cust.number = static_cast<uint16_t>(c);
    cust.current_tapes = 0;
    cust.index_into_rented = 0;
    if (!write_at(f.cust, c, cust)) return stopped(run, " cust file write error, <ESC> to continue ");
  }

  for (uint32_t t = 1; t <= last_tape; ++t) {
    VIDEO_STRUCT tape;
    if (!read_at(f.tapes, t, tape)) return stopped(run, " Video file read error, <ESC> to go back");
    if (tape.status == kInStore || tape.status == kDeleted) continue;
    tape.number = static_cast<uint16_t>(t);
    const uint16_t cust_num = tape.cust_number;
    if (cust_num >= 1 && cust_num <= last_cust) {
      int r = update_temp(f.rental, static_cast<uint16_t>(t), cust_num, run);
      if (r == kFailed) {
        run.messages.emplace_back(" Update temp file error, <ESC> & try again");
        // The half-built file is closed before it is removed, and the handle is set to null for
        // the destructor's sake.
        std::fclose(f.rental);
        f.rental = nullptr;
        std::filesystem::remove("rental");
        return run;
      }
      // Only a new chain gives a head to store; a tape added to an existing chain leaves the
      // customer's record alone.
      if (r != kFiledInChain) {
        CUST_STRUCT cust;
        if (!read_at(f.cust, cust_num, cust)) return stopped(run, " Cannot read cust file, <ESC> to go back");
        cust.index_into_rented = static_cast<uint16_t>(r);
        if (!write_at(f.cust, cust_num, cust)) return stopped(run, " Cust file write error, <ESC> to continue ");
      }
    } else {
      // A tape naming customer 0 or one above `last_cust` cannot be filed, so it goes back in
      // store. Its customer number stays in the record.
      tape.status = kInStore;
      ++run.beeps;
      if (!write_at(f.tapes, t, tape)) return stopped(run, "Video file write error, <ESC> to go back");
    }
  }

  // Counting waits until all tapes are filed, since a later tape may still lengthen an earlier
  // customer's chain.
  for (uint32_t c = 1; c <= last_cust; ++c) {
    CUST_STRUCT cust;
    if (!read_at(f.cust, c, cust)) return stopped(run, " cust file read error, <ESC> to continue ");
    if (cust.index_into_rented == 0) continue;
    int count = count_rentals(f.rental, cust.index_into_rented, run);
    if (count == kFailed) return run;
    cust.current_tapes = static_cast<uint16_t>(count);
    if (!write_at(f.cust, c, cust)) return stopped(run, " cust file write error, <ESC> to continue ");
  }
  return run;
}

std::string loops_cut_message(unsigned loops, unsigned first_customer) {
  return " Looping chains cut: " + std::to_string(loops) + ", first customer " + std::to_string(first_customer) +
         ", <ESC> to continue ";
}

ReferenceRun reference_edit_rental() {
  ReferenceRun run;
  Files f;
  f.cust = std::fopen("cust", "r+b");
  if (f.cust == nullptr) return stopped(run, " CUST file read ERROR");
  const uint32_t last = whole_records(f.cust, sizeof(CUST_STRUCT));
  f.rental = std::fopen("rental", "r+b");
  if (f.rental == nullptr) return run;
  f.temp = std::fopen("TEMPV", "wb");
  if (f.temp == nullptr) return stopped(run, " Cannot open TEMP file ");

  unsigned loops = 0, first_cut = 0;
  // The next record number to write in the temporary file. It runs on across customers, which is
  // what packs the chains together.
  uint32_t temp_record = 1;
  // The record read last, its number in "rental", and whether the chain goes on
  // from it; a link back to a record of the same chain ends the chain there.
  auto read_link = [&](uint16_t record_num, RENTED_STRUCT& record, std::set<uint16_t>& seen, uint32_t c) {
    if (!read_at(f.rental, record_num, record)) {
      // A customer with tapes out but a head of 0 ends up here and gets both messages, this one
      // first.
      if (record_num == 0) run.messages.emplace_back(kFatal);
      run.messages.emplace_back("Rent file read error, <ESC> to go back");
      return false;
    }
    // The record is entered before its link is tested, so a link to itself is caught as well. In a
    // chain 4, 9, 4 the link of 9 is cut and the chain ends there.
    seen.insert(record_num);
    if (record.index_to_next != 0 && seen.count(record.index_to_next) != 0) {
      if (loops++ == 0) first_cut = c;
      record.index_to_next = 0;
    }
    return true;
  };

  for (uint32_t c = 1; c <= last; ++c) {
    CUST_STRUCT cust;
    if (!read_at(f.cust, c, cust)) return stopped(run, " cust file read error, <ESC> to continue ");
    // Chains of customers outside 1 to 100 tapes are not copied, so their records are gone from
    // the compacted file, while the customer's record stays as it was.
    if (cust.current_tapes < 1 || cust.current_tapes > 100) continue;
    std::set<uint16_t> seen;
    RENTED_STRUCT record;
    if (!read_link(cust.index_into_rented, record, seen, c)) return run;
    // If the first customer's chain was 4, 9, 2, it becomes 1, 2, 3 and the next customer's head
    // is 4.
    cust.index_into_rented = static_cast<uint16_t>(temp_record);
    // The old number is saved before the new one replaces it: `next` finds the following link in
    // the old file, while the record already carries its place in the new one.
    uint16_t next = record.index_to_next;
    if (next != 0) record.index_to_next = static_cast<uint16_t>(temp_record + 1);
    if (!write_at(f.cust, c, cust)) return stopped(run, "Cust file write error, <ESC> to go back");
    if (!write_at(f.temp, temp_record, record)) return stopped(run, " TEMPV file write Error, <ESC> to go back");
    ++temp_record;
    while (record.index_to_next != 0) {
      if (!read_link(next, record, seen, c)) return run;
      next = record.index_to_next;
      if (next != 0) record.index_to_next = static_cast<uint16_t>(temp_record + 1);
      if (!write_at(f.temp, temp_record, record)) return stopped(run, " TEMPV file write Error, <ESC> to go back");
      ++temp_record;
    }
  }
  // Closing flushes the last records, without which the copy could come out short. The copy throws
  // if it fails.
  std::fclose(f.temp);
  f.temp = nullptr;
  std::fclose(f.rental);
  f.rental = nullptr;
  std::filesystem::copy_file("TEMPV", "rental", std::filesystem::copy_options::overwrite_existing);
  if (loops > 0) run.messages.push_back(loops_cut_message(loops, first_cut));
  return run;
}
