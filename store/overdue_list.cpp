#include "store/overdue_list.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "common/data_files.h"
#include "common/file_ops.h"
#include "common/record_scan.h"
#include "common/record_fields.h"
#include "common/ui/entry_screen.h"
#include "common/ui/message.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/keyboard.h"

bool tape_is_late(const VIDEO_STRUCT& tape, int32_t now) {
  if (tape.status == kLate) return true;
  int64_t rented = tape.date_rented;
  return tape.status == kRented && rented + kSecondsPerDay < now;
}

namespace {

constexpr int kBlue = 1, kRed = 4, kMagenta = 5, kLightGrey = 7, kYellow = 14;
constexpr int kPageRows = 12;
constexpr int kNoticeRow = 18;
constexpr int kLastClearedRow = 16;

constexpr const char* kVideoReadError = " video file read error, <ESC> to continue ";
constexpr const char* kCustReadError = " Cust file read error, <ESC> to continue ";

// Entry 0: the first list row.
ScreenPosition line[1];

// Moves to a column of the row and clears the rest of the row.
void start_column(int x, int y) {
  gotoxy(x, y);
  clreol();
}

// The renters of late tapes lie anywhere in "cust": each block of the file is read
// once, on the first renter in it, and serves the later ones.
constexpr uint32_t kCustomerBlock = 32;  // 3.4 KB, less than one buffer of the stream
struct CustomerBlocks {
  std::vector<std::vector<unsigned char>> blocks;  // by (number - 1) / kCustomerBlock; empty until read
};

bool read_customer(CustomerBlocks& held, uint16_t cust_number, CUST_STRUCT& cust) {
  if (cust_number == 0) return false;
  const uint32_t index = (cust_number - 1u) / kCustomerBlock;
  if (held.blocks.size() <= index) held.blocks.resize(index + 1);
  std::vector<unsigned char>& block = held.blocks[index];
  if (block.empty() && !read_records_at(cust_fp, sizeof cust, index * kCustomerBlock + 1, kCustomerBlock, block))
    return false;
  const size_t at = static_cast<size_t>((cust_number - 1u) % kCustomerBlock) * sizeof cust;
  if (at + sizeof cust > block.size()) return false;  // past the end of the file
  std::memcpy(&cust, block.data() + at, sizeof cust);
  return true;
}

// Puts `text` at column `x` of a row being made, the rest of the row cleared first,
// as moving there and clearing to the end of the row would: a longer field before
// is cut where this one starts.
void put_column(std::string& row, size_t x, const std::string& text) {
  row.resize(x - 1, ' ');
  row += text;
}

void show_late_tape(int y, uint32_t video_num, const VIDEO_STRUCT& video, const CUST_STRUCT& cust, int32_t days) {
  constexpr size_t kPhoneColumn = 58;
  std::string row;
  put_column(row, 1, std::to_string(video_num));
  put_column(row, 6, field_text(video.name));
  put_column(row, 29, " " + std::to_string(days));
  put_column(row, 37, std::to_string(video.cust_number));
  put_column(row, 42, field_text(cust.first_name));
  put_column(row, kPhoneColumn, "");
  gotoxy(1, y);
  clreol();
  cputs(row.c_str());
  textcolor(kMagenta);
  cputs(field_text(cust.phone_number).c_str());
  cputs("\n");
  textcolor(kRed);
}

// Keys pressed while a page was searched would turn pages the clerk never saw.
void discard_typed_keys() {
  while (kbhit()) getch();
}

}  // namespace

void overdue() {
  const int32_t now = now_seconds();
  const uint16_t next_num = reported_next_video_num();
  if (next_num == 0) return;
  const uint32_t last = next_num - 1u;

  textcolor(kBlue);
  gotoxy(1, 1);
  cputs("Tape       Tape            Days     Cust       Cust        Phone");
  gotoxy(1, 2);
  cputs("Num        Name           Overdue   Num        Name        Number");
  line[0] = {1, 4};
  if (last == 0) return;

  RecordScan tapes = start_scan<VIDEO_STRUCT>(video_fp, last);
  CustomerBlocks renters;
  uint32_t video_num = 1;
  for (;;) {
    textcolor(kYellow);
    start_column(line[0].x_position, line[0].y_position);
    cputs(" SEARCHING,..Please wait");
    textcolor(kRed);
    int late_videos = 0;
    while (late_videos < kPageRows && video_num <= last) {
      VIDEO_STRUCT video;
      if (!scan_record(tapes, video_num, video)) {
        display_error(kVideoReadError);
        return;
      }
      if (tape_is_late(video, now) && video.cust_number != 0) {
        CUST_STRUCT cust;
        if (!read_customer(renters, video.cust_number, cust)) {
          display_error(kCustReadError);
          return;
        }
        // A deleted customer is no one to call.
        if (cust.status != kCustDeleted) {
          show_late_tape(line[0].y_position + late_videos, video_num, video, cust, days_out(now, video.date_rented));
          ++late_videos;
        }
      }
      ++video_num;
    }

    const bool tapes_remain = video_num <= last;
    start_column(2, kNoticeRow);
    discard_typed_keys();
    if (tapes_remain) {
      gotoxy(2, kNoticeRow);
      cputs(" Hit Any key to Continue ..");
    } else {
      for (int row = line[0].y_position + late_videos; row <= kLastClearedRow; ++row) start_column(1, row);
      gotoxy(2, kNoticeRow);
      textcolor(kRed);
      cputs(" NO More Late videotapes Found");
      textcolor(kLightGrey);
      beep();
    }
    if (read_upper_key_echoed() == key::kEsc || !tapes_remain) return;
  }
}
