// The one line editor: up to 31 printable characters, upper-cased, Backspace the
// only editing key, ended by Enter or cancelled by ESC.
#pragma once

constexpr int kMaxEntry = 31;

// The last entry; a cancelled one has ESC (27) as its first character.
extern char user_entry[kMaxEntry + 1];

char* get_user_entry();
// Whether an entry was cancelled.
inline bool cancelled(const char* entry) { return entry[0] == 27; }
// Erases the character left of the cursor, as the line editors do.
void erase_left();
