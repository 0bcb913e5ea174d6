// The daily tally: the day record of "tally" (record 1), the takings of the current
// business day. Renting adds each tape, returning each confirmed batch; the first of
// either on a new calendar day starts the record afresh.
#pragma once

#include <cstdint>

#include "common/records.h"

// The owner's view reads the day record into the first entry; the others stay 0.
extern TALLY_STRUCT tally[7];

// Whether two local times fall on the same calendar day.
bool same_day(int32_t a, int32_t b);

// Adds one rented tape and its fee (0 for a member) to the day record and flushes
// the file. 1 on success; 0 after its message was shown.
int update_dt(float fees);

// Adds a confirmed return of `tapes` tapes with `late_fees` to the day record, by
// the day of `when` (the time the fees were last computed). False after its message
// was shown.
bool add_returns_to_tally(int tapes, float late_fees, int32_t when);

// The owner's view of the day record, in the " Daily Tally Information " window;
// waits for ESC.
void daily_tally();
