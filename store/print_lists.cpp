#include "store/print_lists.h"

#include <charconv>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/data_files.h"
#include "common/file_ops.h"
#include "common/record_fields.h"
#include "common/record_io.h"
#include "common/record_scan.h"
#include "common/ui/entry_screen.h"
#include "common/ui/message.h"
#include "common/ui/window_stack.h"
#include "common/video_types.h"
#include "platform/commands.h"
#include "platform/console.h"
#include "store/sort_index.h"

const PrinterCheck kTapeListPrinterCheck = {"Check Printer and Hit <ESC> to Continue",
                                            "Cannot Write to Printer,<ESC> to exit"};
const PrinterCheck kPrinterCheck = {" Check Printer and Hit <ESC> to Continue",
                                    " Cannot Write to Printer Hit <ESC> to exit"};

std::FILE* prn_fp = nullptr;

namespace {

constexpr int kMagenta = 5, kLightGrey = 7, kYellow = 14;

// Entries a printed page holds, each an empty line and its own.
constexpr int kEntriesPerPage = 26;
constexpr const char* kLineEnd = "\r\n";
constexpr const char* kPageBreak = "\n\f\r\n";

constexpr const char* kTapeListPrinterError = " Cannot write to printer, <ESC> to go back";
constexpr const char* kTapesIndexReadError = " Tapes index read error, <ESC> to continue ";
constexpr const char* kVideoReadError = " Video file read error, <ESC> to continue ";
constexpr const char* kStarReadError = " star file read error, <ESC> to continue ";

constexpr const char* kCustomerListPrinterError = " Print ERROR, <ESC> to go back";
constexpr const char* kCustIndexReadError = " Cust index read error, <ESC> to continue ";
constexpr const char* kCustReadError = " cust file read error, <ESC> to continue ";


// The tape list's first entry is looked for among the first index records, the head
// and any entries without a tape before it.
constexpr uint32_t kFirstEntrySearch = 19;

// What the list of one video type shows on the screen and prints as its heading.
struct TypeList {
  const char* screen_line;
  const char* heading;
};
// By `rating`, 0 to 9.
const TypeList kTypeLists[kVideoTypeCount] = {
    {"Printing Songs", "       *********** VIDEOTAPE LIST (SONGS) ************"},
    {"Printing Indian", "       ******** VIDEOTAPE LIST (INDIAN) ********"},
    {"Printing Pakistani", "       ****** VIDEOTAPE LIST (PAKISTANI) *******"},
    {"Printing Drama", "       *********** VIDEOTAPE LIST (DRAMA) ************"},
    {"Printing Bungoli", "       ******** VIDEOTAPE LIST (BENGALI) *******"},
    {"Printing Gujrati", "       ******** VIDEOTAPE LIST (GUJRATI) *******"},
    {"Printing Tamil", "       ******** VIDEOTAPE LIST (TAMIL) *********"},
    {"Printing Others", "       ******** VIDEOTAPE LIST (MISCELENEOUS) ********"},
    {"Printing Mal", "       ******** VIDEOTAPE LIST (MAL) ***********"},
    {"Printing Kan", "       ******** VIDEOTAPE LIST (KAN) ***********"},
};

// How a list ended. A read error has been shown where it happened; a failed write to
// the printer is shown once the job is closed, with a failed send.
enum class ListEnd { finished, read_failed, write_failed };

// A list is made up in memory and handed to the printer a block at a time: a write to
// the stream per entry would cost more than the entry itself.
constexpr size_t kHandOverBytes = 64 * 1024;

struct ListOutput {
  std::FILE* prn;
  std::string bytes;
  bool handed_over = true;  // false once the printer did not take a block

