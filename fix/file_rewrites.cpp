#include "fix/file_rewrites.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <vector>

#include "common/data_files.h"
#include "common/record_scan.h"
#include "common/records.h"
#include "common/video_types.h"
#include "common/ui/entry_screen.h"
#include "common/ui/line_editor.h"
#include "common/ui/message.h"
#include "common/ui/window_stack.h"
#include "fix/repair_menu.h"
#include "platform/clock.h"
#include "platform/console.h"

namespace {

constexpr const char* kTapesOpenError = " Cannot open videotapes file ";
constexpr const char* kStarOpenError = " Cannot open star file ";
constexpr const char* kTempsOpenError = " Cannot open TEMPS file ";
constexpr const char* kTempOpenError = " Cannot open TEMP file ";
constexpr const char* kCustOpenError = " Cannot open customer file ";
constexpr const char* kTapeReadError = " video file read error, <ESC> to continue ";
constexpr const char* kTapeWriteError = " video file write error, <ESC> to continue ";
constexpr const char* kStarReadError = " Star file read error, <ESC> to continue ";
constexpr const char* kCustReadError = " customer file read error, <ESC> to continue ";
constexpr const char* kCustWriteError = " customer file write error, <ESC> to continue ";
constexpr const char* kTempWriteError = " Temp file write error, <ESC> to continue ";
constexpr const char* kTempStarWriteError = " Temp star file write error, <ESC> to continue ";
constexpr const char* kInvalidNumber = " Invalid number entered, hit <ESC> to go back";

// A tape out longer than this many whole days is taken for a wrong date and given
// one of kResetDays ago.
constexpr int32_t kLongestDaysOut = 60;
constexpr int32_t kResetDays = 30;
// More tapes than any chain is taken to hold: the count is wrong, not the tapes.
constexpr uint16_t kMostTapesOut = 100;

constexpr uint32_t kLargest16 = UINT16_MAX;
constexpr uint32_t kLargest8 = UINT8_MAX;

// The fee prompts by video type (`rating`), which is also their row less one.
const char* const kFeePrompts[kVideoTypeCount] = {
    "Songs Tape Fee:     ", "Indian Tape Fee:    ", "Pakistani Tape Fee: ", "Drama Tape Fee:     ",
    "Bengali Tape Fee:   ", "Gujrati Tape Fee:   ", "Tamil Tape Fee:     ", "Others Tape Fee:    ",
    "Mal Tape Fee:       ", "Kan Tape Fee:       ",
};
constexpr float kFeeOfNoType = 1.00f;

void open_window(int right, int bottom, const char* title) {
  put_window1(0, 15, 1, 1, right, bottom, title, frame_prompt().c_str());
}

// An entry that is all digits, at most five, with a value up to `largest`.
bool whole_number(const char* entry, uint32_t largest, uint32_t& value) {
  const size_t length = std::strlen(entry);
  if (length == 0 || length > 5) return false;
  for (size_t i = 0; i < length; ++i)
    if (!std::isdigit(static_cast<unsigned char>(entry[i]))) return false;
  const long typed = entry_value(entry);
  if (typed > static_cast<long>(largest)) return false;
  value = static_cast<uint32_t>(typed);
  return true;
}

enum class NumberEntry { cancelled, empty, number };

// Reads an entry at the cursor until it is ESC, empty, or a whole number up to
// `largest`. Anything else beeps and is typed again: a stray letter read as 0, or a
// number cut to 16 bits, would end a rewritten file early or patch a field with a
// value nobody typed.
NumberEntry read_number(uint32_t largest, uint32_t& value) {
  const ScreenPosition at = cursor_position();
  for (;;) {
    const char* entry = get_user_entry();
    if (cancelled(entry)) return NumberEntry::cancelled;
    if (entry[0] == '\0') return NumberEntry::empty;
    if (whole_number(entry, largest, value)) return NumberEntry::number;
    refuse_at(at.x_position, at.y_position);
  }
}

enum class Choice { cancelled, whole_file, one_record };

// Row 2: the whole file, or one record by its number (0 when the entry names none).
Choice ask_whole_or_one(uint32_t& number) {
  gotoxy(1, 2);
  cputs(" <ENTER> to Fix whole FILE or type number to fix: ");
  const char* entry = get_user_entry();
  if (cancelled(entry)) return Choice::cancelled;
  if (entry[0] == '\0') return Choice::whole_file;
  if (!whole_number(entry, kLargest16, number)) number = 0;
  return Choice::one_record;
}

// The rewrite's question: true when the entry begins with Y.
bool really(int row, const char* question) {
  gotoxy(1, row);
  cputs(question);
  beep();
  return get_user_entry()[0] == 'Y';
}

// One field of a single-record editor: its row, and its label as a printf format
// of the current value.
struct EditedField {
  int row;
  const char* label;
  uint32_t largest;
};

// Shows each field with its value and reads a new one: an empty entry keeps the
// value, a whole number up to the field's largest replaces it. False after ESC.
template <size_t N>
bool edit_fields(const EditedField (&fields)[N], uint32_t (&values)[N]) {
  for (size_t i = 0; i < N; ++i) {
    gotoxy(1, fields[i].row);
    cprintf(fields[i].label, values[i]);
    uint32_t typed = 0;
    switch (read_number(fields[i].largest, typed)) {
      case NumberEntry::cancelled: return false;
      case NumberEntry::empty: break;
      case NumberEntry::number: values[i] = typed; break;
    }
  }
  return true;
}

// Writes the edited record back at `record_num` and makes it durable; after a
// failure shows `message`.
template <DataRecord R>
void save_record(std::FILE*& fp, uint32_t record_num, const R& record, const char* message) {
  if (write_record(fp, record_num, record) != 0 || file_sync(fp) != 0 || file_close(fp) != 0) {
    display_error(message);
    return;
  }
  close_all_files();
}

void edit_one_tape(uint32_t tape_num, uint16_t last) {
  if (!open_or_report(video_fp, "tapes", "r+b", kTapesOpenError)) return;
  if (tape_num == 0 || tape_num > last) {
    display_error(kInvalidNumber);
    return;
  }
  VIDEO_STRUCT tape;
  if (read_record(video_fp, tape_num, tape) != 0) {
    display_error(kTapeReadError);
    return;
  }
  gotoxy(1, 3);
  cputs("NAME :");
  print_field(tape.name);
  cputs(" ");

  static constexpr EditedField kFields[] = {
      {4, "Number of times rented= %u = ", kLargest16},
      {5, "status=%d (49=INSTORE, 50=RENTED,52=DELETED)= ", kLargest8},
      {6, "Tape Number= %u = ", kLargest16},
      {7, "Rented to cust num= %u = ", kLargest16},
      {8, "Last rented to= %u = ", kLargest16},
      {9, "Exta= %u = ", kLargest16},
  };
  uint32_t values[] = {tape.times_rented, tape.status,         tape.number,
                       tape.cust_number,  tape.last_rented_to, tape.next_name};
  if (!edit_fields(kFields, values)) {
    close_all_files();
    return;
  }
  tape.times_rented = static_cast<uint16_t>(values[0]);
  tape.status = static_cast<uint8_t>(values[1]);
  tape.number = static_cast<uint16_t>(values[2]);
  tape.cust_number = static_cast<uint16_t>(values[3]);
  tape.last_rented_to = static_cast<uint16_t>(values[4]);
  tape.next_name = static_cast<uint16_t>(values[5]);
  save_record(video_fp, tape_num, tape, kTapeWriteError);
}

void edit_one_customer(uint32_t cust_num, uint16_t last) {
  if (!open_or_report(cust_fp, "cust", "r+b", " CUST file read ERROR")) return;
  if (cust_num == 0 || cust_num > last) {
    display_error(kInvalidNumber);
    return;
  }
  CUST_STRUCT cust;
  if (read_record(cust_fp, cust_num, cust) != 0) {
    display_error(kCustReadError);
    return;
  }
  gotoxy(1, 3);
  cputs("NAME :");
  print_field(cust.first_name);
  cputs(" ");
  print_field(cust.last_name);

  static constexpr EditedField kFields[] = {
      {4, "Cust number= %u = ", kLargest16},
      {5, "Cust status= %d (1=ACTIVE, 2=DELETED)= ", kLargest8},
      {6, "Have current tapes= %d ", kLargest16},
      {7, "Index to rental %d= ", kLargest16},
  };
  uint32_t values[] = {cust.number, cust.status, cust.current_tapes, cust.index_into_rented};
  if (!edit_fields(kFields, values)) {
    close_all_files();
    return;
  }
  cust.number = static_cast<uint16_t>(values[0]);
  cust.status = static_cast<uint8_t>(values[1]);
  cust.current_tapes = static_cast<uint16_t>(values[2]);
  cust.index_into_rented = static_cast<uint16_t>(values[3]);
  save_record(cust_fp, cust_num, cust, kCustWriteError);
}


// The status of every customer, read in one pass over "cust" when the first tape out
// needs its renter's: looked up one by one they would cost a read each.
struct RenterStatuses {
  RecordScan scan;
  uint16_t last_cust = 0;
  std::vector<uint8_t> status;  // by customer number; empty until read
};

bool read_statuses(RenterStatuses& renters) {
  renters.status.assign(static_cast<size_t>(renters.last_cust) + 1, 0);
  for (uint32_t c = 1; c <= renters.last_cust; ++c) {
    CUST_STRUCT cust;
    if (!scan_record(renters.scan, c, cust)) return false;
    renters.status[c] = cust.status;
  }
  return true;
}

// Mends the fields that tie an out tape to its renter. A tape out to no customer, to
// one past the last, or to one who is not active goes back in store: nobody could
// bring it back, and a deleted customer's chain would hold it for ever. One out to
// an active customer under a status the store does not know is marked rented, so
// that the counter sees it out as the rental file will. False when the customers
// could not be read.
bool tie_tape_to_renter(VIDEO_STRUCT& tape, RenterStatuses& renters) {
  if (!counted_out(tape.status)) return true;
  const uint16_t cust_num = tape.cust_number;
  if (cust_num == 0 || cust_num > renters.last_cust) {
    tape.status = kInStore;
    return true;
  }
  if (renters.status.empty() && !read_statuses(renters)) return false;
  if (renters.status[cust_num] != kCustActive)
    tape.status = kInStore;
  else if (!is_out_on_rent(tape.status))
    tape.status = kRented;
  return true;
}

}  // namespace

