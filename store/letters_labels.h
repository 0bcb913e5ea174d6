// Mail to customers: a letter the owner has written as a text file, printed as many
// times as asked, each copy on a new page; and address labels for the active
// customers of a range of numbers.
#pragma once

#include <cstdint>
#include <cstdio>

#include "common/records.h"

// The letters command, in the " PRINT LETTERS " window it opens and leaves open.
void print_letters();
// The labels command, in the " PRINT LABELS " window it opens and leaves open.
void print_labels();

// Prints the address label of `customer` on the open printer stream `fp_disk` and
// shows the customer's name. `label_spacing` 0 ends the label with a new page, n
// above 0 with n line ends. False when the stream did not take the label.
bool label(std::FILE* fp_disk, const CUST_STRUCT& customer, int16_t label_spacing);
