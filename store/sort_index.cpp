#include "store/sort_index.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "common/data_files.h"
#include "common/file_ops.h"
#include "common/record_io.h"
#include "common/record_scan.h"
#include "common/ui/message.h"
#include "platform/console.h"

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
constexpr size_t kLetters = 26;

// Per letter A to Z, the index position of the first entry with that initial; 0 when
// none (the head, position 1, begins no letter).
using FirstPositions = std::array<uint16_t, kLetters>;

const char* read_error(int file) {
  return file == kCustomers ? " Cust file read error, <ESC> to continue "
                            : " Video file read error, <ESC> to continue ";
}

const char* index_write_error(int file) {
  return file == kCustomers ? " Cust index file write error, <ESC> to continue "
                            : " Video index file write error, <ESC> to continue ";
}

constexpr const char* kAlphaClearError = " Alpha index file open error, <ESC> and sort the database";
constexpr const char* kAlphaReadError = " Alpha index file read error, <ESC> and sort the database";
constexpr const char* kAlphaWriteError = " Alpha index file write error, <ESC> to continue ";

// Shows a failure and gives make_index's failure result.
int fail_build(const char* message) {
  display_error(message);
  return 1;
}

// Records are read in blocks of this size at most.
constexpr size_t kReadBlockBytes = 64 * 1024;

// Reads records 1 to next_num - 1 in rising order, a block at a time, into their
// names and their sort entries (record r into entry r, entry 0 left as the head's
// spare). False when a record could not be read.
template <DataRecord R, size_t kNameOffset, size_t kNameSize>
bool read_keys_and_names(std::FILE* fp, uint16_t next_num, RecordNames& names) {
  constexpr uint32_t kBlockRecords = kReadBlockBytes / sizeof(R);
  std::vector<unsigned char> block;
  for (uint32_t r = 1; r < next_num;) {
    if (!read_records_at(fp, sizeof(R), r, std::min<uint32_t>(kBlockRecords, next_num - r), block)) return false;
    for (const unsigned char* record = block.data(); record < block.data() + block.size(); record += sizeof(R), ++r) {
      IndexName& name = names.names[r - 1];
      copy_index_name(name, reinterpret_cast<const char*>(record) + kNameOffset, kNameSize);
      uint16_t number;
      std::memcpy(&number, record + offsetof(R, number), sizeof number);
      set_sort_entry(cbuff[r], name, number);
    }
  }
  return true;
}

// The name of a record whose number the build did not read, from the file.
bool read_record_name(int file, uint32_t record_num, IndexName& name) {
  if (file == kCustomers) {
    CUST_STRUCT customer;
    if (read_record(cust_fp, record_num, customer) != 0) return false;
    copy_index_name(name, customer.last_name, sizeof customer.last_name);
  } else {
    VIDEO_STRUCT tape;
    if (read_record(video_fp, record_num, tape) != 0) return false;
    copy_index_name(name, tape.name, sizeof tape.name);
  }
  return true;
}

// The text an entry is shown with on row 2.
void show_entry(int file, const VIDEO_INDEX& entry) {
  char name[sizeof entry.name];
  std::memcpy(name, entry.name, sizeof name);
  unsigned number = entry.number;
  gotoxy(1, 2);
  clreol();
  if (file == kCustomers)
    cprintf("Name=%s Number=%u", name, number);
  else
    cprintf("%s=%u", name, number);
}

// The longest text an entry is shown with: a name of 31 characters and a number of
// five digits, as a customer's.
constexpr size_t kLongestShownEntry = sizeof("Name= Number=") - 1 + sizeof(VIDEO_INDEX::name) - 1 + 5;

// Whether a name, zeros after its terminator, holds a character that moves the cursor.
bool moves_cursor(const char (&name)[sizeof(VIDEO_INDEX::name)]) {
  constexpr uint64_t kEveryByte = 0x0101010101010101u;
  uint64_t found = 0;
  for (size_t i = 0; i < sizeof name; i += sizeof(uint64_t)) {
    uint64_t word;
    std::memcpy(&word, name + i, sizeof word);
    found |= zero_bytes(word ^ ('\r' * kEveryByte)) | zero_bytes(word ^ ('\n' * kEveryByte)) |
             zero_bytes(word ^ ('\b' * kEveryByte));
  }
  return found != 0;
}

