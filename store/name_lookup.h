// Finding customers and tapes by name through the name indexes, and looking a new
// title up in the reference catalogue.
#pragma once

#include "common/records.h"

// Lists the indexed records from the first whose name begins with `match`; file 0
// customers, 1 tapes. 0 when the clerk left with ESC, 1 when nothing matched or after
// a failure.
int find_matching(const char* match, int file);
// The first of the first `count` browse entries whose kept name begins with the whole
// of `match`, or -3.
int find_string(const char* match, int count);
// Clears the window and shows browse entries start1 up to, not including, start2, one
// per row from row 1.
void display_column(int start1, int start2, int file);

// The catalogue title found by the last get_video.
extern VIDEO_STRUCT rvideo;
extern VIDEO2_STRUCT rstar;
// 0 when a catalogue title beginning with `name` was shown and accepted (rvideo and
// rstar then hold it), -3 otherwise.
int get_video(const char* name);
// Closes the catalogue files that are open.
void close_open();
