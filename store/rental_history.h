// Each customer's rental history: a ring of the last 119 or 120 tape numbers in
// record n of "hist" for customer n. Renting appends, the customer menu shows it,
// the owner clears it.
#pragma once

#include <cstdint>

#include "common/records.h"

// The ring rule: the new number goes to the first empty slot and the slot after it
// is emptied, so that one empty slot always follows the newest entry; with no
// empty slot (just after slot 119 was filled) it goes to slot 0 and empties slot 1.
void append_to_ring(HIST_STRUCT* hist, uint16_t video_num);

void update_hist(int cust_num, int video_num);
void edit_hist(int cust);
void display_hist();