// Whether showing the entry writes nothing but row 2 from its first column, short of
// its last (so that the cursor does not wrap): no control character that moves the
// cursor, and a text narrower than the row. The next entry's showing, which clears the
// row, then leaves no trace of it.
bool shows_within_row(int file, const IndexName& name, unsigned number) {
  if (console.bottom - console.top < 1) return false;  // no row 2: the cursor stays where it was
  if (moves_cursor(name)) return false;
  const int width = console.right - console.left + 1;
  if (static_cast<int>(kLongestShownEntry + 1) < width) return true;
  size_t length = std::strlen(name);
  length += file == kCustomers ? std::strlen("Name= Number=") : std::strlen("=");
  for (unsigned digits = number; digits >= 10; digits /= 10) ++length;
  return static_cast<int>(length + 1) < width;
}

// Whether the build read the record of this number: a damaged record's number may
// name one past those read, or none.
bool held(const RecordNames& names, uint16_t number) { return number >= 1 && number <= names.count; }

// Builds index entries 1 to next_num from the sorted cbuff, showing each on row 2,
// and notes where each letter's entries begin. An entry's name is that of the record
// its number names: a number the build did not read (a damaged record's) is looked up
// in the file, and one that is not there is a read error.
bool build_entries(int file, uint16_t next_num, const RecordNames& names, VIDEO_INDEX* entries, FirstPositions& first) {
  int current_letter = kBeforeFirstLetter;
  for (uint16_t position = 1; position <= next_num; ++position) {
    const uint16_t number = cbuff[position - 1].number;
    IndexName unread{};
    const IndexName* name = &unread;
    if (position >= 2 && held(names, number)) {
      name = &names.names[number - 1];
    } else if (position >= 2 && !read_record_name(file, number, unread)) {
      display_error(read_error(file));
      return false;
    }
    VIDEO_INDEX& entry = entries[position - 1];
    set_index_entry(entry, cbuff, next_num, position, *name);
    // The screen is drawn only while the program waits, and nothing waits between two
    // entries unless the next one's record must be read (a read can fail and say so):
    // an entry that stays within its row and is followed at once by the next is
    // never seen, and is not shown.
    const bool followed_at_once = position < next_num && held(names, cbuff[position].number);
    // Tested on the name it was copied from, not read back from the entry just written.
    const IndexName& shown = position == 1 ? entry.name : *name;
    if (!followed_at_once || !shows_within_row(file, shown, number)) show_entry(file, entry);
    if (uint32_t letter = letter_opened_by(shown[0], &current_letter); letter != 0) first[letter - 1] = position;
  }
  return true;
}

// Writes `size` bytes from the start of the file in one transfer: a whole index or
// letter table, without a positioning between records that would flush the stream
// each time. A failed positioning is damage to the data files, as for one record.
bool write_from_start(std::FILE* fp, const void* bytes, size_t size) {
  if (fp == nullptr) return false;
  if (file_seek(fp, 0, SEEK_SET) != 0) {
    fetal_err();
    return false;
  }
  return file_write(bytes, size, fp) == size;
}

// Writes the letter table and makes it reach the file before the index is written, so
// that a table that cannot be written leaves the index as the last build left it.
int save_letters(const void* table, size_t size, const char* write_error) {
  if (!write_from_start(alpha_fp, table, size)) return fail_build(write_error);
  if (file_flush(alpha_fp) != 0) return fail_build(kAlphaWriteError);
  return 0;
}

