// From the program's start to the main menu: title screen, opening the data files,
// creating what is missing.
#pragma once

#include <cstdint>

// Opens the data files, offering to create the databases that are missing. False
// when a file could not be opened or read for another reason than its absence: its
// message was shown, nothing was created over it, every file is closed again and the
// program ends. A file the user chose not to create stops the opening, and is no
// failure.
bool initialize();
void setup_init();
void create_hist();
int16_t make_alpha();
// Opens the main screen window (level 0) with the given exit prompt text.
void open_main_screen(const char* exit_text);
// The title part of main: main screen, title window, initialize, a key. False, without
// waiting for the key, when initialize failed.
bool show_title_and_initialize();