  bool hand_over() {
    handed_over = prn_write(prn, bytes) && handed_over;
    bytes.clear();
    return handed_over;
  }
  bool hand_over_full_block() { return bytes.size() < kHandOverBytes || hand_over(); }
};

// Copies a fixed text field up to its terminator, never past the field, and answers
// where the copy ends: one pass over the few bytes, where a length and then a copy
// would be two calls per field, and the customer list makes five fields a line.
template <size_t N>
char* put_field(char* at, const char (&field)[N]) {
  for (size_t i = 0; i < N && field[i] != '\0'; ++i) *at++ = field[i];
  return at;
}
char* put_text(char* at, std::string_view text) {
  std::memcpy(at, text.data(), text.size());
  return at + text.size();
}
// An entry's line at its longest: every field full, even without its terminator, and
// the punctuation, a five-digit number and the line ends, 24 bytes at most.
constexpr size_t kLongestTapeLine =
    sizeof(VIDEO_INDEX::name) + sizeof(VIDEO2_STRUCT::star1) + sizeof(VIDEO2_STRUCT::star2) +
    sizeof(VIDEO2_STRUCT::star3) + 24;
constexpr size_t kLongestCustomerLine =
    sizeof(CUST_STRUCT::last_name) + sizeof(CUST_STRUCT::first_name) + sizeof(CUST_STRUCT::street) +
    sizeof(CUST_STRUCT::town_and_state) + sizeof(CUST_STRUCT::phone_number) + 24;

// The name of the entry just printed, on its row of the window. Nothing is drawn
// between waits, so of all the names a list puts there only the last can ever be
// seen: it is shown before each wait (a message) and when the list ends.
struct ShownName {
  int row;
  std::string text;
  bool any = false;

