#include "fix/rental_rebuild.h"

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#include "common/data_files.h"
#include "common/file_ops.h"
#include "common/record_io.h"
#include "common/record_scan.h"
#include "common/records.h"
#include "common/rental_chain.h"
#include "common/ui/entry_screen.h"
#include "common/ui/line_editor.h"
#include "common/ui/message.h"
#include "common/ui/window_stack.h"
#include "fix/file_rewrites.h"
#include "fix/repair_menu.h"
#include "platform/commands.h"
#include "platform/console.h"

namespace {

// The rebuild's messages.
constexpr const char* kTapesOpenError = " VIDEO file read ERROR, FIX this file First";
constexpr const char* kCustOpenError = " CUST file read ERROR, Fix this file first";
constexpr const char* kRentalCreateError = "rental file open error, <ESC> to go back";
constexpr const char* kNewRentalWriteError = "Rental File Problem, <ESC> and Try Again";
constexpr const char* kRentalWriteError = "rental file write error, <ESC> to go back";
constexpr const char* kRentalReadError = "Rented file, <ESC> to go back and try again";
constexpr const char* kCustReadError = " cust file read error, <ESC> to continue ";
constexpr const char* kCustWriteError = " cust file write error, <ESC> to continue ";
constexpr const char* kTapeReadError = " Video file read error, <ESC> to go back";
constexpr const char* kTapeWriteError = "Video file write error, <ESC> to go back";

// The compaction's messages.
constexpr const char* kCompactCustOpenError = " CUST file read ERROR";
constexpr const char* kTempOpenError = " Cannot open TEMP file ";
constexpr const char* kRentReadError = "Rent file read error, <ESC> to go back";
constexpr const char* kCompactCustWriteError = "Cust file write error, <ESC> to go back";
constexpr const char* kTempvWriteError = " TEMPV file write Error, <ESC> to go back";
constexpr const char* kRentWriteError = "Rent file write error, <ESC> to go back";
constexpr const char* kChainsTooLong = "Rental chains too long for one file, <ESC> to go back";
constexpr const char* kLoopsCut = " Looping chains cut: %u, first customer %u, <ESC> to continue ";

// A rental file the rebuild finds missing is made with this many free records; the
// rebuild itself runs the next time.
constexpr uint32_t kNewRentalRecords = 9;
// Links hold 16-bit record numbers: a rental file can number no more records.
constexpr uint32_t kMostLinks = UINT16_MAX;

// A data file held whole in memory: record n at byte (n - 1) x its size, and whatever
// lies past the last whole record kept as it is.
using FileImage = std::vector<unsigned char>;

template <DataRecord R>
uint32_t whole_records(const FileImage& image) {
  return static_cast<uint32_t>(image.size() / sizeof(R));
}

template <DataRecord R>
R record_at(const FileImage& image, uint32_t record_num) {
  R record;
  std::memcpy(&record, image.data() + static_cast<size_t>(record_num - 1) * sizeof(R), sizeof(R));
  return record;
}

// Writing past the end grows the file, as writing record count + 1 appends.
template <DataRecord R>
void put_record(FileImage& image, uint32_t record_num, const R& record) {
  const size_t end = static_cast<size_t>(record_num) * sizeof(R);
  if (image.size() < end) image.resize(end);
  std::memcpy(image.data() + end - sizeof(R), &record, sizeof(R));
}

// Reads all of an open data file in one transfer. False when it could not be
// positioned or read to its end.
bool read_whole_file(std::FILE* fp, FileImage& image) {
  image.clear();
  if (file_seek(fp, 0, SEEK_END) != 0) return false;
  const long length = file_tell(fp);
  if (length < 0) return false;
  if (length == 0) return true;
  return read_records_at(fp, 1, 1, static_cast<uint32_t>(length), image) &&
         image.size() == static_cast<size_t>(length);
}

// Writes `image` as the scratch file `name`, created afresh. False when any of it
// did not reach the file.
bool write_scratch_file(std::FILE*& fp, const char* name, const FileImage& image) {
  fp = file_open(name, "wb");
  if (fp == nullptr) return false;
  const bool written = image.empty() || file_write(image.data(), image.size(), fp) == image.size();
  return close_scratch_file(fp) && written;
}

// Replaces the data file `target` whole with `image`, through the scratch file `name`.
bool replace_file(std::FILE*& scratch_fp, const char* name, const FileImage& image, const char* target) {
  return write_scratch_file(scratch_fp, name, image) && copy_file_over(name, target);
}


// The far end of a customer's rebuilt chain.
struct ChainEnd {
  uint16_t head = 0;  // 0 until the customer's first tape is filed
  uint16_t last = 0;
  uint16_t tapes = 0;
  int slots_used = 0;  // of the last link, filled from the first slot
};

// The rebuilt rental file: its links in use are records 1 to `used`, in the order
// they were taken, so the first free record is always the one after them. A new
// head or link takes it, growing the file when it lies past the end.
struct RebuiltRental {
  FileImage image;
  uint32_t used = 0;
};

RENTED_STRUCT new_link(uint16_t cust_num, uint16_t tape_num) {
  RENTED_STRUCT link{};
  link.cust_number = cust_num;
  link.tape_out[0] = tape_num;
  return link;
}

// Files one tape under its customer: into the last link of the customer's chain
// while it has a free slot, else into a new link that the last one names, or a new
// head when the customer has none.
void file_tape(RebuiltRental& rental, ChainEnd& chain, uint16_t cust_num, uint16_t tape_num) {
  ++chain.tapes;
  if (chain.head != 0 && chain.slots_used < kChainSlots) {
    auto last = record_at<RENTED_STRUCT>(rental.image, chain.last);
    last.tape_out[chain.slots_used++] = tape_num;
    put_record(rental.image, chain.last, last);
    return;
  }
  const auto taken = static_cast<uint16_t>(++rental.used);
  put_record(rental.image, taken, new_link(cust_num, tape_num));
  if (chain.head == 0) {
    chain.head = taken;
  } else {
    auto last = record_at<RENTED_STRUCT>(rental.image, chain.last);
    last.index_to_next = taken;
    put_record(rental.image, chain.last, last);
  }
  chain.last = taken;
  chain.slots_used = 1;
}

// Clears the rental file as the rebuild starts: every record of a file of N records
// up to record 2N - 1 is written free, so that the file has room for chains as long
// again as the ones it held.
void clear_rental(FileImage& image) {
  const uint32_t records = whole_records<RENTED_STRUCT>(image);
  if (records == 0) return;
  const size_t cleared = static_cast<size_t>(2 * records - 1) * sizeof(RENTED_STRUCT);
  if (image.size() < cleared) image.resize(cleared);
  std::memset(image.data(), 0, cleared);
}

// A line of progress that a pass shows for each record it works on. The screen is
// drawn only while the program waits, and a pass waits only to beep or to show a
// message, so the line is written just before those and when the pass ends: the
// user sees what every line written in turn would show, without a line formatted
// for each of 65534 records.
struct ProgressLine {
  int row;
  const char* format;  // of one or two numbers
  unsigned first = 0;
  unsigned second = 0;
  bool pending = false;
};

void note_progress(ProgressLine& line, unsigned first, unsigned second = 0) {
  line.first = first;
  line.second = second;
  line.pending = true;
}

void show_progress(ProgressLine& line) {
  if (!line.pending) return;
  gotoxy(1, line.row);
  clreol();
  cprintf(line.format, line.first, line.second);
  line.pending = false;
}

// "rental" could not be opened: with the user's consent, a missing one (`missing`: the
// open failed for want of the file) is made with a few free records. One that is there
// is never created over.
void start_new_rental_file(bool missing) {
  gotoxy(1, 6);
  beep();
  cputs("Old Rental File BAD, Do You Want To Continue ? (Y/N)");
  if (read_upper_key() != 'Y') {
    close_all_files();
    return;
  }
  if (missing) rent_fp = file_open("rental", "wb");
  if (rent_fp == nullptr) {
    close_all_files();
    display_error(kRentalCreateError);
    return;
  }
  const RENTED_STRUCT empty{};
  bool written = true;
  for (uint32_t record_num = 1; record_num <= kNewRentalRecords && written; ++record_num)
    written = write_record(rent_fp, record_num, empty) == 0;
  if (written) written = file_sync(rent_fp) == 0;
  if (file_close(rent_fp) != 0) written = false;
  close_all_files();
  if (!written) {
    // Without a file cut short the next run asks again and makes it whole.
    delete_file("rental");
    display_error(kNewRentalWriteError);
  }
}

// Puts `old_rental` back over "rental" after the customers that name its new records
// could not be replaced, so that the two files agree again.
void restore_rental(const FileImage& old_rental) { replace_file(tempv_fp, "TEMPV", old_rental, "rental"); }

// The files the rebuild made, replaced in this order: the tapes put back in store
// first, then the rental file, and the customers who name its records last, their
// scratch file written before anything is replaced. A file that came out as it was
// is left alone.
void replace_rebuilt_files(const FileImage& tapes, bool tapes_changed, const FileImage& old_rental,
                           const FileImage& rental, const FileImage& old_customers, const FileImage& customers) {
  const bool rental_changed = rental != old_rental;
  const bool customers_changed = customers != old_customers;
  if (customers_changed && !write_scratch_file(temps_fp, "TEMPS", customers)) {
    display_error(kCustWriteError);
    return;
  }
  if (tapes_changed && !replace_file(tempv_fp, "TEMPV", tapes, "tapes")) {
    display_error(kTapeWriteError);
    return;
  }
  if (rental_changed && !replace_file(tempv_fp, "TEMPV", rental, "rental")) {
    display_error(kRentalWriteError);
    return;
  }
  if (customers_changed && !copy_file_over("TEMPS", "cust")) {
    if (rental_changed) restore_rental(old_rental);
    display_error(kCustWriteError);
  }
}

// Steps from the open files on: everything is read, rebuilt in memory and replaced
// whole at the end, so that a rebuild that stops on an error changes nothing.
void rebuild(uint16_t last_tape, uint16_t last_cust) {
  FileImage old_rental;
  if (!read_whole_file(rent_fp, old_rental)) {
    display_error(kRentalReadError);
    return;
  }
  RebuiltRental rental{old_rental, 0};
  clear_rental(rental.image);

  FileImage old_customers;
  if (!read_whole_file(cust_fp, old_customers)) {
    display_error(kCustReadError);
    return;
  }
  FileImage customers = old_customers;
  if (whole_records<CUST_STRUCT>(customers) < last_cust) {
    display_error(kCustReadError);
    return;
  }
  for (uint32_t c = 1; c <= last_cust; ++c) {
    auto cust = record_at<CUST_STRUCT>(customers, c);
    cust.number = static_cast<uint16_t>(c);
    cust.current_tapes = 0;
    cust.index_into_rented = 0;
    put_record(customers, c, cust);
  }

  FileImage tapes;
  if (!read_whole_file(video_fp, tapes)) {
    display_error(kTapeReadError);
    return;
  }
  const uint32_t tape_records = whole_records<VIDEO_STRUCT>(tapes);
  std::vector<ChainEnd> chains(static_cast<size_t>(last_cust) + 1);
  bool tapes_changed = false;
  ProgressLine videotape{6, "VIDEOTAPE= %u"};
  for (uint32_t t = 1; t <= last_tape; ++t) {
    if (t > tape_records) {
      show_progress(videotape);
      display_error(kTapeReadError);
      return;
    }
    auto tape = record_at<VIDEO_STRUCT>(tapes, t);
    if (!counted_out(tape.status)) continue;
    tape.number = static_cast<uint16_t>(t);
    note_progress(videotape, t);
    const uint16_t cust_num = tape.cust_number;
    if (cust_num >= 1 && cust_num <= last_cust) {
      // The tape record itself stays as it is.
      file_tape(rental, chains[cust_num], cust_num, static_cast<uint16_t>(t));
    } else {
      tape.status = kInStore;
      show_progress(videotape);
      beep();
      put_record(tapes, t, tape);
      tapes_changed = true;
    }
  }

  show_progress(videotape);

  ProgressLine customer{6, "Customer=%u"};
  for (uint32_t c = 1; c <= last_cust; ++c) {
    auto cust = record_at<CUST_STRUCT>(customers, c);
    note_progress(customer, cust.number);
    const ChainEnd& chain = chains[c];
    if (chain.head == 0) continue;
    cust.index_into_rented = chain.head;
    cust.current_tapes = chain.tapes;
    put_record(customers, c, cust);
  }
  show_progress(customer);

  close_all_files();
  replace_rebuilt_files(tapes, tapes_changed, old_rental, rental.image, old_customers, customers);
}

// The compacted rental file and the customers that name its records.
struct Compaction {
  FileImage rental;
  uint32_t next_record = 1;  // the next record of the compacted file
  std::vector<uint32_t> copied_in;  // per old record: the chain that last copied it
  uint32_t chain = 0;
  unsigned loops_cut = 0;
  uint16_t first_cut_customer = 0;
  ProgressLine holder{2, "%u has %d "};  // the customer whose chain is copied
  ProgressLine record{3, "Record #. %d"};  // the record it is copied to
};

void show_compaction_progress(Compaction& compaction) {
  show_progress(compaction.holder);
  show_progress(compaction.record);
}

// Shows `message` with the progress lines as they stand.
void stop_compaction(Compaction& compaction, const char* message) {
  show_compaction_progress(compaction);
  display_error(message);
}

enum class CopyEnd { copied, failed };

// Copies the chain from `head` into consecutive records of the compacted file, each
// link naming the record after it. A link back to a record this chain has already
// copied is cut: the chain ends there. After a failure the message has been shown.
CopyEnd copy_chain(Compaction& compaction, const FileImage& old_rental, uint16_t cust_num, uint16_t head) {
  ++compaction.chain;
  const uint32_t old_records = whole_records<RENTED_STRUCT>(old_rental);
  uint16_t from = head;
  do {
    note_progress(compaction.record, compaction.next_record);
    if (compaction.next_record > kMostLinks) {
      stop_compaction(compaction, kChainsTooLong);
      return CopyEnd::failed;
    }
    if (from == 0) {
      // Record 0 lies before the start of the file, as the record layer finds it.
      show_compaction_progress(compaction);
      fetal_err();
      display_error(kRentReadError);
      return CopyEnd::failed;
    }
    if (from > old_records) {
      stop_compaction(compaction, kRentReadError);
      return CopyEnd::failed;
    }
    compaction.copied_in[from] = compaction.chain;
    auto link = record_at<RENTED_STRUCT>(old_rental, from);
    uint16_t next = link.index_to_next;
    if (next != 0 && compaction.copied_in[next] == compaction.chain) {
      if (compaction.loops_cut++ == 0) compaction.first_cut_customer = cust_num;
      next = 0;
    }
    link.index_to_next = next == 0 ? 0 : static_cast<uint16_t>(compaction.next_record + 1);
    put_record(compaction.rental, compaction.next_record++, link);
    from = next;
  } while (from != 0);
  return CopyEnd::copied;
}

// The compacted file goes over "rental" first and the customers' new links after it;
// when the customers cannot follow, the old rental file is put back.
void replace_compacted_files(const FileImage& old_rental, const Compaction& compaction,
                             const FileImage& old_customers, const FileImage& customers) {
  const bool customers_changed = customers != old_customers;
  const bool written = compaction.rental.empty() ||
                       file_write(compaction.rental.data(), compaction.rental.size(), tempv_fp) ==
                           compaction.rental.size();
  if (!close_scratch_file(tempv_fp) || !written) {
    display_error(kTempvWriteError);
    return;
  }
  if (customers_changed && !write_scratch_file(temps_fp, "TEMPS", customers)) {
    display_error(kCompactCustWriteError);
    return;
  }
  close_all_files();
  gotoxy(1, 1);
  if (!copy_scratch_file("TEMPV", "rental")) {
    display_error(kRentWriteError);
    return;
  }
  if (customers_changed && !copy_file_over("TEMPS", "cust")) {
    restore_rental(old_rental);
    display_error(kCompactCustWriteError);
    return;
  }
  if (compaction.loops_cut > 0) {
    char report[80];
    std::snprintf(report, sizeof report, kLoopsCut, compaction.loops_cut,
                  static_cast<unsigned>(compaction.first_cut_customer));
    display_error(report);
  }
}

}  // namespace

