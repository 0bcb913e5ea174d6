// The DOS keyboard: getch without echo, getche with echo, kbhit. An extended key
// reads as 0 and then its scan code on the next call.
#pragma once

namespace key {
constexpr int kBackspace = 8;
constexpr int kEnter = 13;
constexpr int kEsc = 27;
constexpr int kCtrlD = 4;
constexpr int kCtrlE = 5;
constexpr int kCtrlN = 14;
constexpr int kCtrlZ = 26;
// Scan codes of the extended keys.
constexpr int kF1 = 59;
constexpr int kF10 = 68;
constexpr int kHome = 71;
constexpr int kUp = 72;
constexpr int kPgUp = 73;
constexpr int kLeft = 75;
constexpr int kRight = 77;
constexpr int kEnd = 79;
constexpr int kDown = 80;
constexpr int kPgDn = 81;
constexpr int kIns = 82;
constexpr int kDel = 83;
}  // namespace key

int getch();
int getche();
int kbhit();
// Forgets a scan code still pending from an extended key (a fresh start for tests).
void keyboard_reset();
