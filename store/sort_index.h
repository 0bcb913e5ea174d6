// The name indexes of customers and tapes and the letter table, rebuilt whole on demand.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "common/name_index.h"

// The buffer of one build or one lookup; null between them.
extern CUST_BUFF* cbuff;

// Holds `cbuff` for one operation: `entries` zeroed entries, released however the
// operation ends. Test it for the allocation.
class SortBuffer {
 public:
  explicit SortBuffer(size_t entries);
  ~SortBuffer();
  SortBuffer(const SortBuffer&) = delete;
  SortBuffer& operator=(const SortBuffer&) = delete;
  explicit operator bool() const { return cbuff != nullptr; }
};

// The names of the records one build sorts, by record number, each as its index entry
// holds it: the index entries carry whole names, the sort keys only their first nine
// characters.
struct RecordNames {
  uint32_t count = 0;                  // records 1 to count
  std::unique_ptr<IndexName[]> names;  // record r's at r - 1
};
// Room for the names of records 1 to next_num - 1; false when it cannot be had.
bool reserve_names(RecordNames& names, uint16_t next_num);

// Rebuilds the customer index (file 0) or the tape index (file 1) and that file's
// column of the letter table. 0, or 1 after a failure message.
int make_index(int file);
// The records an index holds plus one: every record of the customer (0) or tape (1)
// file, at most 4999. A file of 65535 records, whose count wraps to 0, is indexed as
// far as the limit too.
uint16_t indexed_next_num(int file);
// Fills cbuff (next_num entries, zeroed) with the sort keys of records 1 to
// next_num - 1, and `names` (reserved for them) with their full names, and sorts
// cbuff; entry 0 is then the head's. The file is read in large blocks. 0, or 1 after
// a read error.
int sort_by_name(uint16_t next_num, int file, RecordNames& names);
