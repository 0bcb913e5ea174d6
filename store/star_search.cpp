#include "store/star_search.h"

#include <cstring>
#include <string>

#include "common/data_files.h"
#include "common/record_io.h"
#include "common/records.h"
#include "common/ui/entry_screen.h"
#include "common/ui/line_editor.h"
#include "common/ui/message.h"
#include "common/ui/window_stack.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "common/record_scan.h"

namespace {

constexpr int kBlue = 1, kMagenta = 5, kYellow = 14, kWhite = 15;
constexpr int kPageEnd = 20;  // the row a page's results reach when it is full
constexpr size_t kLongestName = sizeof(VIDEO2_STRUCT::star1) - 1;

constexpr const char* kTitle = " Search Menu ";
constexpr const char* kStarReadError = " Star file read error, <ESC> to continue ";
constexpr const char* kVideoReadError = " Video file read error, <ESC> to continue";

// A star field begins with `name`: its first name.size() bytes are those of `name`.
template <size_t N>
bool begins_with(const char (&star)[N], const std::string& name) {
  static_assert(N > kLongestName);
  for (size_t i = 0; i < name.size(); ++i)
    if (star[i] != name[i]) return false;
  return true;
}

bool plays_in(const VIDEO2_STRUCT& stars, const std::string& name) {
  return begins_with(stars.star1, name) || begins_with(stars.star2, name) || begins_with(stars.star3, name);
}

// One result, cut at the row's end so that a long one never runs onto the next row.
void show_tape(int row, const VIDEO_STRUCT& video, const VIDEO2_STRUCT& stars) {
  unsigned number = video.number;
  gotoxy(1, row);
  put_in_row(std::to_string(number) + "  " + field_text(video.name) + "(" + field_text(stars.star1) + "," +
             field_text(stars.star2) + "," + field_text(stars.star3) + ")");
}

// The search from the star prompt to the end of the list. False when it stops early,
// its windows left open.
bool search_by_star() {
  put_window1(6, 15, 1, 10, 35, 13, kTitle, prompt_line(29, "Enter the number or <ESC>", 76).c_str());
  gotoxy(1, 1);
  cputs("Star Name : ");
  textcolor(kWhite);
  const char* entry = get_user_entry();
  if (cancelled(entry)) return false;
  if (std::strlen(entry) > kLongestName) {
    beep();
    return false;
  }
  const std::string name = entry;

  const uint16_t next_num = reported_next_video_num();
  if (next_num == 0) return false;
  put_window1(4, 15, 5, 2, 78, 24, kTitle, prompt_line(16, "Press any key to continue or <ESC> to return", 76).c_str());
  int cur_y = 1;
  textcolor(kBlue);
  gotoxy(1, cur_y);
  cputs(" Searching, please wait");

  RecordScan star_scan = start_scan<VIDEO2_STRUCT>(star_fp, next_num - 1u);
  RecordScan tape_scan = start_scan<VIDEO_STRUCT>(video_fp, next_num - 1u);
  // The notice stands on the row of the next result until a result takes the row;
  // it is written once per row, not once per record, as the screen shows the same.
  bool notice_shown = false;
  for (uint32_t k = 1; k < next_num; ++k) {
    if (!notice_shown) {
      gotoxy(1, cur_y);
      textcolor(kYellow);
      clreol();
      cputs("Searching, please wait");
      gotoxy(1, cur_y);
      textcolor(kBlue);
      notice_shown = true;
    }
    VIDEO2_STRUCT stars;
    if (!scan_record(star_scan, k, stars)) {
      display_error(kStarReadError);
      return false;
    }
    if (!plays_in(stars, name)) continue;
    gotoxy(1, cur_y);
    clreol();
    notice_shown = false;
    VIDEO_STRUCT video;
    if (!scan_record(tape_scan, k, video)) {
      display_error(kVideoReadError);
      return false;
    }
    // A deleted tape is in no one's search.
    if (video.status == kDeleted) continue;
    show_tape(cur_y, video, stars);
    if (++cur_y == kPageEnd) {
      if (read_upper_key() == key::kEsc) return false;
      cur_y = 1;
    }
  }
  beep();
  gotoxy(1, cur_y);
  clreol();
  textcolor(kMagenta);
  cputs(" No futher videotapes of the same star found");
  read_upper_key();
  return true;
}

}  // namespace

void by_star() {
  const int depth = widx();
  if (search_by_star()) pop_windows_to(depth);
}
