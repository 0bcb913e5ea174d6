#include "store/name_lookup.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "common/data_files.h"
#include "common/file_ops.h"
#include "common/record_io.h"
#include "common/video_types.h"
#include "common/ui/entry_screen.h"
#include "common/ui/message.h"
#include "common/ui/window_stack.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "store/sort_index.h"

VIDEO_STRUCT rvideo;
VIDEO2_STRUCT rstar;

namespace {

// The reference catalogue, open only during one get_video.
ScopedFile rvideo_fp;  // "tapes.ref"
ScopedFile rstar_fp;   // "star.ref"
ScopedFile ralpha_fp;  // "ralpha.ind"
ScopedFile rvind_fp;   // "rvideo.ind"

constexpr int kCustomers = 0;
constexpr int kBrowseEntries = 400;
constexpr int kPageRows = 20;
// Customers keep the whole 10-byte field of a browse entry, tapes 8 characters and
// a terminator.
constexpr size_t kTapeKept = 8;

constexpr const char* kInformationPrompt =
    "                                             <Pg Up> or <Pg Dn> or <ESC>   ";

// Both name indexes are browsed through CUST_INDEX entries.
static_assert(sizeof(CUST_INDEX) == sizeof(VIDEO_INDEX), "both name indexes share one layout");

bool is_letter(char c) { return c >= 'A' && c <= 'Z'; }

uint32_t letter_record(char c) { return static_cast<uint32_t>(c - 'A' + 1); }

// Whether the text held in a field of `size` bytes (terminated or not) begins with
// the whole of `match`.
bool begins_with(const char* field, size_t size, const char* match) {
  size_t n = std::strlen(match);
  return strnlen(field, size) >= n && std::memcmp(field, match, n) == 0;
}

// What one lookup by name reads, customers or tapes.
struct Library {
  std::FILE* index;
  const char* alloc_error;
  const char* alpha_error;
  const char* index_error;
};

Library library(int file) {
  if (file == kCustomers)
    return {custi_fp, "Cannot allocate memory 1..", " Alpha index file read error, <ESC> and sort the databse",
            " Cust index read error, <ESC> and sort the database"};
  return {videoi_fp, "Cannot allocate memory for Videotapes",
          " Alpha index file read error, <ESC> and sort the database",
          " Tapes index read error, <ESC> and sort the database"};
}

// The browse buffer and the list window of one find_matching: every way out releases
// the buffer, then closes the window.
struct BrowseSession {
  explicit BrowseSession(size_t entries) {
    textcolor(1);
    put_window(14, 15, 1, 2, 79, 24, " INFORMATION ", kInformationPrompt);
    buffer.emplace(entries);
  }
  ~BrowseSession() {
    buffer.reset();
    pop_window();
  }
  std::optional<SortBuffer> buffer;
  BrowseSession(const BrowseSession&) = delete;
  BrowseSession& operator=(const BrowseSession&) = delete;
};

void keep_entry(CUST_BUFF& kept, const CUST_INDEX& entry, int file) {
  if (file == kCustomers) {
    std::memcpy(kept.name, entry.name, sizeof kept.name);
  } else {
    std::memset(kept.name, 0, sizeof kept.name);
    std::memcpy(kept.name, entry.name, strnlen(entry.name, kTapeKept));
  }
  kept.number = entry.number;
}

void show_customer(const CUST_STRUCT& customer) {
  uint16_t number = customer.number;
  textcolor(5);
  if (!put_in_row(std::to_string(number))) return;
  gotoxy(6, wherey());
  textcolor(6);
  if (!put_in_row(field_text(customer.last_name) + ", " + field_text(customer.first_name))) return;
  gotoxy(40, wherey());
  textcolor(1);
  put_in_row(" (" + field_text(customer.phone_number) + ")");
}

void show_tape(const VIDEO_STRUCT& tape, const VIDEO2_STRUCT& stars) {
  uint16_t number = tape.number;
  textcolor(5);
  if (!put_in_row(std::to_string(number))) return;
  gotoxy(6, wherey());
  textcolor(6);
  // Rented, late and deleted tapes are all simply not on the shelf.
  if (!put_in_row(tape.status == kInStore ? "(IN ) " : "(OUT) ")) return;
  textcolor(1);
  if (!put_in_row(field_text(tape.name))) return;
  textcolor(0);
  put_in_row("(" + field_text(stars.star1) + "," + field_text(stars.star2) + "," + field_text(stars.star3) + ")");
}

// Draws one browse entry on `row`; false after a read-error message.
bool show_entry(const CUST_BUFF& kept, int row, int file) {
  gotoxy(1, row);
  clreol();
  uint16_t number = kept.number;
  if (file == kCustomers) {
    CUST_STRUCT customer;
    if (read_record(cust_fp, number, customer) != 0) {
      display_error(" Cust file read error, <ESC> to continue ");
      return false;
    }
    show_customer(customer);
    return true;
  }
  VIDEO_STRUCT tape;
  if (read_record(video_fp, number, tape) != 0) {
    display_error(" Video file read error, <ESC> to continue ");
    return false;
  }
  VIDEO2_STRUCT stars;
  uint16_t tape_number = tape.number;
  if (read_record(star_fp, tape_number, stars) != 0) {
    display_error(" Star file read error, <ESC> to continue ");
    return false;
  }
  show_tape(tape, stars);
  return true;
}

// Reads `pos` of the name index being browsed; false after its read-error message.
bool read_index_entry(const Library& lib, uint32_t pos, CUST_INDEX* entry) {
  if (read_record(lib.index, pos, *entry) == 0) return true;
  display_error(lib.index_error);
  return false;
}

// Finds the first catalogue title beginning with `match` and reads it into rvideo and
// rstar. Every failure, damage included, is simply "not found".
bool find_catalogue_title(const char* match) {
  uint32_t pos = 2;
  if (is_letter(match[0])) {
    ALPHA_STRUCT letter;
    if (read_record(ralpha_fp.get(), letter_record(match[0]), letter) != 0) return false;
    pos = letter.tapes;
    if (pos == 0) return false;
  }
  VIDEO_INDEX entry;
  for (;; ++pos) {
    if (read_record(rvind_fp.get(), pos, entry) != 0) return false;
    if (entry.name[0] == match[0]) break;
    if (entry.next == 0) return false;
  }
  while (!begins_with(entry.name, sizeof entry.name, match)) {
    if (entry.next == 0) return false;
    if (read_record(rvind_fp.get(), ++pos, entry) != 0) return false;
    if (entry.name[0] != match[0]) return false;
  }
  uint16_t number = entry.number;
  // Number 0 names no record; reading it would report damage to the store's own files.
  if (number == 0) return false;
  return read_record(rvideo_fp.get(), number, rvideo) == 0 && read_record(rstar_fp.get(), number, rstar) == 0;
}

void show_catalogue_title() {
  textcolor(15);
  gotoxy(1, 1);
  put_in_row(field_text(rvideo.name));
  textcolor(1);
  gotoxy(1, 2);
  put_in_row(field_text(rstar.star1));
  gotoxy(1, 3);
  put_in_row(field_text(rstar.star2));
  gotoxy(1, 4);
  put_in_row(field_text(rstar.star3));
  gotoxy(1, 5);
  int rating = rvideo.rating;
  const char* type = video_type_name(rating);
  put_in_row(std::string("Video Type : ") + (type != nullptr ? type : " Invalid Rating =" + std::to_string(rating) + ")"));
}

}  // namespace

