/*
 * Deletes one videotape by marking its record, after a password and a final question. del_video
 * carries a single VIDEO_STRUCT through the steps: choose_tape fills it, show_tape prints it, and
 * the same record with a new status goes back to its own number. A tape out on rent is shown but
 * not deleted.
 */
#include "store/delete_video.h"

#include <cstdint>
#include <ctime>

#include "common/data_files.h"
#include "common/file_ops.h"
#include "common/record_io.h"
#include "common/records.h"
#include "common/video_types.h"
#include "common/ui/entry_screen.h"
#include "common/ui/line_editor.h"
#include "common/ui/message.h"
#include "common/ui/prompted_entry.h"
#include "platform/clock.h"
#include "platform/console.h"

namespace {

// Entry 0: the position just after the number prompt.
ScreenPosition line[1];

constexpr int kNoticeMs = 1000;
// Five characters reach every tape a file can number (up to 65534): with four, no
// tape from 10000 on could ever be deleted.

// This screen's own words for the categories.
const char* category_name(int category) {
  // The letters are the ones add_video accepts on entry. Any other stored value still gets a
  // label, so the tape can be shown and deleted.
  switch (category) {
    case 'A': return "Action";
    case 'B': return "Family";
    case 'C': return "Comedy";
    case 'D': return "Suspense/Thrill";
    case 'E': return "Children";
    case 'F': return "American";
    case 'G': return "Classics";
    case 'H': return "Horror";
    case 'X': return "Adult";
    default: return "Invalid Category";
  }
}

// Asks for numbers until one names a tape that is not deleted, read into `video`; 0
// after ESC or a failure.
uint16_t choose_tape(VIDEO_STRUCT& video) {
  // The callback reads straight into the caller's record, so once a number is returned its tape is
  // already loaded and del_video needs no second read.
  return choose_live_record(
      line[0], reported_next_video_num,
      [&video](uint16_t number, bool& deleted) {
        const int read = read_record(video_fp, number, video);
        // Has to follow the read, since the status belongs to the record just loaded.
        deleted = video.status == kDeleted;
        return read;
      },
      {" Invalid Videotape Number ", " Invalid Videotape Number", " video file read error, <ESC> to continue ",
       kNoticeMs});
}

void show_tape(const VIDEO_STRUCT& video) {
  gotoxy(1, 3);
  cputs(" Movie Name : ");
  print_field(video.name);
  gotoxy(1, 4);
  cputs(" Rating : ");
  const char* type_name = video_type_name(video.rating);
  // A rating without a name comes back as null, which must not reach cputs.
  cputs(type_name != nullptr ? type_name : "Invalid Rating");
  gotoxy(1, 5);
  cputs(" Category : ");
  cputs(category_name(video.category));
  gotoxy(1, 6);
  double fee = video.fee;
  cprintf(" Rental Fee : $%5.2f ", fee);
  gotoxy(1, 7);
  unsigned times_rented = video.times_rented;
  cprintf(" Number of times rented : %u ", times_rented);
  gotoxy(1, 8);
  if (is_out_on_rent(video.status)) {
    textcolor(4);
    int64_t rented = video.date_rented;
    // The due time is one day after the rental. The tm fields count months from 0 and years from
    // 1900, so 11, 31 and 99 print as 12-31-1999.
    std::tm due = broken_down(static_cast<int32_t>(rented + kSecondsPerDay));
    unsigned cust_number = video.cust_number;
    cprintf(" Status: Rented by Customer %u due back %d-%d-%d", cust_number, due.tm_mon + 1, due.tm_mday,
            due.tm_year + 1900);
  } else {
    textcolor(2);
    cputs(" Status: INSTORE");
  }
  textcolor(7);
}

}  // namespace

void del_video() {
  gotoxy(1, 1);
  textcolor(4);
  cputs(" Type Password and <Enter>: ");
  int user_password = password();
  textcolor(7);
  if (user_password != 0) return;

  gotoxy(1, 2);
  cputs(" Enter Videotape number : ");
  line[0] = cursor_position();
  VIDEO_STRUCT video;
  uint16_t tape_num = choose_tape(video);
  if (tape_num == 0) return;
  show_tape(video);

  gotoxy(1, 10);
  textcolor(4);
  // Marking such a tape deleted would overwrite the status that shows it is out, which del_cust
  // also relies on when it searches for tapes a customer still has.
  if (is_out_on_rent(video.status)) {
    cputs("Videotape is currently rented");
    beep();
    read_upper_key_echoed();
    return;
  }
  cputs(" Are You SURE to Delete ? (Y/N): ");
  textcolor(7);
  if (read_upper_key() != 'Y') return;
  // Only the status changes. The record keeps its place, so no other tape's number moves, and
  // choose_tape reports this one as deleted from then on.
  video.status = kDeleted;
  if (write_record_flushed(video_fp, tape_num, video) != 0)
    display_error(" video file write error, <ESC> to continue ");
}
