/*
 * Writes small customer, tape and index files for tests, and rebuilds the indexes in a
 * straightforward way for comparison. Records go through sorted_names into a name order, from
 * which index_entries makes the linked index and first_positions the letter table.
 * reference_make_index works on the shared file pointers, so the files must be written first and
 * then opened, for which open_library_files serves.
 */
#include "tests/support/index_fixtures.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "common/data_files.h"
#include "common/file_ops.h"
#include "common/name_index.h"
#include "common/record_io.h"
#include "common/ui/message.h"
#include "platform/console.h"
#include "store/sort_index.h"
#include "store/startup.h"

namespace {

// Writes the memory image of the records, so T must be a plain struct without pointers or owned
// storage. An empty vector leaves an empty file.
template <typename T>
void write_all(const std::string& file_name, const std::vector<T>& records) {
  std::ofstream out(file_name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(records.data()), static_cast<std::streamsize>(records.size() * sizeof(T)));
}

template <typename T>
std::vector<T> read_all(const std::string& file_name) {
  std::ifstream in(file_name, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The division drops an incomplete record at the end, and the copy below takes whole records
  // only. A missing file gives no records.
  std::vector<T> records(bytes.size() / sizeof(T));
  std::copy_n(bytes.begin(), records.size() * sizeof(T), reinterpret_cast<char*>(records.data()));
  return records;
}

// Names are compared on their first nine characters, so "WASHINGTON" and "WASHINGTO" count as
// equal. The stable sort then keeps them in the order they were given.
std::vector<IndexedName> sorted(std::vector<IndexedName> names) {
  std::stable_sort(names.begin(), names.end(), [](const IndexedName& a, const IndexedName& b) {
    return a.name.substr(0, 9) < b.name.substr(0, 9);
  });
  return names;
}

// Sets one column of "alpha.ind", keeping the other as it is (or empty).
void write_letter_column(const LetterPositions& positions, bool customers) {
  // The old table is read before the file is rewritten, so customers and tapes can be set in
  // either order without one erasing the other.
  LetterPositions cust{}, tapes{};
  std::vector<ALPHA_STRUCT> old = read_all<ALPHA_STRUCT>("alpha.ind");
  for (size_t k = 0; k < old.size() && k < 26; ++k) {
    cust[k] = old[k].cust;
    tapes[k] = old[k].tapes;
  }
  (customers ? cust : tapes) = positions;
  write_letter_table("alpha.ind", cust, tapes);
}

}  // namespace

// Fields not set here are zero. For the reference index, `number` must be the record's one-based
// place in the file, because the sorted entries are read back by that number.
CUST_STRUCT make_customer(uint16_t number, const std::string& last_name, const std::string& first_name,
                          const std::string& phone_number) {
  CUST_STRUCT c{};
  copy_field(c.last_name, last_name.c_str());
  copy_field(c.first_name, first_name.c_str());
  copy_field(c.phone_number, phone_number.c_str());
  c.number = number;
  c.status = kCustActive;
  return c;
}

// Category 'A', rating 1 and fee 2.5 are fixed; remaining fields are zero.
VIDEO_STRUCT make_tape(uint16_t number, const std::string& name, uint8_t status) {
  VIDEO_STRUCT t{};
  copy_field(t.name, name.c_str());
  t.category = 'A';
  t.status = status;
  t.number = number;
  t.rating = 1;
  t.fee = 2.5f;
  return t;
}

VIDEO2_STRUCT make_stars(uint16_t number, const std::string& star1, const std::string& star2,
                         const std::string& star3) {
  VIDEO2_STRUCT s{};
  s.number = number;
  copy_field(s.star1, star1.c_str());
  copy_field(s.star2, star2.c_str());
  copy_field(s.star3, star3.c_str());
  return s;
}

std::vector<IndexedName> sorted_names(const std::vector<CUST_STRUCT>& customers) {
  std::vector<IndexedName> names;
  // strnlen stops at the field's 16 bytes, since a name that fills the field has no terminating
  // zero.
  for (const CUST_STRUCT& c : customers) names.push_back({std::string(c.last_name, strnlen(c.last_name, 16)), c.number});
  return sorted(names);
}

std::vector<IndexedName> sorted_names(const std::vector<VIDEO_STRUCT>& tapes) {
  std::vector<IndexedName> names;
  for (const VIDEO_STRUCT& t : tapes) names.push_back({std::string(t.name, strnlen(t.name, 32)), t.number});
  return sorted(names);
}

// Entry 0 is a head with a blank name whose `next` is the first name's number. Sorted numbers 3,
// 1, 2 give head next 3, then 3 (prev 0, next 1), 1 (prev 3, next 2) and 2 (prev 1, next 0). Zero
// ends the chain in both directions.
std::vector<CUST_INDEX> index_entries(const std::vector<IndexedName>& names) {
  std::vector<CUST_INDEX> entries(names.size() + 1, CUST_INDEX{});
  copy_field(entries[0].name, " ");
  entries[0].next = names.empty() ? 0 : names[0].number;
  for (size_t i = 0; i < names.size(); ++i) {
    CUST_INDEX& e = entries[i + 1];
    copy_field(e.name, names[i].name.c_str());
    e.number = names[i].number;
    e.prev = i == 0 ? 0 : names[i - 1].number;
    e.next = i + 1 < names.size() ? names[i + 1].number : 0;
  }
  return entries;
}

// Positions are one-based and the head takes position 1, so name i stands at i + 2. ADAMS, ALLEN,
// BAKER give A = 2 and B = 4. Zero means no name with that letter, and the names must already be
// sorted for the first hit to be the right one.
LetterPositions first_positions(const std::vector<IndexedName>& names) {
  LetterPositions positions{};
  for (size_t i = 0; i < names.size(); ++i) {
    char initial = names[i].name.empty() ? '\0' : names[i].name[0];
    if (initial >= 'A' && initial <= 'Z' && positions[initial - 'A'] == 0)
      positions[initial - 'A'] = static_cast<uint16_t>(i + 2);
  }
  return positions;
}

void write_customers(const std::vector<CUST_STRUCT>& customers) { write_all("cust", customers); }

void write_tapes(const std::vector<VIDEO_STRUCT>& tapes, const std::vector<VIDEO2_STRUCT>& stars) {
  write_all("tapes", tapes);
  write_all("star", stars);
}

void write_name_index(const std::string& file_name, const std::vector<CUST_INDEX>& entries) {
  write_all(file_name, entries);
}

void write_letter_table(const std::string& file_name, const LetterPositions& cust, const LetterPositions& tapes) {
  // The table has 26 rows even when no letter is used.
  std::vector<ALPHA_STRUCT> letters(26, ALPHA_STRUCT{});
  for (size_t k = 0; k < 26; ++k) {
    letters[k].alpha = static_cast<char>('A' + k);
    letters[k].cust = cust[k];
    letters[k].tapes = tapes[k];
  }
  write_all(file_name, letters);
}

// The data file keeps the order given; sorting affects the index and the letter table alone.
void write_indexed_customers(const std::vector<CUST_STRUCT>& customers) {
  std::vector<IndexedName> names = sorted_names(customers);
  write_customers(customers);
  write_name_index("cust.index", index_entries(names));
  write_letter_column(first_positions(names), true);
}

void write_indexed_tapes(const std::vector<VIDEO_STRUCT>& tapes, const std::vector<VIDEO2_STRUCT>& stars) {
  std::vector<IndexedName> names = sorted_names(tapes);
  write_tapes(tapes, stars);
  write_name_index("video.index", index_entries(names));
  write_letter_column(first_positions(names), false);
}

// Opens with "r+b", which neither creates nor empties a file. A missing file is skipped and its
// pointer is left unchanged.
void open_library_files() {
  const struct {
    const char* name;
    std::FILE** fp;
  } files[] = {{"cust", &cust_fp},         {"tapes", &video_fp},        {"star", &star_fp},
               {"cust.index", &custi_fp}, {"video.index", &videoi_fp}, {"alpha.ind", &alpha_fp}};
  for (const auto& f : files)
    if (file_exists(f.name)) *f.fp = file_open(f.name, "r+b");
}

// Also lengthens a file when `length` exceeds its size, and throws if the file cannot be resized.
void truncate_file(const std::string& file_name, long length) {
  std::filesystem::resize_file(file_name, static_cast<std::uintmax_t>(length));
}

int open_descriptor_count() {
  int n = 0;
  // The scan itself holds a descriptor open and counts it, so compare two results instead of
  // taking one as exact.
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

namespace {

constexpr int kReferenceCustomers = 0;

// The name buffer has room for the longer tape name; name_size tells how many bytes the record's
// own field has.
struct ReferenceRecord {
  char name[32];
  size_t name_size;
  uint16_t number;
};

bool reference_read(int file, uint32_t record_num, ReferenceRecord* out) {
  if (file == kReferenceCustomers) {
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

// display_error waits for Esc, so a test expecting a failure must have that key queued. The fixed
// result 1 lets callers return this call directly.
int reference_failure(const char* message) {
  display_error(message);
  return 1;
}

const char* reference_read_error(int file) {
  return file == kReferenceCustomers ? " Cust file read error, <ESC> to continue "
                                     : " Video file read error, <ESC> to continue ";
}

}  // namespace

// Returns 0 on success and 1 after showing an error. It reads the records into cbuff, sorts them,
// then writes the index entries in order and notes in the letter table where each letter begins.
// Only the customer run calls make_alpha; the tape run updates the records already in the table.
int reference_make_index(int file) {
  const bool customers = file == kReferenceCustomers;
  if (customers && make_alpha() == 1) return 1;

  uint16_t next_num = indexed_next_num(file);
  SortBuffer buffer(next_num);
  if (!buffer)
    return reference_failure(customers ? "Cannot allocate memory #1.." : "Cannot allocate memory for Videotapes");

  clrscr();
  cputs(customers ? "Sorting Customers, Please Wait.." : "Sorting Videotapes, Please wait ..");
  // next_num is one past the last record. With three records it is 4: slots 1 to 3 are filled
  // here, and positions 1 to 4 are written below.
  for (uint32_t r = 1; r < next_num; ++r) {
    ReferenceRecord record;
    if (!reference_read(file, r, &record)) return reference_failure(reference_read_error(file));
    cbuff[r] = sort_entry(record.name, record.name_size, record.number);
  }
  textcolor(5);
  // Slot 0 is left out of the range. Entries that cmpname finds equal stay in record order.
  std::stable_sort(cbuff + 1, cbuff + next_num,
                   [](const CUST_BUFF& a, const CUST_BUFF& b) { return cmpname(&a, &b) < 0; });

  std::FILE* index_fp = customers ? custi_fp : videoi_fp;
  // Set once before the loop, because letter_opened_by carries its state from one position to the
  // next through this variable.
  int current_letter = kBeforeFirstLetter;
  for (uint16_t position = 1; position <= next_num; ++position) {
    // Position 1 is the head entry and has no record behind it, so a zeroed one is passed.
    // Position p from 2 on belongs to sorted slot p - 1.
    ReferenceRecord record{};
    if (position >= 2 && !reference_read(file, cbuff[position - 1].number, &record))
      return reference_failure(reference_read_error(file));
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

    if (write_record(index_fp, position, entry) != 0)
      return reference_failure(customers ? " Cust index file write error, <ESC> to continue "
                                         : " Video index file write error, <ESC> to continue ");
    // A nonzero result is the number of the letter's record. That record is read first and one
    // column changed, so the position stored for the other file survives.
    if (uint32_t letter = letter_opened_by(entry, &current_letter); letter != 0) {
      ALPHA_STRUCT alpha;
      if (read_record(alpha_fp, letter, alpha) != 0)
        return reference_failure(" Alpha index file read error, <ESC> and sort the database");
      if (customers)
        alpha.cust = position;
      else
        alpha.tapes = position;
      if (write_record(alpha_fp, letter, alpha) != 0)
        return reference_failure(" Alpha index file write error, <ESC> to continue ");
    }
  }

  // Buffered data may fail to reach the file as late as the flush, so success is reported only
  // after both flushes have been checked.
  if (file_flush(index_fp) != 0)
    return reference_failure(customers ? " Cust index file write error, <ESC> to continue "
                                       : " Video index file write error, <ESC> to continue ");
  gotoxy(1, 2);
  clreol();
  textcolor(1);
  if (file_flush(alpha_fp) != 0) return reference_failure(" Alpha index file write error, <ESC> to continue ");
  return 0;
}