int find_string(const char* match, int count) {
  for (int i = 0; i < count; ++i)
    if (begins_with(cbuff[i].name, sizeof cbuff[i].name, match)) return i;
  return kRecordFailure;
}

void display_column(int start1, int start2, int file) {
  clrscr();
  for (int i = start1; i < start2; ++i)
    if (!show_entry(cbuff[i], i - start1 + 1, file)) return;
}

int find_matching(const char* match, int file) {
  const Library lib = library(file);
  const uint16_t next_num = indexed_next_num(file);
  const int capacity = std::min<int>(next_num, kBrowseEntries);
  BrowseSession session(static_cast<size_t>(capacity));
  if (cbuff == nullptr) {
    display_error(lib.alloc_error);
    return 1;
  }

  uint32_t pos = 2;
  if (is_letter(match[0])) {
    ALPHA_STRUCT letter;
    if (read_record(alpha_fp, letter_record(match[0]), letter) != 0) {
      display_error(lib.alpha_error);
      return 1;
    }
    pos = file == kCustomers ? letter.cust : letter.tapes;
    if (pos == 0) return 1;
  }

  // The first entry with the typed initial. The entry whose `next` is 0 is the last
  // one indexed: whatever lies beyond it is left from an older, longer build.
  CUST_INDEX entry;
  for (;; ++pos) {
    if (pos > next_num) return 1;
    if (!read_index_entry(lib, pos, &entry)) return 1;
    if (entry.name[0] == match[0]) break;
    if (entry.next == 0) return 1;
  }

  int store = 0;
  for (;;) {
    keep_entry(cbuff[store++], entry, file);
    if (store == capacity || pos >= next_num || entry.next == 0) break;
    if (!read_index_entry(lib, ++pos, &entry)) return 1;
  }

  int start1 = find_string(match, store);
  if (start1 < 0) return 1;
  int start2 = std::min(start1 + kPageRows, store);
  display_column(start1, start2, file);

  for (;;) {
    int code = getch();
    if (code == 0) code = getch();
    if (code == key::kEsc) break;
    // The capital letters I and Q have the codes of PgUp and PgDn, and page too.
    if (code == key::kPgUp) {
      if (start1 > kPageRows) {
        start1 -= kPageRows;
        start2 = start1 + kPageRows;
      } else {
        start1 = 0;
        start2 = std::min(kPageRows, store);
      }
    } else if (code == key::kPgDn) {
      if (start2 + kPageRows < store) {
        start2 += kPageRows;
        start1 = start2 - kPageRows;
      } else {
        start2 = store;
        start1 = std::max(0, store - kPageRows);
      }
    } else {
      continue;
    }
    display_column(start1, start2, file);
  }
  return 0;
}