bool open_or_report(std::FILE*& fp, const char* name, const char* mode, const char* message) {
  fp = file_open(name, mode);
  if (fp != nullptr) return true;
  display_error(message);
  return false;
}

bool last_counted(uint16_t (*next_num)(), const char* open_error, uint16_t& last) {
  const uint16_t next = next_num();
  if (next == static_cast<uint16_t>(kRecordFailure) && errno != 0) {
    display_error(open_error);
    return false;
  }
  last = static_cast<uint16_t>(next - 1);
  return true;
}

bool ask_last_number(int row, const char* question, uint16_t& last) {
  gotoxy(1, row);
  cprintf(question, static_cast<unsigned>(last));
  uint32_t typed = 0;
  switch (read_number(kLargest16, typed)) {
    case NumberEntry::cancelled: return false;
    case NumberEntry::empty: return true;
    case NumberEntry::number: last = static_cast<uint16_t>(typed); return true;
  }
  return false;
}

bool close_scratch_file(std::FILE*& fp) {
  const bool flushed = file_flush(fp) == 0;
  return file_close(fp) == 0 && flushed;
}

void edit_tapes(int mode) {
  open_window(77, 18, " FIX VIDEOTAPES ");
  uint16_t last = 0;
  if (!last_counted(next_video_num, kTapesOpenError, last)) return;
  if (mode == kWholeFile) {
    fix_tapes(last);
    return;
  }
  if (!ask_last_number(1, " Enter Last videotape number or <ENTER> for %u : ", last)) return;
  uint32_t tape_num = 0;
  switch (ask_whole_or_one(tape_num)) {
    case Choice::cancelled: return;
    case Choice::whole_file: fix_tapes(last); return;
    case Choice::one_record: edit_one_tape(tape_num, last); return;
  }
}