// The customer build writes the whole table: each record's letter, the customer
// positions, and the tape and star positions cleared, as a table made anew has them.
int save_customer_letters(const FirstPositions& first) {
  ALPHA_STRUCT table[kLetters];
  for (size_t k = 0; k < kLetters; ++k) table[k] = ALPHA_STRUCT{static_cast<char>('A' + k), first[k], 0, 0};
  return save_letters(table, sizeof table, kAlphaClearError);
}

// The tape build sets the tape position of each letter that begins a title and keeps
// the rest of the table as it is: the customer column, and the old tape position of a
// letter no title begins now. A table without a record it needs is a read error.
int save_tape_letters(const FirstPositions& first) {
  size_t needed = 0;
  for (size_t k = 0; k < kLetters; ++k)
    if (first[k] != 0) needed = k + 1;
  if (needed == 0) return 0;

  std::vector<unsigned char> table;
  read_records_at(alpha_fp, sizeof(ALPHA_STRUCT), 1, kLetters, table);
  if (table.size() < needed * sizeof(ALPHA_STRUCT)) return fail_build(kAlphaReadError);
  for (size_t k = 0; k < needed; ++k) {
    if (first[k] == 0) continue;
    ALPHA_STRUCT letter;
    std::memcpy(&letter, table.data() + k * sizeof letter, sizeof letter);
    letter.tapes = first[k];
    std::memcpy(table.data() + k * sizeof letter, &letter, sizeof letter);
  }
  return save_letters(table.data(), table.size(), kAlphaWriteError);
}

}  // namespace

bool reserve_names(RecordNames& names, uint16_t next_num) {
  names.count = next_num == 0 ? 0 : next_num - 1u;
  names.names.reset(new (std::nothrow) IndexName[names.count]);
  return names.names != nullptr;
}

int sort_by_name(uint16_t next_num, int file, RecordNames& names) {
  clrscr();
  cputs(file == kCustomers ? "Sorting Customers, Please Wait.." : "Sorting Videotapes, Please wait ..");
  bool read = file == kCustomers
                  ? read_keys_and_names<CUST_STRUCT, offsetof(CUST_STRUCT, last_name), sizeof(CUST_STRUCT::last_name)>(
                        cust_fp, next_num, names)
                  : read_keys_and_names<VIDEO_STRUCT, offsetof(VIDEO_STRUCT, name), sizeof(VIDEO_STRUCT::name)>(
                        video_fp, next_num, names);
  if (!read) {
    display_error(read_error(file));
    return 1;
  }
  textcolor(kMagenta);
  sort_entries(cbuff, next_num);
  return 0;
}

uint16_t indexed_next_num(int file) {
  uint16_t next_num = file == kCustomers ? next_cust_num() : next_video_num();
  return next_num == 0 || next_num > kSortBufferEntries ? kSortBufferEntries : next_num;
}

// Everything is read and built in memory first, so that a failed read writes nothing;
// then the letter table and the index are each written in one transfer, the table
// first.
int make_index(int file) {
  const bool customers = file == kCustomers;
  uint16_t next_num = indexed_next_num(file);
  SortBuffer buffer(next_num);
  RecordNames names;
  std::unique_ptr<VIDEO_INDEX[]> entries(new (std::nothrow) VIDEO_INDEX[next_num]);
  if (!buffer || !reserve_names(names, next_num) || entries == nullptr)
    return fail_build(customers ? "Cannot allocate memory #1.." : "Cannot allocate memory for Videotapes");
  if (sort_by_name(next_num, file, names) == 1) return 1;

  FirstPositions first{};
  if (!build_entries(file, next_num, names, entries.get(), first)) return 1;
  if ((customers ? save_customer_letters(first) : save_tape_letters(first)) != 0) return 1;

  std::FILE* index_fp = customers ? custi_fp : videoi_fp;
  // A write that fails only when the buffer reaches the disk is a failed build too.
  if (!write_from_start(index_fp, entries.get(), next_num * sizeof(VIDEO_INDEX)) || file_flush(index_fp) != 0)
    return fail_build(index_write_error(file));
  gotoxy(1, 2);
  clreol();
  textcolor(kBlue);
  return 0;
}
