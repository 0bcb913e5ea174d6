/*
 * Builds the scripts that `tour()` plays: lists of visits, each pairing keys to type with a text
 * its screens should show. Two lists are for the store program and two for the repair program, and
 * the helpers only shorten the writing of keys. The tour types a list in order within one run of
 * the program, adds ESC once a visit's keys are used up, and then searches the frames drawn during
 * that visit. A text must therefore lie on one screen row and match exactly, spaces and case
 * included.
 */
#include "tests/damaged/store_visits.h"

#include <string>

#include "platform/backend.h"
#include "platform/keyboard.h"

namespace {

// Parentheses pick the count-and-value constructor: `ext(key::kPgDn, 3)` is three PgDn keys, where
// braces would give a list of two numbers.
TourKeys ext(int scan, int times = 1) { return TourKeys(static_cast<size_t>(times), kExtendedKey | scan); }

// The Enter is part of it, so what follows goes to the next prompt: "VD" + kOwner + "1\rN" types
// V, D, OWNER, Enter, 1, Enter, N.
const std::string kOwner = "OWNER\r";

std::string repeated(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

}  // namespace

// The screens that only read: every one ends with ESC or N before anything is saved.
std::vector<Visit> looking_visits() {
  // `menu_keys` stays 1 in these rows, so the first key is the menu's, and the visit is over as
  // soon as the menu reads again, even with keys left untyped. A row with an empty text never
  // enters `TourOutcome::reached`.
  return {
      {"tape status", tour_keys("VS1\rY2\rY4\rY5\r7\rY13\rY"), "INFORMATION FOR VIDEOTAPE # 13"},
      {"tape by name", tour_keys("VS\rS\r") + ext(key::kPgDn) + ext(key::kPgUp), "(OUT) SHOLAY"},
      {"tape by no letter", tour_keys("VS\r1\r"), " Enter movie name : "},
      {"delete tape", tour_keys("VD" + kOwner + "1\rN"), " Are You SURE to Delete ? (Y/N): "},
      {"delete rented tape", tour_keys("VD" + kOwner + "2\r "), "Videotape is currently rented"},
      {"overdue list", tour_keys("VL   "), "DON"},
      {"star search", tour_keys("VTREKHA\r     "), "NAMAK HARAAM(REKHA,REKHA,)"},
      {"customer status", tour_keys("CS1\rY2\rY3\rY4\r5\rY"), "INFORMATION ABOUT  5"},
      {"customer by name", tour_keys("CS\rP\r"), "PATEL, ASHA"},
      {"history", tour_keys("CH1\r    "), "ANAND"},
      {"delete customer", tour_keys("CD" + kOwner + "5\rN"), "Are you SURE to delete ? (Y/N): "},
      {"delete renter", tour_keys("CD" + kOwner + "1\r "), "Currently renting videotape(s)"},
      {"setup form", tour_keys("B" + kOwner + "S\r\r\r" + std::string(10, '\r') + "N"), "Member valid days for "},
      {"tally", tour_keys("B" + kOwner + "D"), "RENTED      RECEIPTS"},
      // The lists, letters and labels print without a key read after: the printed
      // bytes show how far they went.
      {"tape list", tour_keys("B" + kOwner + "V1\rN"), "Do You Want to Sort the Videotapes ?(Y/N)"},
      {"customer list", tour_keys("B" + kOwner + "C "), ""},
      {"membership", tour_keys("B" + kOwner + "M1\rN"), "Do You Want To CHANGE membership status?"},
      {"letters", tour_keys("B" + kOwner + "Lletter\r1\r\r"), " Is ABOVE information CORRECT ? (Y/N).."},
      {"labels", tour_keys("B" + kOwner + "A1\r5\r\r"), "Enter the Last Customer's number to Print: "},
      {"inventory", tour_keys("B" + kOwner + "IS1\r"), "POPCORN"},
      {"tape record", TourKeys{key::kCtrlZ} + tour_keys(kOwner) + TourKeys{key::kCtrlN, key::kEnter} + tour_keys("4\r"),
       ""},
      {"setup record", TourKeys{key::kCtrlZ} + tour_keys(kOwner) + TourKeys{key::kCtrlN, key::kCtrlN, key::kCtrlN,
                                                                           key::kEnter},
       "pass="},
      {"rental record", TourKeys{key::kCtrlZ} + tour_keys(kOwner) +
                            TourKeys{key::kCtrlN, key::kCtrlN, key::kCtrlN, key::kCtrlN, key::kEnter} + tour_keys("2\r"),
       ""},
      {"repair and back", tour_keys("F"), ""},
  };
}

// The screens that write: renting, returning, adding, the sort, and the lookups the
// sort rebuilt.
std::vector<Visit> working_visits() {
  // Each visit works on what the ones before it wrote, so moving a row can change what later rows
  // find. Some names also occur in `looking_visits()`; `reached` is keyed by name, so one tour of
  // both lists could not tell them apart.
  return {
      {"rent", tour_keys("R5\r1\r6\r\rYY"), "Total Rental Charges: $"},
      {"rent to a debtor", tour_keys("R1\rY13\r\rYN"), "Total Rental Charges: $"},
      {"return", tour_keys("T2\r4\r\rY"), "Total Late Fees: $"},
      {"return the last", tour_keys("T3\r\rY"), "Total Late Fees: $"},
      {"return to a debtor", tour_keys("T7\r8\r\rYY"), "Total Late Fees: $"},
      {"add tape", tour_keys("VASHO\rY1\rY"), "Assigned Number(s): "},
      {"add customer", tour_keys("CANEWMAN\rPAUL\r1 MAIN ST\rSPRINGFIELD\r5551234\rY"), ""},
      {"membership", tour_keys("B" + kOwner + "M5\rY"), "Do You Want To CHANGE membership status?"},
      {"clear history", tour_keys("B" + kOwner + "H5\r"), "Enter the Customer Number: "},
      {"sort", tour_keys("MY"), ""},
      {"tape by name", tour_keys("VS\rS\r"), "(IN ) SHAAN"},
      {"customer by name", tour_keys("CS\rP\r"), "PATEL, ASHA"},
      // The owner's resets of every tape and customer, last: nothing is out after them.
      {"reset tapes", TourKeys{key::kCtrlD} + tour_keys(kOwner + "Y\r"), " WARNING: Do you REALLY want to do this "},
      {"reset customers", TourKeys{key::kCtrlE} + tour_keys(kOwner + "Y\r"), " WARNING: Do you REALLY want to do this "},
  };
}

// The repair program's editors and repairs, the chains first, while they are as the
// damage left them.
std::vector<Visit> repair_visits() {
  // The number is the menu entry, reached by that many Downs from the first, so the menu must
  // start there each time. "change fees" types Down, Down, Enter as its 3 menu keys, then 2.50 and
  // Enter ten times, 50 keys more.
  return {
      repair_visit("customer editor", 0, tour_keys("\r1\r\r\r\r\r"), "Index to rental "),
      repair_visit("tape editor", 1, tour_keys("\r2\r\r\r\r\r\r\r"), "Exta= "),
      repair_visit("fix rental", 3, {}, " FIX RENTAL "),
      repair_visit("fix customers", 0, tour_keys("\r\rY\r"), "Correcting Cust Database, please Wait"),
      repair_visit("fix tapes", 1, tour_keys("\r\rY\r"), " FIX VIDEOTAPES "),
      repair_visit("change fees", 2, tour_keys(repeated("2.50\r", 10)), " Change fees "),
  };
}

// Four Downs and Enter choose the entry, and seven keys answer its screens.
std::vector<Visit> fix_everything_visits() { return {repair_visit("fix everything", 4, tour_keys("Y\rY\r\r\r\r"), " FIX ALL ")}; }

