#include "store/maintenance.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <string>

#include "common/data_files.h"
#include "common/file_ops.h"
#include "common/record_io.h"
#include "common/records.h"
#include "common/ui/entry_screen.h"
#include "common/ui/line_editor.h"
#include "common/ui/message.h"
#include "common/ui/prompted_entry.h"
#include "platform/console.h"
#include "platform/keyboard.h"

namespace {

constexpr char kWarning[] = " WARNING: Do you REALLY want to do this ";

constexpr char kVideoReadError[] = " Video file read error, <ESC> to continue ";
constexpr char kVideoWriteError[] = " Video file write error, <ESC> to continue ";
constexpr char kCustReadError[] = " Cust file read error, <ESC> to continue ";
constexpr char kCustWriteError[] = " Cust file write error, <ESC> to go back";
constexpr char kSetupReadError[] = " Setup file read error, <ESC> to continue ";
constexpr char kSetupWriteError[] = " Setup file write error, <ESC> to continue ";
constexpr char kRentReadError[] = " Rent file read error, <ESC> to continue ";
constexpr char kRentWriteError[] = " Rent file write error, <ESC> to continue ";

// The window's three rows: the question, the field being edited, and the record a
// reset is at (or what a long label of row 2 wraps onto).
constexpr int kQuestionRow = 1, kFieldRow = 2, kProgressRow = 3;

// The answer to a reset's warning: only an entry starting with Y goes on.
bool answered_yes() { return get_user_entry()[0] == 'Y'; }

void show_progress(const char* field, size_t size) {
  gotoxy(1, kProgressRow);
  clreol();
  print_field(field, size);
}

// ---- the single-record editors ----

// A numeric field of a record: its label (a format of the current value), the values
// it can hold, and how it is read from and put into the record.
template <typename R>
struct Field {
  const char* label;
  long least, most;
  long (*get)(const R&);
  void (*set)(R&, long);
};

// The `most` of a field that takes any entry at all, whatever its value.
constexpr long kAnyEntry = LONG_MAX;

// Row 2 cleared for the next label, with the row below it that a long label and its
// entry wrap onto.
void clear_field_rows() {
  for (int y = kFieldRow; y <= kProgressRow; ++y) {
    gotoxy(1, y);
    clreol();
  }
  gotoxy(1, kFieldRow);
}

template <typename R>
void show_label(const Field<R>& field, const R& record) {
  clear_field_rows();
  cprintf(field.label, static_cast<unsigned>(field.get(record)));
}

enum class FieldEntry { kept, typed, cancelled };

// The entry right after a field's label. Empty keeps the value; a number the field
// can hold replaces it (letters count as 0). A number the field cannot hold is
// refused and asked again, rather than cut to the field's width: 65537 would be
// stored as 1 and name another record.
FieldEntry enter_number(long least, long most, long& value) {
  const ScreenPosition at = cursor_position();
  for (;;) {
    const char* entry = get_user_entry();
    if (cancelled(entry)) return FieldEntry::cancelled;
    if (entry[0] == '\0') return FieldEntry::kept;
    const long typed = entry_value(entry);
    if (most == kAnyEntry || (typed >= least && typed <= most)) {
      value = typed;
      return FieldEntry::typed;
    }
    refuse_at(at.x_position, at.y_position);
  }
}

// Offers the fields one at a time; false after ESC on any of them.
template <typename R, size_t N>
bool edit_fields(R& record, const Field<R> (&fields)[N]) {
  for (const Field<R>& field : fields) {
    show_label(field, record);
    long value = 0;
    switch (enter_number(field.least, field.most, value)) {
      case FieldEntry::cancelled: return false;
      case FieldEntry::kept: break;
      case FieldEntry::typed: field.set(record, value); break;
    }
  }
  return true;
}

// Asks at (1, 1) for a record number and reads that record; false after ESC or a
// failed read (its message shown). An empty entry names no record and is asked
// again. A number past the end of the file cannot be read; 0 is positioned before
// the file's start, which read_record reports as damage first. A number no record
// field can hold (negative, or past 16 bits) is no record either, rather than a
// position that wraps onto another record.
template <DataRecord R>
bool read_typed_record(const char* prompt, std::FILE* fp, const char* read_error, R& record, uint32_t& number) {
  gotoxy(1, kQuestionRow);
  cputs(prompt);
  const ScreenPosition at = cursor_position();
  const char* entry = get_prompt_info(at.x_position, at.y_position);
  if (cancelled(entry)) return false;
  const long typed = entry_value(entry);
  if (typed < 0 || typed > UINT16_MAX || read_record(fp, static_cast<uint32_t>(typed), record) != 0) {
    display_error(read_error);
    return false;
  }
  number = static_cast<uint32_t>(typed);
  return true;
}

template <DataRecord R, size_t N>
void edit_numbered_record(const char* prompt, std::FILE* fp, const char* read_error, const char* write_error,
                          const Field<R> (&fields)[N], bool (*before_fields)() = nullptr) {
  R record;
  uint32_t number = 0;
  if (!read_typed_record(prompt, fp, read_error, record, number)) return;
  if (before_fields != nullptr && !before_fields()) return;
  if (!edit_fields(record, fields)) return;
  if (write_record_flushed(fp, number, record) != 0) display_error(write_error);
}

const Field<VIDEO_STRUCT> kTapeFields[] = {
    {"# of times rented= %u ", 0, UINT16_MAX, [](const VIDEO_STRUCT& v) -> long { return v.times_rented; },
     [](VIDEO_STRUCT& v, long n) { v.times_rented = static_cast<uint16_t>(n); }},
    // The state character as its code: 49 stores "1".
    {"status=%d (49=INSTORE, 50=RENTED, 51=LATE, 52=DELETED) ", 0, UINT8_MAX,
     [](const VIDEO_STRUCT& v) -> long { return v.status; },
     [](VIDEO_STRUCT& v, long n) { v.status = static_cast<uint8_t>(n); }},
    {"Tape Number= %u ", 0, UINT16_MAX, [](const VIDEO_STRUCT& v) -> long { return v.number; },
     [](VIDEO_STRUCT& v, long n) { v.number = static_cast<uint16_t>(n); }},
    {"Rented to cust num=%u  ", 0, UINT16_MAX, [](const VIDEO_STRUCT& v) -> long { return v.cust_number; },
     [](VIDEO_STRUCT& v, long n) { v.cust_number = static_cast<uint16_t>(n); }},
    {"Last rented to=%u  ", 0, UINT16_MAX, [](const VIDEO_STRUCT& v) -> long { return v.last_rented_to; },
     [](VIDEO_STRUCT& v, long n) { v.last_rented_to = static_cast<uint16_t>(n); }},
    {"Next name=%u  ", 0, UINT16_MAX, [](const VIDEO_STRUCT& v) -> long { return v.next_name; },
     [](VIDEO_STRUCT& v, long n) { v.next_name = static_cast<uint16_t>(n); }},
};

const Field<CUST_STRUCT> kCustFields[] = {
    {"Cust number= %u  ", 0, UINT16_MAX, [](const CUST_STRUCT& c) -> long { return c.number; },
     [](CUST_STRUCT& c, long n) { c.number = static_cast<uint16_t>(n); }},
    // Any entry brings a deleted customer back; the value typed is not used.
    {"Cust status=%d (1=ACTIVE, 2=DELETED) ", 0, kAnyEntry, [](const CUST_STRUCT& c) -> long { return c.status; },
     [](CUST_STRUCT& c, long) {
       if (c.status == kCustDeleted) c.status = kCustActive;
     }},
    {"Have current tapes=%d ", 0, UINT16_MAX, [](const CUST_STRUCT& c) -> long { return c.current_tapes; },
     [](CUST_STRUCT& c, long n) { c.current_tapes = static_cast<uint16_t>(n); }},
    {"Index to rental %d= ", 0, UINT16_MAX, [](const CUST_STRUCT& c) -> long { return c.index_into_rented; },
     [](CUST_STRUCT& c, long n) { c.index_into_rented = static_cast<uint16_t>(n); }},
    {"Paid %d= ", 0, UINT16_MAX, [](const CUST_STRUCT& c) -> long { return c.paid; },
     [](CUST_STRUCT& c, long n) { c.paid = static_cast<uint16_t>(n); }},
};

const Field<SETUP_STRUCT> kSetupNumberFields[] = {
    {"Index_cust=%u=", 0, UINT16_MAX, [](const SETUP_STRUCT& s) -> long { return s.index_cust; },
     [](SETUP_STRUCT& s, long n) { s.index_cust = static_cast<uint16_t>(n); }},
    {"Index_tapes=%u=", 0, UINT16_MAX, [](const SETUP_STRUCT& s) -> long { return s.index_tapes; },
     [](SETUP_STRUCT& s, long n) { s.index_tapes = static_cast<uint16_t>(n); }},
};

template <int slot>
constexpr Field<RENTED_STRUCT> tape_slot_field(const char* label) {
  return {label, 0, UINT16_MAX, [](const RENTED_STRUCT& r) -> long { return r.tape_out[slot]; },
          [](RENTED_STRUCT& r, long n) { r.tape_out[slot] = static_cast<uint16_t>(n); }};
}

const Field<RENTED_STRUCT> kRentedFields[] = {
    {"customer =%d= ", 0, UINT16_MAX, [](const RENTED_STRUCT& r) -> long { return r.cust_number; },
     [](RENTED_STRUCT& r, long n) { r.cust_number = static_cast<uint16_t>(n); }},
    tape_slot_field<0>("tape1=%d= "),
    tape_slot_field<1>("tape2=%d= "),
    tape_slot_field<2>("tape3=%d= "),
    tape_slot_field<3>("tape4=%d= "),
    tape_slot_field<4>("tape5=%d= "),
    {"pointer to next=%d= ", 0, UINT16_MAX, [](const RENTED_STRUCT& r) -> long { return r.index_to_next; },
     [](RENTED_STRUCT& r, long n) { r.index_to_next = static_cast<uint16_t>(n); }},
};

void edit_tapes() {
  edit_numbered_record(" Enter video number : ", video_fp, kVideoReadError, kVideoWriteError, kTapeFields);
}

void edit_cust() {
  edit_numbered_record("Enter cust number : ", cust_fp, kCustReadError, kCustWriteError, kCustFields);
}

// The rental editor reads one entry after the record, before any field: ESC there
// leaves it.
bool go_on_to_rental_fields() {
  clreol();
  return !cancelled(get_user_entry());
}

void edit_rented() {
  edit_numbered_record("Enter rental number : ", rent_fp, kRentReadError, kRentWriteError, kRentedFields,
                       go_on_to_rental_fields);
}

// The owner's password, never shown: the label has an "X" for each character and the
// entry echoes one for each key. Empty keeps it; 1 to 7 characters replace it; a
// longer entry is refused with a beep, as the setup form refuses it.
bool edit_password(SETUP_STRUCT& setup) {
  clear_field_rows();
  cputs("pass=");
  cputs(std::string(field_text(setup.password).size(), 'X').c_str());
  cputs("= ");
  return enter_new_password(setup.password);
}

void edit_setup() {
  SETUP_STRUCT setup;
  if (read_record(setup_fp, 1, setup) != 0) {
    display_error(kSetupReadError);
    return;
  }
  if (!edit_password(setup) || !edit_fields(setup, kSetupNumberFields)) return;
  if (write_record_flushed(setup_fp, 1, setup) != 0) display_error(kSetupWriteError);
}

}  // namespace