void close_open() {
  for (ScopedFile* file : {&rvideo_fp, &rstar_fp, &ralpha_fp, &rvind_fp}) file->close();
}

int get_video(const char* name) {
  // Declared first so that it runs last: the window closes, then the files.
  struct CatalogueFiles {
    ~CatalogueFiles() { close_open(); }
  } catalogue;
  const struct {
    const char* file_name;
    ScopedFile* file;
  } files[] = {{"tapes.ref", &rvideo_fp}, {"star.ref", &rstar_fp}, {"ralpha.ind", &ralpha_fp}, {"rvideo.ind", &rvind_fp}};
  for (const auto& f : files) {
    *f.file = ScopedFile(f.file_name, "r+b");
    if (!*f.file) return kRecordFailure;
  }

  put_window(15, 14, 4, 6, 55, 15, " INFORMATION ", kInformationPrompt);
  struct Window {
    ~Window() { pop_window(); }
  } window;
  if (!find_catalogue_title(name)) return kRecordFailure;

  show_catalogue_title();
  // Handed over as a new tape on the shelf.
  rvideo.status = kInStore;
  rvideo.times_rented = 0;
  rvideo.last_rented_to = 0;

  textcolor(15);
  gotoxy(1, 7);
  cputs("Do You Wish to store this? (Y/N) ");
  // An extended key declines, read whole so that its scan code reaches no later entry.
  return read_upper_key() == 'Y' ? 0 : kRecordFailure;
}
