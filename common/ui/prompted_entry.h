// Entries on top of the line editor: a field that may not be left empty, the
// owner's password, and a line end on a print stream.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

char* get_prompt_info(int x_position, int y_position);
// Reads a password from the cursor onwards, an "X" shown for every key: letters are
// upper-cased, Backspace erases, any other key is kept. Puts what was typed in
// `typed`, NUL-terminated, and answers its length (control keys and the 0 of an
// extended key count), or -1 when ESC ended the entry or 8 characters were typed,
// one more than a password holds (the key after the eighth ends it, whatever it is).
// `ended_by`, when given, receives the key that ended the entry.
int read_password(char (&typed)[9], int* ended_by = nullptr);

// The rule for a password the owner chooses: 1 to 7 characters, none a blank, a
// control key or an extended key (whose 0 would cut the stored password short).
bool valid_password(std::string_view password);

enum class NewPassword { typed, empty, cancelled, refused };
// Reads a password the owner chooses, an "X" shown for every key. `typed`: a valid
// one, upper-cased, in `password`; `empty`: Enter alone; `cancelled`: ESC; `refused`:
// anything else. The keys typed after a too long entry, up to its Enter, are read and
// dropped, so that none of them becomes the start of the next try.
NewPassword read_new_password(std::string& password);
// The owner's new password entered at the cursor into `field` (a setup record's
// password): Enter alone keeps it, a refused entry beeps and is typed again where it
// began. False after ESC, the field unchanged.
bool enter_new_password(char (&field)[8]);
// 0 when the typed password matches the setup record's, 1 when not, 27 when the
// entry was cancelled or too long.
int password();
std::FILE* next_line(std::FILE* fp_disk);
