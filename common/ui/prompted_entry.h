// Entries on top of the line editor: a field that may not be left empty, the
// owner's password, and a line end on a print stream.
#pragma once

#include <cstdio>

char* get_prompt_info(int x_position, int y_position);
// 0 when the typed password matches the setup record's, 1 when not, 27 when the
// entry was cancelled or too long.
int password();
std::FILE* next_line(std::FILE* fp_disk);
