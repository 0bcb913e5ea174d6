#include "store/delete_customer.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "common/data_files.h"
#include "common/file_ops.h"
#include "common/record_io.h"
#include "common/records.h"
#include "common/rental_chain.h"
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
constexpr char kChainProblem[] = "RENT_FILE_PROBLEM, <ESC> to go back";
constexpr char kLateChainProblem[] = "RENT_FILE_PROBLEM,<ESC> to go back";
constexpr char kVideoProblem[] = " Video file read error, <ESC> to go back";

// Asks for numbers until one names a customer who is not deleted, read into `cust`;
// 0 after ESC or a failure.
uint16_t choose_customer(CUST_STRUCT& cust) {
  return choose_live_record(
      line[0], reported_next_cust_num,
      [&cust](uint16_t number, bool& deleted) {
        const int read = read_record(cust_fp, number, cust);
        deleted = cust.status == kCustDeleted;
        return read;
      },
      {"  Invalid entry ", " Invalid entry ", "Cannot read Cust file, <ESC> to go back", kNoticeMs});
}

void show_customer(const CUST_STRUCT& cust) {
  gotoxy(1, 3);
  cputs("Membership information : ");
  gotoxy(1, 4);
  print_field(cust.first_name);
  cputs(" ");
  print_field(cust.last_name);
  // An address too long for the row runs onto the next, which the phone row covers.
  gotoxy(1, 5);
  print_field(cust.street);
  cputs(" ,");
  print_field(cust.town_and_state);
  cputs(" ");
  gotoxy(1, 6);
  cputs("Phone Number : ");
  print_field(cust.phone_number);
}

// The tapes the chain from `head` holds, in chain order, no more than `count`: the
// tapes the customer is counted to have out. False after `problem` was shown.
bool tapes_in_chain(uint16_t head, unsigned count, std::vector<uint16_t>& tapes, const char* problem) {
  if (chain_tapes(head, tapes) != ChainResult::ok) {
    display_error(problem);
    return false;
  }
  if (tapes.size() > count) tapes.resize(count);
  return true;
}

void add_once(std::vector<uint16_t>& tapes, uint16_t tape_num) {
  if (std::find(tapes.begin(), tapes.end(), tape_num) == tapes.end()) tapes.push_back(tape_num);
}

// With no tapes counted out, a rental link still carrying the customer's number and
// holding a tape (a chain the count lost, or one a failed rental left behind), or a
// tape still marked out to the customer, means tapes are out all the same. False
// after a message.
bool tapes_left_behind(uint16_t cust_num, std::vector<uint16_t>& tapes) {
  tapes.clear();
  long rental_length = -1;
  if (rent_fp != nullptr && file_seek(rent_fp, 0, SEEK_END) == 0) rental_length = file_tell(rent_fp);
  if (rental_length < 0) {
    display_error(kChainProblem);
    return false;
  }
  auto links = static_cast<uint32_t>(rental_length / static_cast<long>(sizeof(RENTED_STRUCT)));
  for (uint32_t record_num = 1; record_num <= links; ++record_num) {
    RENTED_STRUCT link;
    if (read_record(rent_fp, record_num, link) != 0) {
      display_error(kChainProblem);
      return false;
    }
    if (link.cust_number != cust_num) continue;
    for (int slot = 0; slot < kChainSlots; ++slot)
      if (link.tape_out[slot] != 0) add_once(tapes, link.tape_out[slot]);
  }
  uint16_t next_video = reported_next_video_num();
  if (next_video == 0) return false;
  for (uint16_t tape_num = 1; tape_num < next_video; ++tape_num) {
    VIDEO_STRUCT video;
    if (read_record(video_fp, tape_num, video) != 0) {
      display_error(kVideoProblem);
      return false;
    }
    bool out = is_out_on_rent(video.status);
    if (out && video.cust_number == cust_num) add_once(tapes, tape_num);
  }
  return true;
}

// Writes each number between single blanks; a number that would not fit on the
// rest of the row starts the next one, so that none is split across two rows.
void show_tape_numbers(const std::vector<uint16_t>& tapes) {
  const int width = console.right - console.left + 1;
  for (uint16_t tape_num : tapes) {
    std::string item = " " + std::to_string(tape_num) + " ";
    if (wherex() > 1 && wherex() + static_cast<int>(item.size()) - 1 > width) cputs("\r\n");
    cputs(item.c_str());
  }
}

// The row for a label planned at `row`: lower when the list above ran past it.
int row_after_list(int row) { return std::max(row, wherex() > 1 ? wherey() + 1 : wherey()); }

// The tapes of `tapes` out for more than a day. False after a message.
bool late_tapes(const std::vector<uint16_t>& tapes, std::vector<uint16_t>& late) {
  late.clear();
  const int64_t late_before = static_cast<int64_t>(now_seconds()) - kSecondsPerDay;
  for (uint16_t tape_num : tapes) {
    VIDEO_STRUCT video;
    if (read_record(video_fp, tape_num, video) != 0) {
      display_error(kVideoProblem);
      return false;
    }
    int64_t rented = video.date_rented;
    if (rented < late_before) late.push_back(tape_num);
  }
  return true;
}

// Shows the tapes out and the late ones and refuses the deletion; the chain is walked
// again for the late list, as `current_tapes` says, unless `tapes` came from elsewhere.
void refuse_with_tapes_out(const CUST_STRUCT& cust, std::vector<uint16_t> tapes, bool walk_again) {
  gotoxy(1, 7);
  cputs("Last videotapes rented: ");
  show_tape_numbers(tapes);
  if (walk_again && !tapes_in_chain(cust.index_into_rented, cust.current_tapes, tapes, kLateChainProblem)) return;
  std::vector<uint16_t> late;
  if (!late_tapes(tapes, late)) return;
  gotoxy(1, row_after_list(8));
  cputs("Late Videotapes : ");
  show_tape_numbers(late);
  gotoxy(1, row_after_list(9));
  textcolor(4);
  cputs("Currently renting videotape(s)");
  beep();
  read_upper_key_echoed();
}

}  // namespace

void del_cust() {
  gotoxy(1, 1);
  textcolor(4);
  cputs("Type Password and <Enter>: ");
  int user_password = password();
  textcolor(7);
  if (user_password != 0) return;

  gotoxy(1, 2);
  cputs("Enter Customer Number : ");
  line[0] = cursor_position();
  CUST_STRUCT cust;
  uint16_t cust_num = choose_customer(cust);
  if (cust_num == 0) return;
  show_customer(cust);

  std::vector<uint16_t> tapes;
  if (cust.current_tapes != 0) {
    if (tapes_in_chain(cust.index_into_rented, cust.current_tapes, tapes, kChainProblem))
      refuse_with_tapes_out(cust, tapes, true);
    return;
  }
  if (!tapes_left_behind(cust_num, tapes)) return;
  if (!tapes.empty()) {
    refuse_with_tapes_out(cust, tapes, false);
    return;
  }

  gotoxy(1, 8);
  cputs("\n  Last videotapes rented: 0");
  gotoxy(1, 11);
  textcolor(4);
  cputs("Are you SURE to delete ? (Y/N): ");
  textcolor(7);
  if (read_upper_key() != 'Y') return;
  cust.status = kCustDeleted;
  if (write_record_flushed(cust_fp, cust_num, cust) != 0)
    display_error(" Cust file write error, <ESC> to go back");
}
