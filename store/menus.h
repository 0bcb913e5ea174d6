// The main loop, the menu windows and the four sub-menus.
#pragma once

void display_menu(int menu_name);
void video_submenu();
void cust_submenu();
void rent_submenu();
void business_submenu();
// The main loop after the title screen; returns when the user leaves the program.
void main_menu_loop();
// The prompts the menu windows share.
const char* previous_menu_prompt();
const char* exit_prompt();
