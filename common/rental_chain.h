// A customer's rental chain: the links of "rental" from the customer's
// `index_into_rented` through `index_to_next`, each holding up to five tapes out.
// Every operation works on `rent_fp`. A chain can hold no more links than the file
// has records, so a walk that goes past that count has met a loop and stops. Walked
// for `owner` (the customer's number; 0 for whoever's it is), a chain whose link does
// not carry that number is damaged there: the walk stops before changing the link. A
// link marked free would be handed out again as a new link; one of another chain holds
// that customer's tapes.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "common/records.h"

constexpr int kChainSlots = 5;

enum class ChainResult {
  ok,
  no_free_record,   // no free record could be had to start a chain
  link_unreadable,  // a link of the chain could not be read, is not the owner's, or the chain loops
  failed,           // any other read or write of "rental"
};

// Calls `visit` with each link of the chain from `head`, in order, until it answers
// false or the chain ends. `link_unreadable` after a failed read or a loop.
ChainResult walk_chain(uint16_t head, const std::function<bool(uint16_t record_num, const RENTED_STRUCT& link)>& visit,
                       uint16_t owner = 0);

// The tape numbers the chain holds, in chain order.
ChainResult chain_tapes(uint16_t head, std::vector<uint16_t>& tapes, uint16_t owner = 0);

// Whether the customer's `index_into_rented` names a chain: only while tapes are out,
// and never for a count no chain can hold.
bool has_rental_chain(const CUST_STRUCT& cust);

// Files a rented tape in the customer's chain: the first empty slot from the head;
// when all are full, a free record linked from the last link; a new chain (named in
// `cust.index_into_rented`) when the customer has none. `current_tapes` is the
// caller's to raise. The chain is walked for `cust.number`.
ChainResult add_tape_to_chain(CUST_STRUCT& cust, uint16_t tape_num);

// Empties the first slot holding `tape_num`, walking from `head`. A tape the chain
// does not hold leaves it unchanged.
ChainResult remove_tape_from_chain(uint16_t head, uint16_t tape_num, uint16_t owner = 0);

// Frees every link of the chain from `head`, so that each can be handed out again.
ChainResult release_chain(uint16_t head, uint16_t owner = 0);
// release_chain in the record layer's terms: 0, or -3 when a link could not be
// read or written (the links before it are free then).
int clear_now(int16_t record_num);
