// The main loop, the menu windows and the four sub-menus.
#pragma once

void display_menu(int menu_name);
void video_submenu();
void cust_submenu();
void rent_submenu();
void business_submenu();
// The main loop after the title screen; returns when the user leaves the program
// (true) or when the files could not be taken back after the repair program (false:
// what failed was shown, every file is closed and the program ends).
bool main_menu_loop();
// The prompts the menu windows share.
const char* previous_menu_prompt();
const char* exit_prompt();
