// The list of overdue videotapes, twelve to a page, with each renter's number, first
// name and phone number, so that the clerk can call them. It changes no record.
#pragma once

#include <cstdint>

#include "common/records.h"

// Whether a tape is late at `now`: stored as late, or rented and out for more than a
// day (at exactly one day it is not late yet). A tape found late is late only in
// memory; nothing stores the state.
bool tape_is_late(const VIDEO_STRUCT& tape, int32_t now);

// Runs in the " List Overdue Videotapes " window the video menu opened.
void overdue();