void reset_tapes() {
  gotoxy(1, kQuestionRow);
  cputs(kWarning);
  if (!answered_yes()) return;
  const uint16_t next = reported_next_video_num();
  for (uint32_t n = 1; n < next; ++n) {
    VIDEO_STRUCT tape;
    if (read_record(video_fp, n, tape) != 0) {
      display_error(kVideoReadError);
      return;
    }
    show_progress(tape.name, sizeof tape.name);
    tape.times_rented = 0;
    tape.last_rented_to = 0;
    tape.next_name = 0;
    tape.status = kInStore;
    tape.fee = 1.00f;
    if (write_record_flushed(video_fp, n, tape) != 0) {
      display_error(kVideoWriteError);
      return;
    }
  }
}

void reset_cust() {
  gotoxy(1, kQuestionRow);
  cputs("Updating Cust Database, please Wait");
  gotoxy(1, kFieldRow);
  cputs(kWarning);
  beep();
  if (!answered_yes()) return;
  const uint16_t next = reported_next_cust_num();
  for (uint32_t n = 1; n < next; ++n) {
    CUST_STRUCT cust;
    if (read_record(cust_fp, n, cust) != 0) {
      display_error(kCustReadError);
      return;
    }
    show_progress(cust.first_name, sizeof cust.first_name);
    cust.current_tapes = 0;
    cust.index_into_rented = 0;
    cust.counter = 0;
    if (write_record_flushed(cust_fp, n, cust) != 0) {
      display_error(kCustWriteError);
      return;
    }
  }
}

void change_record() {
  static constexpr const char* kChoices[] = {"TAPES RECORD        ", "CUST RECORD         ",
                                             "SETUP RECORD        ", "RENTAL RECORD       "};
  static void (*const kEditors[])() = {edit_tapes, edit_cust, edit_setup, edit_rented};
  constexpr int kChoiceCount = 4;
  gotoxy(1, kQuestionRow);
  int choice = 0;  // none
  for (;;) {
    const int k = read_upper_key();
    if (k == key::kEsc) return;
    if (k == key::kEnter) break;
    if (k != key::kCtrlN) continue;
    // After the last kind comes none again, which leaves the row as it stands.
    choice = (choice + 1) % (kChoiceCount + 1);
    if (choice != 0) {
      gotoxy(1, kFieldRow);
      cputs(kChoices[choice - 1]);
    }
  }
  if (choice != 0) kEditors[choice - 1]();
}
