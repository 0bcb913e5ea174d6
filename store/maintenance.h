// The owner's maintenance keys of the main menu: every tape back in store, every
// customer without tapes, and a raw editor for single records. None of them checks
// what it writes against the other files; that is the repair program's work.
#pragma once

// Ctrl-D: after a Y, every tape becomes an in-store tape never rented, with the fee
// 1.00; its customer, rental date, video type and category stay.
void reset_tapes();
// Ctrl-E: after a Y, every customer's tape count, chain head and videotapes count
// become 0; the rental file is left as it is.
void reset_cust();
// Ctrl-Z: Ctrl-N steps through the tape, customer, setup and rental records, Enter
// edits one of the chosen kind field by field. ESC anywhere writes nothing.
void change_record();
