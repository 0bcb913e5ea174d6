// The floor for a curses program's start-up: it takes the terminal, shows a line,
// waits for a key, shows another and waits again, as the store program shows its
// title and then its main menu.
#include <clocale>

#define NCURSES_NOMACROS
#include <curses.h>

int main() {
  std::setlocale(LC_ALL, "");
  if (initscr() == nullptr) return 1;
  raw();
  noecho();
  nonl();
  keypad(stdscr, TRUE);
  if (has_colors()) start_color();
  mvaddstr(12, 26, "Depress any Key to Continue");
  refresh();
  getch();
  mvaddstr(13, 26, "Select Desired Function");
  refresh();
  getch();
  endwin();
  return 0;
}