void fix_tapes(uint16_t next_num) {
  if (!really(4, " DO you really want to do this.. ? (Y/N)")) return;
  const int32_t now = now_seconds();
  if (!open_or_report(video_fp, "tapes", "r+b", kTapesOpenError) ||
      !open_or_report(star_fp, "star", "r+b", kStarOpenError) ||
      !open_or_report(temps_fp, "TEMPS", "wb", kTempsOpenError) ||
      !open_or_report(tempv_fp, "TEMPV", "wb", kTempOpenError))
    return;
  // The renters are looked up to tell a tape out to a customer who is no longer
  // there from one that is really out.
  uint16_t last_cust = 0;
  if (!last_counted(next_cust_num, kCustOpenError, last_cust)) return;
  if (!open_or_report(cust_fp, "cust", "r+b", kCustOpenError)) return;

  RecordScan tapes = start_scan<VIDEO_STRUCT>(video_fp, next_num);
  RecordScan stars = start_scan<VIDEO2_STRUCT>(star_fp, next_num);
  RenterStatuses renters{start_scan<CUST_STRUCT>(cust_fp, last_cust), last_cust, {}};
  for (uint32_t c = 1; c <= next_num; ++c) {
    VIDEO_STRUCT tape;
    if (!scan_record(tapes, c, tape)) {
      display_error(kTapeReadError);
      return;
    }
    VIDEO2_STRUCT star;
    if (!scan_record(stars, c, star)) {
      display_error(kStarReadError);
      return;
    }
    gotoxy(1, 7);
    clreol();
    print_field(tape.name);

    tape.number = static_cast<uint16_t>(c);
    if (!tie_tape_to_renter(tape, renters)) {
      display_error(kCustReadError);
      return;
    }
    if (tape.last_rented_to > last_cust) tape.last_rented_to = 0;
    if (counted_out(tape.status) && days_out(now, tape.date_rented) > kLongestDaysOut) {
      tape.date_rented = now - kResetDays * kSecondsPerDay;
      beep();
      beep();
    }
    star.number = static_cast<uint16_t>(c);

    if (!append_record(tempv_fp, tape)) {
      display_error(kTempWriteError);
      return;
    }
    if (!append_record(temps_fp, star)) {
      display_error(kTempStarWriteError);
      return;
    }
  }
  if (!close_scratch_file(tempv_fp)) {
    display_error(kTempWriteError);
    return;
  }
  if (!close_scratch_file(temps_fp)) {
    display_error(kTempStarWriteError);
    return;
  }
  close_all_files();
  gotoxy(1, 8);
  // The star file follows only a tape file that was replaced, so that it is never
  // shorter than the tapes it belongs to.
  if (copy_scratch_file("TEMPV", "tapes")) copy_scratch_file("TEMPS", "star");
}

