// From the program's start to the main menu: title screen, opening the data files,
// creating what is missing.
#pragma once

#include <cstdint>

void initialize();
void setup_init();
void create_hist();
int16_t make_alpha();
// Opens the main screen window (level 0) with the given exit prompt text.
void open_main_screen(const char* exit_text);
// The title part of main: main screen, title window, initialize, a key.
void show_title_and_initialize();
