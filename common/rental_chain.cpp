#include "common/rental_chain.h"

#include "common/data_files.h"
#include "common/file_ops.h"
#include "common/record_io.h"

namespace {

// No chain has more links than the rental file has records. A size that cannot be
// learned answers 0, so that every walk fails at its first link.
long most_links() {
  long length = file_size(rent_fp);
  return length < 0 ? 0 : length / static_cast<long>(sizeof(RENTED_STRUCT));
}

enum class Visit { next, stop, write_and_next, write_and_stop };

// Slots are read by index: a reference to a packed field may be misaligned.

// The one walk of a chain: reads each link from `head` and hands it to `visit`, which
// may change it and have it written back. The walk follows the link as it was read,
// so a visitor may clear `index_to_next`.
ChainResult visit_chain(uint16_t head, uint16_t owner,
                        const std::function<Visit(uint16_t record_num, RENTED_STRUCT& link)>& visit) {
  const long limit = most_links();
  long links = 0;
  for (uint16_t record_num = head; record_num != 0; ++links) {
    if (links >= limit) return ChainResult::link_unreadable;
    RENTED_STRUCT link;
    if (read_record(rent_fp, record_num, link) != 0) return ChainResult::link_unreadable;
    if (owner != 0 && link.cust_number != owner) return ChainResult::link_unreadable;
    uint16_t next = link.index_to_next;
    Visit what = visit(record_num, link);
    if ((what == Visit::write_and_next || what == Visit::write_and_stop) &&
        write_record(rent_fp, record_num, link) != 0)
      return ChainResult::failed;
    if (what == Visit::stop || what == Visit::write_and_stop) return ChainResult::ok;
    record_num = next;
  }
  return ChainResult::ok;
}

// A free record of "rental" written as a link of `cust_number`'s chain holding
// `tape_num` in its first slot; 0 when none could be had (`result` tells why).
uint16_t new_link(uint16_t cust_number, uint16_t tape_num, ChainResult& result) {
  int16_t free_record = get_next_record("rental");
  if (free_record <= 0) {
    result = ChainResult::no_free_record;
    return 0;
  }
  auto record_num = static_cast<uint16_t>(free_record);
  RENTED_STRUCT link;
  clear_record_out(&link);
  link.cust_number = cust_number;
  link.tape_out[0] = tape_num;
  if (write_record(rent_fp, record_num, link) != 0) {
    result = ChainResult::failed;
    return 0;
  }
  result = ChainResult::ok;
  return record_num;
}

}  // namespace

ChainResult walk_chain(uint16_t head, const std::function<bool(uint16_t, const RENTED_STRUCT&)>& visit,
                       uint16_t owner) {
  return visit_chain(head, owner, [&visit](uint16_t record_num, RENTED_STRUCT& link) {
    return visit(record_num, link) ? Visit::next : Visit::stop;
  });
}

ChainResult chain_tapes(uint16_t head, std::vector<uint16_t>& tapes, uint16_t owner) {
  tapes.clear();
  return walk_chain(head, [&tapes](uint16_t, const RENTED_STRUCT& link) {
    for (int slot = 0; slot < kChainSlots; ++slot)
      if (link.tape_out[slot] != 0) tapes.push_back(link.tape_out[slot]);
    return true;
  }, owner);
}

bool has_rental_chain(const CUST_STRUCT& cust) { return cust.current_tapes != 0 && cust.current_tapes <= 100; }

ChainResult add_tape_to_chain(CUST_STRUCT& cust, uint16_t tape_num) {
  const uint16_t cust_number = cust.number;
  ChainResult result = ChainResult::ok;
  if (!has_rental_chain(cust)) {
    uint16_t head = new_link(cust_number, tape_num, result);
    if (head != 0) cust.index_into_rented = head;
    return result;
  }
  bool filed = false;
  uint16_t tail_num = 0;
  RENTED_STRUCT tail;
  result = visit_chain(cust.index_into_rented, cust_number, [&](uint16_t record_num, RENTED_STRUCT& link) {
    for (int slot = 0; slot < kChainSlots; ++slot)
      if (link.tape_out[slot] == 0) {
        link.tape_out[slot] = tape_num;
        filed = true;
        return Visit::write_and_stop;
      }
    tail_num = record_num;
    tail = link;
    return Visit::next;
  });
  if (result != ChainResult::ok || filed) return result;
  // Every slot is full: a new link, written before the chain names it, takes the tape.
  uint16_t added = new_link(cust_number, tape_num, result);
  if (added == 0) return ChainResult::failed;
  if (tail_num == 0) {  // a damaged head of 0 while tapes are counted out
    cust.index_into_rented = added;
    return ChainResult::ok;
  }
  tail.index_to_next = added;
  return write_record(rent_fp, tail_num, tail) == 0 ? ChainResult::ok : ChainResult::failed;
}

ChainResult remove_tape_from_chain(uint16_t head, uint16_t tape_num, uint16_t owner) {
  return visit_chain(head, owner, [tape_num](uint16_t, RENTED_STRUCT& link) {
    for (int slot = 0; slot < kChainSlots; ++slot)
      if (link.tape_out[slot] == tape_num) {
        link.tape_out[slot] = 0;
        return Visit::write_and_stop;
      }
    return Visit::next;
  });
}

ChainResult release_chain(uint16_t head, uint16_t owner) {
  return visit_chain(head, owner, [](uint16_t, RENTED_STRUCT& link) {
    clear_record_out(&link);
    return Visit::write_and_next;
  });
}

int clear_now(int16_t record_num) {
  // Record numbers are widened without sign, as every caller passes them.
  return release_chain(static_cast<uint16_t>(record_num)) == ChainResult::ok ? 0 : kRecordFailure;
}