void edit_cust(int mode) {
  open_window(74, 18, " FIX CUSTOMERS ");
  uint16_t last = 0;
  if (!last_counted(next_cust_num, kCustOpenError, last)) return;
  if (mode == kWholeFile) {
    fix_cust(last);
    return;
  }
  if (!ask_last_number(1, " Enter Last Customer number or <ENTER> for %u : ", last)) return;
  uint32_t cust_num = 0;
  switch (ask_whole_or_one(cust_num)) {
    case Choice::cancelled: return;
    case Choice::whole_file: fix_cust(last); return;
    case Choice::one_record: edit_one_customer(cust_num, last); return;
  }
}

void fix_cust(uint16_t next_num) {
  if (!really(4, " WARNING: Do you REALLY want to do this..? (Y/N) ")) return;
  gotoxy(1, 5);
  cputs("Correcting Cust Database, please Wait");
  if (!open_or_report(cust_fp, "cust", "r+b", kCustOpenError) ||
      !open_or_report(tempv_fp, "TEMPV", "wb", kTempOpenError))
    return;

  RecordScan customers = start_scan<CUST_STRUCT>(cust_fp, next_num);
  for (uint32_t c = 1; c <= next_num; ++c) {
    CUST_STRUCT cust;
    if (!scan_record(customers, c, cust)) {
      display_error(kCustReadError);
      return;
    }
    gotoxy(1, 7);
    print_field(cust.first_name);
    cputs("               ");
    cust.number = static_cast<uint16_t>(c);
    if (cust.current_tapes > kMostTapesOut) {
      cust.current_tapes = 0;
      cust.index_into_rented = 0;
    }
    if (!append_record(tempv_fp, cust)) {
      display_error(kTempWriteError);
      return;
    }
  }
  if (!close_scratch_file(tempv_fp)) {
    display_error(kTempWriteError);
    return;
  }
  close_all_files();
  gotoxy(1, 8);
  copy_scratch_file("TEMPV", "cust");
}

void change_fees() {
  open_window(45, 20, " Change fees ");
  video_fp = file_open("tapes", "r+b");
  if (video_fp == nullptr) {
    display_error(kTapesOpenError);
    pop_window();
    return;
  }
  uint16_t last = 0;
  if (!last_counted(next_video_num, kTapesOpenError, last)) return;

  float fees[kVideoTypeCount];
  for (int rating = 0; rating < kVideoTypeCount; ++rating) {
    gotoxy(1, rating + 1);
    cputs(kFeePrompts[rating]);
    const char* entry = get_user_entry();
    if (cancelled(entry)) {
      close_all_files();
      return;
    }
    fees[rating] = entry_amount(entry);
  }

  // The new fees go to a scratch file copied over "tapes" at the end, so that a
  // change cut short leaves every fee as it was, never some changed and some not.
  if (!open_or_report(tempv_fp, "TEMPV", "wb", kTempOpenError)) return;
  RecordScan tapes = start_scan<VIDEO_STRUCT>(video_fp, last);
  for (uint32_t n = 1; n <= last; ++n) {
    VIDEO_STRUCT tape;
    if (!scan_record(tapes, n, tape)) {
      display_error(" Video file read error, <ESC> to go back");
      return;
    }
    const int rating = tape.rating;
    tape.fee = is_video_type(rating) ? fees[rating] : kFeeOfNoType;
    gotoxy(1, 11);
    const double fee = tape.fee;
    cprintf("Rating %d fee=%3.2f    ", rating, fee);
    if (!append_record(tempv_fp, tape)) {
      display_error(" Video file write error, <ESC> to continue ");
      return;
    }
  }
  if (!close_scratch_file(tempv_fp)) {
    display_error(" Video file write error, <ESC> to continue ");
    return;
  }
  close_all_files();
  gotoxy(1, 12);
  copy_scratch_file("TEMPV", "tapes");
}
