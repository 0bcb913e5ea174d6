// Entries on top of the line editor: a field that may not be left empty, the
// owner's password, and a line end on a print stream.
#pragma once

#include <cstdio>

char* get_prompt_info(int x_position, int y_position);
// Reads a password from the cursor onwards, an "X" shown for every key: letters are
// upper-cased, Backspace erases, any other key is kept. Puts what was typed in
// `typed`, NUL-terminated, and answers its length (control keys and the 0 of an
// extended key count), or -1 when ESC ended the entry or 8 characters were typed,
// one more than a password holds (the key after the eighth ends it, whatever it is).
int read_password(char (&typed)[9]);
// 0 when the typed password matches the setup record's, 1 when not, 27 when the
// entry was cancelled or too long.
int password();
std::FILE* next_line(std::FILE* fp_disk);