void fix_all() {
  put_window1(0, 15, 1, 1, 70, 10, " FIX ALL ", frame_prompt().c_str());
  uint16_t last_tape = 0;
  uint16_t last_cust = 0;
  if (!last_counted(next_video_num, kTapesOpenError, last_tape)) return;
  if (!last_counted(next_cust_num, kCustOpenError, last_cust)) return;
  if (!ask_last_number(1, " Enter Last videotape number or <ENTER> for %u : ", last_tape)) return;
  if (!ask_last_number(2, " Enter Last Customer number or <ENTER> for %u : ", last_cust)) return;
  gotoxy(1, 4);
  cputs(" Depress <ENTER> to continue or <ESC> to exit ");
  if (cancelled(get_user_entry())) return;

  if (!open_or_report(video_fp, "tapes", "r+b", kTapesOpenError)) return;
  if (!open_or_report(cust_fp, "cust", "r+b", kCustOpenError)) return;
  rent_fp = file_open("rental", "r+b");
  if (rent_fp == nullptr) {
    start_new_rental_file(errno == ENOENT);
    return;
  }
  rebuild(last_tape, last_cust);
  close_all_files();
}

void edit_rental() {
  put_window1(0, 15, 1, 1, 70, 6, " FIX RENTAL ", frame_prompt().c_str());
  uint16_t last = 0;
  if (!last_counted(next_cust_num, kCompactCustOpenError, last)) return;
  if (!open_or_report(cust_fp, "cust", "r+b", kCompactCustOpenError)) return;
  rent_fp = file_open("rental", "r+b");
  if (rent_fp == nullptr) {
    // A missing file holds no chains to compact; one that is there and cannot be
    // opened is a failure, and the user must not take the compaction for done.
    const bool missing = errno == ENOENT;
    close_all_files();
    if (!missing) display_error(kRentReadError);
    return;
  }
  tempv_fp = file_open("TEMPV", "wb");
  if (tempv_fp == nullptr) {
    display_error(kTempOpenError);
    return;
  }

  FileImage old_customers;
  if (!read_whole_file(cust_fp, old_customers)) {
    display_error(kCustReadError);
    return;
  }
  FileImage old_rental;
  if (!read_whole_file(rent_fp, old_rental)) {
    display_error(kRentReadError);
    return;
  }
  FileImage customers = old_customers;
  Compaction compaction;
  compaction.copied_in.assign(kMostLinks + 1, 0);
  const uint32_t cust_records = whole_records<CUST_STRUCT>(customers);
  for (uint32_t c = 1; c <= last; ++c) {
    if (c > cust_records) {
      stop_compaction(compaction, kCustReadError);
      return;
    }
    auto cust = record_at<CUST_STRUCT>(customers, c);
    // A count of none, or more than any chain holds, names no chain to copy.
    if (!has_rental_chain(cust)) continue;
    note_progress(compaction.holder, cust.number, cust.current_tapes);
    const uint16_t head = cust.index_into_rented;
    cust.index_into_rented = static_cast<uint16_t>(compaction.next_record);
    put_record(customers, c, cust);
    if (copy_chain(compaction, old_rental, static_cast<uint16_t>(c), head) != CopyEnd::copied) return;
  }
  show_compaction_progress(compaction);
  replace_compacted_files(old_rental, compaction, old_customers, customers);
  close_all_files();
}