  void show() const {
    if (!any) return;
    gotoxy(1, row);
    clreol();
    cputs(text.c_str());
  }
};

// Ends a list at a failed read: what was printed before stays printed.
ListEnd stop_list(ListOutput& out, const ShownName& shown, const char* message) {
  shown.show();
  const bool handed_over = out.hand_over();
  display_error(message);
  return handed_over ? ListEnd::read_failed : ListEnd::write_failed;
}

ListEnd printer_failed(const ShownName& shown) {
  shown.show();
  return ListEnd::write_failed;
}

ListEnd end_list(ListOutput& out, const ShownName& shown) {
  shown.show();
  return out.hand_over() ? ListEnd::finished : ListEnd::write_failed;
}

// Counts an entry of a page and starts a new page after the last of them.
void count_entry(ListOutput& out, int& on_page) {
  if (++on_page < kEntriesPerPage) return;
  on_page = 0;
  out.bytes += kPageBreak;
}

// Where the copy of a letter finds its file: the folder its name gives, else the
// working directory, never along PATH.
std::optional<std::string> copy_source(const char* fname) {
  const std::filesystem::path given(fname);
  const std::string folder = given.has_parent_path() ? given.parent_path().string() : ".";
  std::optional<std::string> spelled = find_name_ignoring_case(folder, given.filename().string());
  if (!spelled) return std::nullopt;
  return folder + "/" + *spelled;
}

// The customers of the list lie anywhere in "cust": the file is read whole at the
// first of them, one sequential read however the names order the numbers.
struct HeldCustomers {
  uint32_t count = 0;  // records of "cust" asked for
  bool read = false;
  std::vector<unsigned char> bytes;  // the whole records read
};

// The customers of a run of entries are copied out together, in a loop of nothing
// else: the processor then waits for many of them at once, where formatting each
// line between them would have it wait for one after the other.
constexpr uint32_t kBatchEntries = 32;

bool held_customer(HeldCustomers& held, uint16_t number, CUST_STRUCT& cust) {
  if (!held.read) {
    held.read = true;
    if (held.count > 0) read_records_at(cust_fp, sizeof cust, 1, held.count, held.bytes);
  }
  if (number == 0 || static_cast<size_t>(number) * sizeof cust > held.bytes.size()) return false;
  std::memcpy(&cust, held.bytes.data() + static_cast<size_t>(number - 1u) * sizeof cust, sizeof cust);
  return true;
}

ListEnd print_tapes(int rating, uint16_t next_num) {
  ListOutput out{prn_fp, {}};
  ShownName shown{3, {}};
  out.bytes += "\r\n\f";
  out.bytes.append(kTypeLists[rating].heading).append(kLineEnd);
  out.bytes.append("       ").append(47, '-').append(kLineEnd);
  // No index entry can name a tape of an empty library.
  if (next_num <= 1) return end_list(out, shown);

  const uint32_t last_tape = next_num - 1u;
  RecordScan index = start_scan<VIDEO_INDEX>(videoi_fp, kFirstEntrySearch + last_tape);
  VIDEO_INDEX entry;
  // An index record that cannot be read is reported, never passed over as one that
  // names no tape.
  uint32_t first = kFirstEntrySearch + 1;
  for (uint32_t r = 1; r <= kFirstEntrySearch; ++r) {
    if (!scan_record(index, r, entry)) return stop_list(out, shown, kTapesIndexReadError);
    const uint16_t number = entry.number;
    if (number >= 1 && number <= last_tape) {
      first = r;
      break;
    }
  }

  int on_page = 0;
  for (uint32_t r = first; r < first + last_tape; ++r) {
    if (!scan_record(index, r, entry)) return stop_list(out, shown, kTapesIndexReadError);
    const uint16_t number = entry.number;
    VIDEO_STRUCT tape;
    if (read_record(video_fp, number, tape) != 0) return stop_list(out, shown, kVideoReadError);
    if (tape.rating == rating && tape.status != kDeleted) {
      VIDEO2_STRUCT stars;
      if (read_record(star_fp, number, stars) != 0) return stop_list(out, shown, kStarReadError);
      char line[kLongestTapeLine];
      char* end = put_text(line, kLineEnd);
      end = put_field(end, entry.name);
      *end++ = '(';
      end = put_field(end, stars.star1);
      *end++ = ',';
      end = put_field(end, stars.star2);
      *end++ = ',';
      end = put_field(end, stars.star3);
      end = put_text(end, ")=");
      end = std::to_chars(end, end + 5, number).ptr;
      end = put_text(end, kLineEnd);
      out.bytes.append(line, end);
      shown.text = field_text(entry.name);
      shown.any = true;
      count_entry(out, on_page);
      if (!out.hand_over_full_block()) return printer_failed(shown);
    }
    if (entry.next == 0) break;
  }
  return end_list(out, shown);
}

ListEnd print_customers(std::FILE* prn, uint16_t next_num) {
  ListOutput out{prn, {}};
  ShownName shown{2, {}};
  const std::string indent(21, ' ');
  out.bytes.append(indent).append("******** CUSTOMER LIST (ZAM) ********").append(kLineEnd);
  out.bytes.append(indent).append(38, '-').append(kLineEnd);

  RecordScan index = start_scan<CUST_INDEX>(custi_fp, next_num);
  HeldCustomers customers;
  customers.count = next_num - 1u;
  int on_page = 0;
  // Every entry from record 2 to record next_num: one per customer, the last included.
  for (uint32_t r = 2; r <= next_num;) {
    CUST_INDEX entries[kBatchEntries];
    uint32_t count = 0;
    bool index_failed = false;
    while (count < kBatchEntries && r + count <= next_num && !index_failed) {
      index_failed = !scan_record(index, r + count, entries[count]);
      if (!index_failed) ++count;
    }
    CUST_STRUCT batch[kBatchEntries];
    bool held[kBatchEntries];
    for (uint32_t k = 0; k < count; ++k) held[k] = held_customer(customers, entries[k].number, batch[k]);

    for (uint32_t k = 0; k < count; ++k) {
      out.bytes += kLineEnd;
      if (!held[k]) return stop_list(out, shown, kCustReadError);
      const CUST_STRUCT& cust = batch[k];
      const uint16_t number = entries[k].number;
      char line[kLongestCustomerLine];
      char* end = put_field(line, cust.last_name);
      *end++ = ' ';
      end = put_field(end, cust.first_name);
      shown.text.assign(line, end);
      shown.any = true;
      *end++ = '(';
      end = put_field(end, cust.street);
      *end++ = ',';
      end = put_field(end, cust.town_and_state);
      end = put_text(end, ". Tel.");
      end = put_field(end, cust.phone_number);
      end = put_text(end, ")=");
      end = std::to_chars(end, end + 5, number).ptr;
      end = put_text(end, kLineEnd);
      out.bytes.append(line, end);
      count_entry(out, on_page);
      if (!out.hand_over_full_block()) return printer_failed(shown);
    }
    if (index_failed) return stop_list(out, shown, kCustIndexReadError);
    r += count;
  }
  return end_list(out, shown);
}

}  // namespace

