#include "store/rental_history.h"

#include <algorithm>
#include <string>

#include "common/data_files.h"
#include "common/file_ops.h"
#include "common/record_io.h"
#include "common/ui/entry_screen.h"
#include "common/ui/line_editor.h"
#include "common/ui/message.h"
#include "common/ui/window_stack.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/speaker.h"

namespace {

constexpr const char* kHistWriteError = " Hist file write error, <ESC> to go back";
constexpr const char* kHistReadError = " Hist file read error, <ESC> to continue ";

// Writes a history record; a failed flush counts as a failed write.
bool write_history(int cust, const HIST_STRUCT& hist) {
  return write_record_flushed(hist_fp, static_cast<uint32_t>(cust), hist) == 0;
}

}  // namespace

void append_to_ring(HIST_STRUCT* hist, uint16_t video_num) {
  for (int i = 0; i < kHistSlots; ++i) {
    if (hist->tape_num[i] != 0) continue;
    if (i < kHistSlots - 1 && hist->tape_num[i + 1] != 0) hist->tape_num[i + 1] = 0;
    hist->tape_num[i] = video_num;
    return;
  }
  hist->tape_num[1] = 0;
  hist->tape_num[0] = video_num;
}

void update_hist(int cust_num, int video_num) {
  HIST_STRUCT hist;
  if (read_record(hist_fp, static_cast<uint32_t>(cust_num), hist) != 0) {
    display_error(kHistReadError);
    return;
  }
  append_to_ring(&hist, static_cast<uint16_t>(video_num));
  if (!write_history(cust_num, hist)) display_error("Hist file write error, <ESC> to go back");
}

void edit_hist(int cust) {
  uint16_t next_num = reported_next_cust_num();
  if (next_num == 0) return;
  if (cust <= 0 || cust >= next_num) {
    display_error("Invalid number, <ESC> to continue..");
    return;
  }
  // One dot and one step of a rising tone per slot emptied.
  HIST_STRUCT hist;
  for (int slot = 0; slot < kHistSlots; ++slot) {
    hist.tape_num[slot] = 0;
    putch('.');
    sound(2000 + 10 * slot);
  }
  nosound();
  if (!write_history(cust, hist)) display_error(kHistWriteError);
}

namespace {

constexpr int kListTop = 2, kListBottom = 24;
constexpr int kLeftListLeft = 1, kLeftListRight = 39;
constexpr int kRightListLeft = 40, kRightListRight = 79;
constexpr const char* kTitle = " Hist Menu ";
constexpr const char* kNewestMark = " <==*";

// How the command ends. Only a list that ran to its end waits for keys, one per
// window; every other end returns at once and the menu closes what is left open.
enum class Ending {
  list_ended,
  at_once,
};

std::string continue_prompt() { return prompt_line(21, "<ESC> or any key to continue", 75); }

// One slot per row, cut to the text area's width; a long title gives way so that
// the mark stays visible.
void show_list_line(int row, uint16_t tape, const VIDEO_STRUCT& video, bool newest) {
  auto width = static_cast<size_t>(console.right - console.left + 1);
  std::string number = std::to_string(tape);
  std::string mark = newest ? kNewestMark : "";
  std::string title = " " + field_text(video.name);
  size_t used = number.size() + mark.size();
  title.resize(std::min(title.size(), width > used ? width - used : 0));
  gotoxy(1, row);
  put_in_row(number + title + mark);
}

// Shows "Invalid number" after the entry, or in the entry's place when it does not
// fit on the rest of the input window's one row.
void show_invalid_number(int entry_x) {
  static constexpr char kInvalid[] = "Invalid number";
  constexpr int kLength = static_cast<int>(sizeof kInvalid) - 1;
  int width = console.right - console.left + 1;
  if (wherex() + kLength - 1 > width) {
    gotoxy(entry_x, 1);
    clreol();
  }
  put_in_row(kInvalid);
  beep();
}

// Lists record `hist` slot by slot over as many windows as it needs.
Ending show_list(const HIST_STRUCT& hist) {
  put_window(4, 15, kLeftListLeft, kListTop, kLeftListRight, kListBottom, kTitle, prompt_line(32, "<ESC>", 76).c_str());
  textcolor(1);
  int row = 1;
  if (hist.tape_num[0] == 0) {
    beep();
    return Ending::at_once;
  }
  for (int i = 0; i < kHistSlots; ++i) {
    uint16_t tape = hist.tape_num[i];
    // The slot after 119 is slot 0, as the ring goes on.
    uint16_t next = hist.tape_num[(i + 1) % kHistSlots];
    if (tape == 0 && next == 0) break;
    if (tape != 0) {
      VIDEO_STRUCT video;
      if (read_record(video_fp, tape, video) != 0) {
        display_error(" Video file read error, <ESC> to continue ");
        return Ending::at_once;
      }
      // The mark also stands on the last row of a page: it is the only sign of
      // where the ring's newest entry is.
      show_list_line(row, tape, video, next == 0);
      ++row;
    }
    if (i == 19 || i == 59 || i == 99) {
      put_window(4, 15, kRightListLeft, kListTop, kRightListRight, kListBottom, kTitle, continue_prompt().c_str());
      row = 1;
    } else if (i == 39 || i == 79) {
      beep();
      if (read_upper_key() == key::kEsc) return Ending::at_once;
      put_window(4, 15, kLeftListLeft, kListTop, kLeftListRight, kListBottom, kTitle, continue_prompt().c_str());
      row = 1;
    } else if (i == kHistSlots - 1) {
      beep();
    }
  }
  return Ending::list_ended;
}

// From the number entry to the end of the list.
Ending show_history() {
  put_window(6, 15, 1, 2, 45, 5, kTitle, prompt_line(29, "Enter the number or <ESC>", 76).c_str());
  gotoxy(1, 1);
  cputs("Enter Customer number : ");
  int entry_x = wherex();
  textcolor(15);
  const char* entry = get_user_entry();
  if (cancelled(entry)) return Ending::at_once;
  long cust = entry_value(entry);
  uint16_t next_num = reported_next_cust_num();
  if (next_num == 0) return Ending::at_once;
  if (cust < 1 || cust >= next_num) {
    show_invalid_number(entry_x);
    return Ending::at_once;
  }
  HIST_STRUCT hist;
  if (read_record(hist_fp, static_cast<uint32_t>(cust), hist) != 0) {
    display_error(kHistReadError);
    return Ending::at_once;
  }
  pop_window();
  return show_list(hist);
}

}  // namespace

void display_hist() {
  const int depth = widx();
  if (show_history() != Ending::list_ended) return;
  while (widx() > depth) {
    read_upper_key();
    pop_window();
  }
}
