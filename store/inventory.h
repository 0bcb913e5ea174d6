// The shop inventory: items in the file "invet", looked up, corrected, added, and
// printed as shelf labels. "invet" is opened by each operation and closed by it.
#pragma once

#include <cstdint>

// Items are added while the next free number is at most this.
constexpr uint16_t kMostItems = 20000;

// The inventory menu, in the " INVENTORY " window its caller opened: S, A and M run
// their commands in windows of their own; ESC returns with the menu window still
// open, for the caller to close.
void inventory();
// The next free item number: the item count plus one. Creates "invet" empty when it
// does not exist; 65533 (-3) when it cannot be opened, created or measured.
uint16_t next_item();
// Looks up one item by number or by name, shows it and takes corrections.
void invent_status();
// Adds one item.
void addinvent();
// Prints shelf labels for one item.
void makelabel();