bool printer_ready(const PrinterCheck& check) {
  if (printer_status() == kPrinterReady) return true;
  display_error(check.first_message);
  if (printer_status() == kPrinterReady) return true;
  display_error(check.give_up_message);
  return false;
}

bool prn_write(std::FILE* prn, std::string_view text) {
  return prn != nullptr && file_write(text.data(), text.size(), prn) == text.size();
}

void printer(const char* fname) {
  gotoxy(4, 2);
  std::optional<std::string> path = copy_source(fname);
  if (!path) {
    cputs(file_not_found_line(fname).c_str());
    return;
  }
  bool copied;
  if (prn_fp != nullptr) {
    copied = print_file(prn_fp, path->c_str()) == 0;
  } else {
    std::FILE* prn = nullptr;
    PrinterJob job(prn);
    copied = job && print_file(prn, path->c_str()) == 0;
    copied = job.close() == 0 && copied;
  }
  cputs(copied_line(copied));
}

void print_by_rating(int rating) {
  put_window1(1, 15, 2, 10, 55, 18, " Print Menu ", prompt_line(23, "<ESC> to go back", 74).c_str());
  if (!is_video_type(rating)) return;
  gotoxy(1, 3);
  if (!printer_ready(kTapeListPrinterCheck)) return;

  textcolor(kMagenta);
  gotoxy(1, 1);
  cputs("Do You Want to Sort the Videotapes ?(Y/N) ");
  int answer;
  do {
    gotoxy(45, 1);
    answer = read_upper_key();
  } while (answer != 'Y' && answer != 'N');
  gotoxy(1, 1);
  clreol();
  const bool sort_failed = answer == 'Y' && make_index(1) == 1;

  gotoxy(1, 1);
  clreol();
  gotoxy(20, 1);
  cputs(kTypeLists[rating].screen_line);
  textcolor(kYellow);
  gotoxy(1, 3);
  const uint16_t next_num = reported_next_video_num();
  if (sort_failed || next_num == 0) return;

  PrinterJob job(prn_fp);
  if (!job) {
    display_error(kTapeListPrinterError);
    return;
  }
  const ListEnd end = print_tapes(rating, next_num);
  if (job.close() != 0 || end == ListEnd::write_failed) display_error(kTapeListPrinterError);
}

void cprint() {
  gotoxy(1, 1);
  if (!printer_ready(kPrinterCheck)) return;
  cputs("Reading, Please wait  ");
  textcolor(kYellow);
  const uint16_t next_num = reported_next_cust_num();
  if (next_num == 0) return;

  std::FILE* prn = nullptr;
  PrinterJob job(prn);
  if (!job) {
    display_error(kCustomerListPrinterError);
    return;
  }
  const ListEnd end = print_customers(prn, next_num);
  const bool sent = job.close() == 0;
  if (!sent || end == ListEnd::write_failed) display_error(kCustomerListPrinterError);
  if (end == ListEnd::read_failed) return;
  gotoxy(20, 4);
  clreol();
  gotoxy(10, 10);
  clreol();
  textcolor(kLightGrey);
}
