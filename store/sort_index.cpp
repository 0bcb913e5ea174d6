#include "store/sort_index.h"

#include <cstdlib>
#include <cstring>

#include "common/data_files.h"
#include "common/file_ops.h"
#include "common/record_io.h"
#include "common/ui/message.h"
#include "platform/console.h"
#include "store/startup.h"

CUST_BUFF* cbuff = nullptr;

SortBuffer::SortBuffer(size_t entries) { cbuff = static_cast<CUST_BUFF*>(std::calloc(entries, sizeof(CUST_BUFF))); }

SortBuffer::~SortBuffer() {
  std::free(cbuff);
  cbuff = nullptr;
}

namespace {

constexpr int kCustomers = 0;
constexpr int kMagenta = 5;
constexpr int kBlue = 1;
constexpr uint16_t kSortBufferEntries = kMaxIndexedRecords + 1;

// A record's name (as stored, perhaps unterminated) and its own number.
struct NamedRecord {
  char name[32];
  size_t name_size;
  uint16_t number;
};

bool read_named_record(int file, uint32_t record_num, NamedRecord* out) {
  if (file == kCustomers) {
    CUST_STRUCT customer;
    if (read_record(cust_fp, record_num, customer) != 0) return false;
    std::memcpy(out->name, customer.last_name, sizeof customer.last_name);
    out->name_size = sizeof customer.last_name;
    out->number = customer.number;
  } else {
    VIDEO_STRUCT tape;
    if (read_record(video_fp, record_num, tape) != 0) return false;
    std::memcpy(out->name, tape.name, sizeof tape.name);
    out->name_size = sizeof tape.name;
    out->number = tape.number;
  }
  return true;
}

const char* read_error(int file) {
  return file == kCustomers ? " Cust file read error, <ESC> to continue "
                            : " Video file read error, <ESC> to continue ";
}

const char* index_write_error(int file) {
  return file == kCustomers ? " Cust index file write error, <ESC> to continue "
                            : " Video index file write error, <ESC> to continue ";
}

constexpr const char* kAlphaReadError = " Alpha index file read error, <ESC> and sort the database";
constexpr const char* kAlphaWriteError = " Alpha index file write error, <ESC> to continue ";

// Shows a failure and gives make_index's failure result.
int fail_build(const char* message) {
  display_error(message);
  return 1;
}

// Notes entry `position` in the letter table when it is the first of its letter.
int note_letter(int file, const VIDEO_INDEX& entry, uint16_t position, int* current_letter) {
  uint32_t letter = letter_opened_by(entry, current_letter);
  if (letter == 0) return 0;
  ALPHA_STRUCT alpha;
  if (read_record(alpha_fp, letter, alpha) != 0) return fail_build(kAlphaReadError);
  if (file == kCustomers)
    alpha.cust = position;
  else
    alpha.tapes = position;
  if (write_record(alpha_fp, letter, alpha) != 0) return fail_build(kAlphaWriteError);
  return 0;
}

}  // namespace

int sort_by_name(uint16_t next_num, int file) {
  clrscr();
  cputs(file == kCustomers ? "Sorting Customers, Please Wait.." : "Sorting Videotapes, Please wait ..");
  // Entry 0 is left as the head's spare; record r goes to entry r.
  for (uint32_t r = 1; r < next_num; ++r) {
    NamedRecord record;
    if (!read_named_record(file, r, &record)) {
      display_error(read_error(file));
      return 1;
    }
    cbuff[r] = sort_entry(record.name, record.name_size, record.number);
  }
  textcolor(kMagenta);
  sort_entries(cbuff, next_num);
  return 0;
}

uint16_t indexed_next_num(int file) {
  uint16_t next_num = file == kCustomers ? next_cust_num() : next_video_num();
  return next_num == 0 || next_num > kSortBufferEntries ? kSortBufferEntries : next_num;
}

int make_index(int file) {
  const bool customers = file == kCustomers;
  // Only the customer build clears the letter table, so a tape-only rebuild keeps
  // the customer column.
  if (customers && make_alpha() == 1) return 1;

  uint16_t next_num = indexed_next_num(file);
  SortBuffer buffer(next_num);
  if (!buffer) {
    display_error(customers ? "Cannot allocate memory #1.." : "Cannot allocate memory for Videotapes");
    return 1;
  }
  if (sort_by_name(next_num, file) == 1) return 1;

  std::FILE* index_fp = customers ? custi_fp : videoi_fp;
  int current_letter = kBeforeFirstLetter;
  for (uint16_t position = 1; position <= next_num; ++position) {
    NamedRecord record{};
    if (position >= 2 && !read_named_record(file, cbuff[position - 1].number, &record))
      return fail_build(read_error(file));
    VIDEO_INDEX entry = index_entry(cbuff, next_num, position, record.name, record.name_size);

    char name[sizeof entry.name];
    std::memcpy(name, entry.name, sizeof name);
    unsigned number = entry.number;
    gotoxy(1, 2);
    clreol();
    if (customers)
      cprintf("Name=%s Number=%u", name, number);
    else
      cprintf("%s=%u", name, number);

    if (write_record(index_fp, position, entry) != 0) return fail_build(index_write_error(file));
    if (note_letter(file, entry, position, &current_letter) != 0) return 1;
  }

  // A write that fails only when the buffer reaches the disk is a failed build too.
  if (file_flush(index_fp) != 0) return fail_build(index_write_error(file));
  gotoxy(1, 2);
  clreol();
  textcolor(kBlue);
  if (file_flush(alpha_fp) != 0) {
    display_error(kAlphaWriteError);
    return 1;
  }
  return 0;
}
