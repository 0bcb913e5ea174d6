// The data files as any bytes: every record read, every link followed, the name
// indexes built and browsed, the rental chains changed. Nothing may read out of
// bounds or go round for ever, and what a chain operation reports done must be done.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "common/data_files.h"
#include "common/file_ops.h"
#include "common/name_index.h"
#include "common/record_io.h"
#include "common/record_scan.h"
#include "common/rental_chain.h"
#include "common/video_types.h"
#include "fuzz/fuzz_files.h"
#include "tests/support/store_invariants.h"

namespace {

// The order is part of the input format: write_files_from cuts the data in this order, and
// open_data_files pairs each name with the handle at the same place. Moving a name means moving
// its handle, and gives saved inputs another meaning.
const std::vector<std::string> kFiles = {"cust",  "tapes",      "star",        "rental",    "hist",
                                         "setup", "tally",      "cust.index", "video.index", "alpha.ind"};

void open_data_files() {
  std::FILE** handles[] = {&cust_fp,  &video_fp, &star_fp,  &rent_fp,   &hist_fp,
                           &setup_fp, &tally_fp, &custi_fp, &videoi_fp, &alpha_fp};
  for (size_t i = 0; i < kFiles.size(); ++i) *handles[i] = file_open(kFiles[i].c_str(), "r+b");
}

// Counts whole records only, so a torn one at the end is left out; a length that cannot be had
// counts as 0.
long records_in(std::FILE* fp, size_t size) {
  long length = file_size(fp);
  return length < 0 ? 0 : length / static_cast<long>(size);
}

size_t times_held(const std::vector<uint16_t>& tapes, uint16_t tape) {
  return static_cast<size_t>(std::count(tapes.begin(), tapes.end(), tape));
}

// Every record of a file through a scan, and one past its end, which must fail.
template <DataRecord R>
void scan_file(std::FILE* fp) {
  // The scan is started for one record more than the file holds, so that the last read below is
  // stopped by the file's end and not by the scan's own limit.
  const auto count = static_cast<uint32_t>(records_in(fp, sizeof(R)));
  RecordScan scan = start_scan<R>(fp, count + 1);
  R record;
  for (uint32_t n = 1; n <= count; ++n)
    if (!scan_record(scan, n, record)) fuzz_fault("a scan could not read record " + std::to_string(n));
  if (scan_record(scan, count + 1, record)) fuzz_fault("a scan read a record past the end");
}

// The customer's tapes out and their history, each tape read.
void follow_customer(const CUST_STRUCT& cust, uint32_t number) {
  std::vector<uint16_t> tapes;
  // The tapes are read only when the chain could be followed to its end; a damaged chain is an
  // expected outcome here, not a fault.
  if (has_rental_chain(cust) && chain_tapes(cust.index_into_rented, tapes) == ChainResult::ok) {
    VIDEO_STRUCT tape;
    for (uint16_t t : tapes) read_record(video_fp, t, tape);
  }
  HIST_STRUCT hist;
  if (read_record(hist_fp, number, hist) == 0)
    for (int slot = 0; slot < kHistSlots; ++slot) {
      VIDEO_STRUCT tape;
      // Slot value 0 is skipped as no tape. Other numbers may point anywhere, so the result of the
      // read is ignored.
      if (hist.tape_num[slot] != 0) read_record(video_fp, hist.tape_num[slot], tape);
    }
}

// A name index read position by position, as the lookup browses it, each entry's
// record read; and the letter table's positions into it.
template <DataRecord R>
void browse_index(std::FILE* index_fp, std::FILE* records_fp, bool tapes) {
  const auto entries = static_cast<uint32_t>(records_in(index_fp, sizeof(CUST_INDEX)));
  for (uint32_t pos = 1; pos <= entries; ++pos) {
    CUST_INDEX entry;
    // A position within the file must be readable, whereas the record number found in the entry is
    // arbitrary data and its read below may fail.
    if (read_record(index_fp, pos, entry) != 0) fuzz_fault("an index entry inside the file could not be read");
    R record;
    if (entry.number != 0) read_record(records_fp, entry.number, record);
  }
  for (uint32_t letter = 1; letter <= 26; ++letter) {
    ALPHA_STRUCT first;
    if (read_record(alpha_fp, letter, first) != 0) break;
    CUST_INDEX entry;
    // One letter table serves both indexes, with a position for each; 0 means there is none to
    // follow.
    const uint16_t pos = tapes ? first.tapes : first.cust;
    if (pos != 0) read_record(index_fp, pos, entry);
  }
}

// The index a sort builds over the records' names: one entry per record, each
// number once, in name order.
template <DataRecord R>
void build_index(std::FILE* fp, const char* (*name_of)(const R&), size_t name_size) {
  const auto count = static_cast<size_t>(std::min<long>(records_in(fp, sizeof(R)), kMaxIndexedRecords));
  std::vector<R> records(count);
  // Slot 0 stays blank and record n goes into slot n, so the sort works on count + 1 entries.
  std::vector<CUST_BUFF> sorted(count + 1);
  for (size_t i = 0; i < count; ++i) {
    if (read_record(fp, static_cast<uint32_t>(i + 1), records[i]) != 0) fuzz_fault("a record could not be read");
    sorted[i + 1] = sort_entry(name_of(records[i]), name_size, static_cast<uint16_t>(i + 1));
  }
  sort_entries(sorted.data(), sorted.size());
  std::vector<bool> seen(count + 1, false);
  int letter = kBeforeFirstLetter;
  for (size_t position = 1; position <= sorted.size(); ++position) {
    // The blank entry is expected to sort to position 1, which therefore gets an empty name. From
    // position 2 on, the entry's number less 1 is the place in `records`: number 5 is records[4].
    const char* name = position >= 2 ? name_of(records[sorted[position - 1].number - 1u]) : "";
    VIDEO_INDEX entry = index_entry(sorted.data(), sorted.size(), position, name, name_size);
    if (entry.name[sizeof entry.name - 1] != '\0') fuzz_fault("an index entry's name has no end");
    if (position >= 2) {
      // The bounds come first, as they protect the lookup in `seen`.
      if (entry.number == 0 || entry.number > count || seen[entry.number]) fuzz_fault("an index names a record twice");
      seen[entry.number] = true;
    }
    // Comparison starts at position 3, the first whose predecessor also stands for a record.
    if (position >= 3 && cmpname(&sorted[position - 2], &sorted[position - 1]) > 0) fuzz_fault("names out of order");
    // `letter` carries over from entry to entry, so the calls must follow index order. Only the
    // call itself is exercised; its answer is dropped.
    letter_opened_by(entry, &letter);
  }
}

const char* tape_name(const VIDEO_STRUCT& t) { return t.name; }
const char* customer_name(const CUST_STRUCT& c) { return c.last_name; }

// Renting, returning and releasing on the chains as they are, each walked as the
// customer's as the counter walks it: each done as reported.
void change_chains(uint16_t next_cust, uint16_t next_video) {
  // The next number is one past the last in use, so next_cust 4 gives customers 1 to 3. Eight at
  // most keeps a run short.
  const uint32_t customers = std::min<uint32_t>(next_cust - 1u, 8);
  for (uint32_t c = 1; c <= customers; ++c) {
    CUST_STRUCT cust;
    if (read_record(cust_fp, c, cust) != 0) return;
    // The stored number can be anything, so the record's position replaces it before the chain
    // calls compare against it.
    cust.number = static_cast<uint16_t>(c);
    // Spreads the customers over the tapes, staying within 1 to next_video - 1: with next_video 4,
    // customers 1, 2 and 3 get tapes 2, 3 and 1.
    const auto tape = static_cast<uint16_t>(next_video > 1 ? (c % (next_video - 1u)) + 1 : 1);
    std::vector<uint16_t> before, after;
    const bool had_chain = has_rental_chain(cust);
    // Without a readable chain there is no count to compare with, so the customer is passed over.
    // A customer with no chain goes on with `before` empty.
    if (had_chain && chain_tapes(cust.index_into_rented, before, cust.number) != ChainResult::ok) continue;
    if (add_tape_to_chain(cust, tape) == ChainResult::ok) {
      // Counts are compared instead of mere presence, because the chain may already hold this
      // tape, even more than once. Filing must raise the count by exactly one, and taking out must
      // bring it back. A refused operation is no fault.
      if (chain_tapes(cust.index_into_rented, after, cust.number) != ChainResult::ok ||
          times_held(after, tape) != times_held(before, tape) + 1)
        fuzz_fault("a tape reported filed is not in its chain");
      if (!had_chain) cust.current_tapes = 1;
      if (remove_tape_from_chain(cust.index_into_rented, tape, cust.number) == ChainResult::ok &&
          (chain_tapes(cust.index_into_rented, after, cust.number) != ChainResult::ok ||
           times_held(after, tape) != times_held(before, tape)))
        fuzz_fault("a tape reported taken out is still in its chain");
    }
    // The head is kept so that the same record can be read again after the release; a cust_number
    // of 0 is what marks it free.
    const uint16_t head = cust.index_into_rented;
    if (head != 0 && release_chain(head, cust.number) == ChainResult::ok) {
      RENTED_STRUCT link;
      if (read_record(rent_fp, head, link) != 0 || link.cust_number != 0) fuzz_fault("a released chain's head is not free");
    }
    const int16_t free_record = get_next_record("rental");
    RENTED_STRUCT link;
    // Zero or a negative answer means no record was handed out, so there is nothing to check.
    if (free_record > 0 && (read_record(rent_fp, static_cast<uint32_t>(free_record), link) != 0 || link.cust_number != 0))
      fuzz_fault("the free record handed out is not free");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  enter_fuzz_folder();
  // The console must be in place before any file work, since a message from the record layer waits
  // for a key.
  use_escape_console();
  write_files_from(data, size, kFiles);
  open_data_files();

  const uint16_t next_cust = next_cust_num(), next_video = next_video_num();
  for (uint32_t c = 1; c < next_cust; ++c) {
    CUST_STRUCT cust;
    if (read_record(cust_fp, c, cust) != 0) fuzz_fault("a customer inside the file could not be read");
    follow_customer(cust, c);
  }
  scan_file<VIDEO_STRUCT>(video_fp);
  scan_file<VIDEO2_STRUCT>(star_fp);
  scan_file<CUST_STRUCT>(cust_fp);
  scan_file<RENTED_STRUCT>(rent_fp);
  scan_file<HIST_STRUCT>(hist_fp);
  browse_index<CUST_STRUCT>(custi_fp, cust_fp, false);
  browse_index<VIDEO_STRUCT>(videoi_fp, video_fp, true);
  build_index<VIDEO_STRUCT>(video_fp, tape_name, sizeof(VIDEO_STRUCT::name));
  build_index<CUST_STRUCT>(cust_fp, customer_name, sizeof(CUST_STRUCT::last_name));
  SETUP_STRUCT setup;
  // Runs from one below the first rating to one past the last, so both edges of the table are
  // tried.
  if (get_setup_info(&setup) == 0)
    for (int rating = -1; rating <= kVideoTypeCount; ++rating) allowed_days(setup, rating);
  TALLY_STRUCT day;
  read_record(tally_fp, 1, day);
  // The violations found are ignored, as arbitrary files may well break the rules; the check only
  // has to get through them, before and after the chains change.
  store_invariant_violations();
  change_chains(next_cust, next_video);
  store_invariant_violations();
  // The next run opens the files again into the same handles, so these must be closed first.
  close_all_files();
  return 0;
}
