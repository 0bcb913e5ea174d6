// Both programs on damaged data files: for each file, each kind of damage, a tour of
// every screen that reads it. Neither program may crash (the sanitize build checks
// every read), hang or go round in a loop; the screens that only look change no
// file; and where the data cannot be used, the screen says so.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "common/catalogue.h"
#include "common/records.h"
#include "common/rental_chain.h"
#include "common/ui/window_stack.h"
#include "platform/clock.h"
#include "platform/keyboard.h"
#include "tests/damaged/screen_tour.h"
#include "tests/damaged/store_visits.h"
#include "tests/support/index_fixtures.h"
#include "tests/support/rental_fixtures.h"
#include "tests/support/store_fixture.h"

namespace {

namespace fs = std::filesystem;

// The headless clock's start, 2026-01-01 00:00, is the store's today.
constexpr int32_t kToday = 1767225600;

// ---- the sound store --------------------------------------------------------------

// Smith has six tapes out (a chain of two links) and owes for them, Patel is a member
// with two, Jones has one late, Khan is deleted and Adams has returned his one tape.
StoreRecords sound_records() {
  StoreRecords store;
  const char* const titles[][2] = {{"ROCKY", "SYLVESTER"}, {"SHOLAY", "AMITABH"}, {"DEEWAR", "AMITABH"},
                                   {"DON", "AMITABH"},     {"ZANJEER", "PRAN"},   {"GUIDE", "DEV ANAND"},
                                   {"ANAND", "RAJESH"},    {"MILI", "JAYA"},      {"NAMAK HARAAM", "REKHA"},
                                   {"BOBBY", "DIMPLE"},    {"COOLIE", "REKHA"},   {"TRISHUL", "REKHA"},
                                   {"KAALIA", "PARVEEN"},  {"SHAAN", "SHASHI"}};
  for (const auto& title : titles) add_tape_record(store, title[0], title[1], "REKHA");
  store.tape(5).status = kDeleted;
  store.tape(9).rating = 3;
  store.tape(11).category = 'C';
  add_customer_record(store, "SMITH", "JOHN");
  add_customer_record(store, "PATEL", "ASHA");
  add_customer_record(store, "JONES", "MARY");
  add_customer_record(store, "KHAN", "AMIR");
  add_customer_record(store, "ADAMS", "ROSE");
  store.customer(2).member = kMemberMark;
  store.customer(4).status = kCustDeleted;
  for (uint16_t tape = 7; tape <= 12; ++tape) rent_tape(store, 1, tape, kToday - 2 * kSecondsPerDay);
  store.customer(1).paid = 1;
  rent_tape(store, 2, 2, kToday - 2 * kSecondsPerDay);
  rent_tape(store, 2, 3, kToday - 2 * kSecondsPerDay);
  rent_tape(store, 3, 4, kToday - 10 * kSecondsPerDay);
  store.tape(4).status = kLate;
  rent_tape(store, 5, 1, kToday - 20 * kSecondsPerDay);
  return_tape(store, 1);
  return store;
}

SETUP_STRUCT sound_setup() {
  SETUP_STRUCT setup{};
  copy_field(setup.password, "OWNER");
  setup.member_period = 7;
  setup.late_fee = 1.5f;
  setup.max_rentals = 10;
  setup.label_spacing = 2;
  setup.ind_late = setup.pak_late = setup.drama_late = setup.bungl_late = setup.gujrt_late = setup.tamil_late =
      setup.norat_late = setup.mal_late = setup.kan_late = setup.songs_late = 7;
  return setup;
}

std::vector<ITEMS_STRUCT> sound_items() {
  std::vector<ITEMS_STRUCT> items;
  for (const char* name : {"POPCORN", "COLA", "BLANK TAPE"}) {
    ITEMS_STRUCT item{};
    copy_field(item.name, name);
    item.number = static_cast<uint16_t>(items.size() + 1);
    item.status = 1;
    item.retail = 1.25f;
    item.qty = 12;
    items.push_back(item);
  }
  return items;
}

std::vector<CatalogueTitle> catalogue_titles() {
  return {{"SHOLAY", "AMITABH", "DHARMENDRA", "HEMA", 1, 'A', 2.5f},
          {"SHOLAY 2", "AMITABH", "", "", 1, 'A', 2.5f},
          {"SILSILA", "AMITABH", "REKHA", "JAYA", 3, 'F', 2.0f},
          {"MUGHAL E AZAM", "DILIP", "MADHUBALA", "", 3, 'G', 3.0f}};
}

// ---- the damages ----------------------------------------------------------------

using Bytes = std::vector<uint8_t>;

struct DataFile {
  const char* name;
  size_t record_size;
  bool read_by_repair;  // the repair program reads it too
};

const DataFile kDataFiles[] = {
    {"cust", sizeof(CUST_STRUCT), true},         {"tapes", sizeof(VIDEO_STRUCT), true},
    {"star", sizeof(VIDEO2_STRUCT), true},       {"rental", sizeof(RENTED_STRUCT), true},
    {"hist", sizeof(HIST_STRUCT), false},        {"setup", sizeof(SETUP_STRUCT), false},
    {"tally", sizeof(TALLY_STRUCT), false},      {"cust.index", sizeof(CUST_INDEX), false},
    {"video.index", sizeof(VIDEO_INDEX), false}, {"alpha.ind", sizeof(ALPHA_STRUCT), false},
    {"star.index", sizeof(VIDEO_INDEX), false},  {"invet", sizeof(ITEMS_STRUCT), false},
    {"tapes.ref", sizeof(VIDEO_STRUCT), false},  {"star.ref", sizeof(VIDEO2_STRUCT), false},
    {"ralpha.ind", sizeof(ALPHA_STRUCT), false}, {"rvideo.ind", sizeof(VIDEO_INDEX), false},
};

const DataFile& data_file(const std::string& name) {
  for (const DataFile& f : kDataFiles)
    if (name == f.name) return f;
  throw std::invalid_argument("no data file " + name);
}

// The records of a file's bytes, changed by `change` and put back; whatever follows
// the last whole record stays.
template <typename R>
void change_records(Bytes& bytes, const std::function<void(std::vector<R>&)>& change) {
  std::vector<R> records(bytes.size() / sizeof(R));
  if (!records.empty()) std::memcpy(records.data(), bytes.data(), records.size() * sizeof(R));
  change(records);
  std::memcpy(bytes.data(), records.data(), std::min(bytes.size(), records.size() * sizeof(R)));
}

// A damage that applies to any file, by its record size.
using Damage = std::function<void(Bytes&, size_t record_size)>;

void make_empty(Bytes& b, size_t) { b.clear(); }
// The last record cut in half.
void cut_last_record(Bytes& b, size_t size) {
  if (b.size() >= size) b.resize(b.size() - size / 2);
}
void leave_one_byte(Bytes& b, size_t) { b.resize(std::min<size_t>(b.size(), 1)); }
// Three stray bytes after the last record.
void add_odd_tail(Bytes& b, size_t) { b.insert(b.end(), {0xA5, 0x00, 0x5A}); }
// Every byte random, the same for the same file.
void fill_with_garbage(Bytes& b, size_t size) {
  std::mt19937 draw(static_cast<uint32_t>(b.size() * 31 + size));
  for (uint8_t& byte : b) byte = static_cast<uint8_t>(draw());
}
// Every byte 0xFF: the largest numbers, -1 in signed fields, NaN fees, text with no end.
void fill_with_ones(Bytes& b, size_t) { std::fill(b.begin(), b.end(), 0xFF); }

const struct {
  const char* name;
  Damage damage;
} kEveryFileDamages[] = {
    {"empty", make_empty},          {"cut_short", cut_last_record},     {"one_byte", leave_one_byte},
    {"odd_tail", add_odd_tail},     {"garbage", fill_with_garbage},     {"all_ones", fill_with_ones},
};

// Fields no clerk could have typed: text that fills its field to the last byte.
template <size_t N>
void fill_field(char (&field)[N], char c) {
  std::memset(field, c, N);
}

// ---- the test ---------------------------------------------------------------------

using Files = std::map<std::string, Bytes>;

struct DamageRow {
  std::string name;  // for the test's name: file and damage
  std::string file;  // "" for the sound store
  std::function<void(Bytes&)> damage;
  // Messages that must be shown, exact, somewhere in the tours; and notices, texts
  // that must stand somewhere on the screen.
  std::vector<std::string> messages = {};
  std::vector<std::string> notices = {};
};

void PrintTo(const DamageRow& row, std::ostream* os) { *os << row.name; }

std::string test_name_of(std::string name) {
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

// What the tours of one damage did.
struct Tours {
  TourOutcome looked, worked;
  std::vector<TourOutcome> repairs;  // when the repair program reads the file
  std::vector<std::string> changed;  // what the looking tour changed, in words
  std::string printed;               // what the printer got from the looking tour
};

// The sound store in a folder of its own, written afresh with a damage for each tour.
class DamagedStore : public StoreTest {
 protected:
  // Writes the sound store into the working directory: the five files of tapes and
  // customers, their name indexes and letter table as a sort leaves them, the setup and
  // day records, the shop items, the reference catalogue and a letter to print.
  static void write_sound_store() {
    const StoreRecords store = sound_records();
    write_store(store);
    std::vector<IndexedName> customers = sorted_names(store.customers), tapes = sorted_names(store.tapes);
    write_name_index("cust.index", index_entries(customers));
    write_name_index("video.index", index_entries(tapes));
    write_letter_table("alpha.ind", first_positions(customers), first_positions(tapes));
    write_records("star.index", std::vector<VIDEO_INDEX>{});
    write_records("setup", std::vector<SETUP_STRUCT>{sound_setup()});
    write_records("tally", std::vector<TALLY_STRUCT>{{kToday - 3600, 4, 10.0f, 2, 3.0f}});
    write_records("invet", sound_items());
    std::string error;
    ASSERT_TRUE(write_catalogue(".", catalogue_titles(), &error)) << error;
    std::ofstream("letter") << "Dear customer,\nyour tapes are due.\n";
  }

  void SetUp() override {
    StoreTest::SetUp();
    // The store program syncs its files after every command: in memory, where the
    // machine has a folder for it, that costs nothing.
    const fs::path memory = "/dev/shm";
    if (fs::is_directory(memory) && access(memory.c_str(), W_OK) == 0) {
      work_ = memory / ("zam-damaged-" + std::to_string(getpid()));
      fs::create_directory(work_);
      fs::current_path(work_);
    }
    write_sound_store();
    sound_ = folder_files();
  }
  void TearDown() override {
    StoreTest::TearDown();
    std::error_code ignored;
    if (!work_.empty()) fs::remove_all(work_, ignored);
  }

  static Files folder_files() {
    Files files;
    for (const auto& entry : fs::directory_iterator("."))
      if (entry.is_regular_file()) files[entry.path().filename().string()] = file_bytes(entry.path().string());
    return files;
  }

  // The sound store with `damage` done to `file` ("" for none), written afresh.
  Files write_damaged_store(const std::string& file, const std::function<void(Bytes&)>& damage) {
    for (const auto& entry : fs::directory_iterator(".")) fs::remove_all(entry.path());
    Files files = sound_;
    if (!file.empty()) damage(files.at(file));
    for (const auto& [name, bytes] : files) write_file(name, bytes.data(), bytes.size());
    return files;
  }

  TourOutcome run_tour(TouredProgram program, const std::vector<Visit>& visits) {
    keys = HeadlessBackend();
    console_reset();
    keyboard_reset();
    window_stack_reset();
    TourOutcome outcome = tour(program, visits, keys);
    if (!outcome.failure.empty()) outcome.failure += "\nthe screen then:\n" + screen_text();
    for (const std::string& m : messages_shown()) shown_.insert(m);
    for (const std::string& n : notices_)
      for (const Frame& f : keys.frames)
        if (frame_shows(f, n)) noticed_.insert(n);
    return outcome;
  }

  // Every message window's text of the recorded frames.
  std::vector<std::string> messages_shown() const {
    std::vector<std::string> out;
    constexpr int kTopY = 10, kTextX = 7, kTextY = 11;
    constexpr unsigned char kTopLeft = 218, kTopRight = 191;
    for (const Frame& f : keys.frames) {
      if (f.cells[kTopY - 1][4].ch != kTopLeft) continue;
      std::string top;
      for (const Cell& c : f.cells[kTopY - 1]) top += static_cast<char>(c.ch);
      if (top.find(" Message ") == std::string::npos && top.find(" WARNING ") == std::string::npos) continue;
      const size_t corner = top.find(static_cast<char>(kTopRight), 5);
      if (corner == std::string::npos || corner < kTextX + 2) continue;
      std::string text;
      for (size_t x = kTextX - 1; x + 3 <= corner; ++x) text += static_cast<char>(f.cells[kTextY - 1][x].ch);
      if (std::find(out.begin(), out.end(), text) == out.end()) out.push_back(text);
    }
    return out;
  }

  // The tours of every screen, each on the store afresh with `damage` done to `file`:
  // the screens that look, then those that write, then the repair program's.
  Tours tour_everything(const std::string& file, const std::function<void(Bytes&)>& damage) {
    Tours tours;
    Files before = write_damaged_store(file, damage);
    tours.looked = run_tour(TouredProgram::store, looking_visits());
    Files after = folder_files();
    after.erase(".zam.lock");
    tours.printed.assign(after["printer.out"].begin(), after["printer.out"].end());
    after.erase("printer.out");
    // Start-up puts the default record over a setup record that is not there whole.
    if (file == "setup" && before.at("setup").size() < sizeof(SETUP_STRUCT)) {
      after.erase("setup");
      before.erase("setup");
    }
    for (const auto& [name, bytes] : before)
      if (after.count(name) == 0 || after.at(name) != bytes) tours.changed.push_back("changed " + name);
    for (const auto& [name, bytes] : after)
      if (before.count(name) == 0) tours.changed.push_back("made " + name);

    write_damaged_store(file, damage);
    tours.worked = run_tour(TouredProgram::store, working_visits());
    if (file.empty() || data_file(file).read_by_repair) {
      write_damaged_store(file, damage);
      tours.repairs.push_back(run_tour(TouredProgram::repair, repair_visits()));
      write_damaged_store(file, damage);
      tours.repairs.push_back(run_tour(TouredProgram::repair, fix_everything_visits()));
    }
    return tours;
  }

  Files sound_;
  std::vector<std::string> notices_;  // to look for on the screen
  std::set<std::string> shown_, noticed_;
  fs::path work_;
};

class DamagedFiles : public DamagedStore, public ::testing::WithParamInterface<DamageRow> {};

TEST_P(DamagedFiles, EveryScreenCopesAndSaysWhatCannotBeUsed) {
  const DamageRow& row = GetParam();
  notices_ = row.notices;

  const Tours tours = tour_everything(row.file, row.damage);

  EXPECT_TRUE(tours.looked.ended) << tours.looked.failure;
  EXPECT_TRUE(tours.worked.ended) << tours.worked.failure;
  for (const TourOutcome& r : tours.repairs) EXPECT_TRUE(r.ended) << r.failure;
  for (const std::string& change : tours.changed) ADD_FAILURE() << "a screen that only looks " << change;
  // Whatever a record held, the day's takings are still amounts after the writing tour.
  const std::vector<TALLY_STRUCT> day = read_records<TALLY_STRUCT>("tally");
  if (row.file != "tally" && !day.empty()) {
    const float rental_fees = day[0].total_rental_fees, late_fees = day[0].total_late_fees;
    EXPECT_TRUE(std::isfinite(rental_fees) && std::isfinite(late_fees))
        << "the tally holds " << rental_fees << " and " << late_fees;
  }
  for (const std::string& m : row.messages) EXPECT_EQ(shown_.count(m), 1u) << "not shown: \"" << m << "\"";
  for (const std::string& n : row.notices) EXPECT_EQ(noticed_.count(n), 1u) << "never on the screen: \"" << n << "\"";
  // ZAM_DAMAGED_MESSAGES lists what each row showed, for writing a row's messages.
  if (std::getenv("ZAM_DAMAGED_MESSAGES") != nullptr)
    for (const std::string& m : shown_) std::printf("  %s: \"%s\"\n", row.name.c_str(), m.c_str());
}

// The tours' keys reach the screens they are meant for, on a store where nothing
// stands in their way: so that on the damaged stores they read what those screens read.
TEST_F(DamagedStore, OnTheSoundStoreEveryVisitReachesItsScreenAndNothingIsTold) {
  const Tours tours = tour_everything("", nullptr);

  for (const std::string& m : shown_) ADD_FAILURE() << "the sound store showed \"" << m << "\"";
  for (const std::string& change : tours.changed) ADD_FAILURE() << "a screen that only looks " << change;
  // The tape list of type 1, the customer list, the letter and Adams's label.
  for (const char* text : {"ANAND(RAJESH,REKHA,)", "SMITH", "your tapes are due", "ADAMS"})
    EXPECT_NE(tours.printed.find(text), std::string::npos) << "nothing printed shows \"" << text << "\"";
  ASSERT_EQ(tours.repairs.size(), 2u);
  for (const auto& [visits, outcome] :
       {std::pair{looking_visits(), tours.looked}, std::pair{working_visits(), tours.worked},
        std::pair{repair_visits(), tours.repairs[0]}, std::pair{fix_everything_visits(), tours.repairs[1]}}) {
    EXPECT_TRUE(outcome.ended) << outcome.failure;
    for (const Visit& v : visits)
      if (!v.reached.empty() && outcome.reached.count(v.name) == 0)
        ADD_FAILURE() << "the keys of \"" << v.name << "\" do not reach \"" << v.reached << "\"";
  }
}

// A damage to the records of one file, by record number.
template <typename R>
std::function<void(Bytes&)> records_damage(std::function<void(std::vector<R>&)> change) {
  return [change](Bytes& b) { change_records<R>(b, change); };
}

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInfinity = std::numeric_limits<float>::infinity();

// Links and numbers that lead nowhere or round in a circle, and fields no clerk could
// have typed. Record numbers are those of the sound store: Smith's chain is links 1
// and 2, Patel's 3, Jones's 4.
std::vector<DamageRow> link_rows() {
  using Rentals = std::vector<RENTED_STRUCT>;
  using Customers = std::vector<CUST_STRUCT>;
  using Tapes = std::vector<VIDEO_STRUCT>;
  using Stars = std::vector<VIDEO2_STRUCT>;
  using Hists = std::vector<HIST_STRUCT>;
  using Setups = std::vector<SETUP_STRUCT>;
  using Tallies = std::vector<TALLY_STRUCT>;
  using Entries = std::vector<CUST_INDEX>;
  using Letters = std::vector<ALPHA_STRUCT>;
  using Items = std::vector<ITEMS_STRUCT>;
  return {
      // Smith's two links full and round in a circle: renting to him walks it.
      {"rental_chain_loops", "rental", records_damage<RENTED_STRUCT>([](Rentals& r) {
         r[1].index_to_next = 1;
         for (int slot = 1; slot < kChainSlots; ++slot) r[1].tape_out[slot] = static_cast<uint16_t>(slot);
       }),
       {"RENTED_FILE_PROBLEM, <ESC> to go back", " Looping chains cut: 1, first customer 1, <ESC> to continue "}},
      {"rental_chain_loops_on_itself", "rental",
       records_damage<RENTED_STRUCT>([](Rentals& r) { r[2].index_to_next = 3; }),
       {"RENTED_FILE_PROBLEM", " Looping chains cut: 1, first customer 2, <ESC> to continue "}},
      {"rental_link_past_end", "rental", records_damage<RENTED_STRUCT>([](Rentals& r) { r[0].index_to_next = 60000; }),
       {"RENTED_FILE_PROBLEM, <ESC> to go back", "Rent file read error, <ESC> to go back"}},
      {"rental_tape_past_end", "rental", records_damage<RENTED_STRUCT>([](Rentals& r) {
         r[2].tape_out[1] = 65535;
         r[3].tape_out[0] = 0;
       }),
       {" Video file read error, <ESC> to continue "}},
      // Renting must not file a tape in a link that is not the renter's: a link marked
      // free is handed out again, and one of another chain is that customer's.
      {"rental_link_of_another", "rental", records_damage<RENTED_STRUCT>([](Rentals& r) { r[1].cust_number = 3; }),
       {"RENTED_FILE_PROBLEM, <ESC> to go back"}},
      {"rental_link_marked_free", "rental", records_damage<RENTED_STRUCT>([](Rentals& r) { r[1].cust_number = 0; }),
       {"RENTED_FILE_PROBLEM, <ESC> to go back"}},
      {"cust_head_past_end", "cust", records_damage<CUST_STRUCT>([](Customers& c) { c[0].index_into_rented = 60000; }),
       {"RENTED_FILE_PROBLEM, <ESC> to go back"}},
      {"cust_head_zero", "cust", records_damage<CUST_STRUCT>([](Customers& c) { c[1].index_into_rented = 0; }),
       {"Rent file read error, <ESC> to go back"}},
      {"cust_heads_shared", "cust", records_damage<CUST_STRUCT>([](Customers& c) { c[2].index_into_rented = 1; }),
       {"RENTED_FILE_PROBLEM"}},
      {"cust_count_huge", "cust", records_damage<CUST_STRUCT>([](Customers& c) {
         c[0].current_tapes = 65535;
         c[2].current_tapes = 101;
       }),
       {"Warning: Customer Has maximum videotapes"}},
      {"cust_count_too_high", "cust", records_damage<CUST_STRUCT>([](Customers& c) { c[1].current_tapes = 9; })},
      {"cust_fields_wild", "cust", records_damage<CUST_STRUCT>([](Customers& c) {
         for (CUST_STRUCT& cust : c) {
           fill_field(cust.last_name, 'W');
           fill_field(cust.first_name, 'F');
           fill_field(cust.street, 'S');
           fill_field(cust.town_and_state, 'T');
           fill_field(cust.phone_number, '9');
         }
         c[2].number = 60000;
         c[2].status = 7;
         c[4].paid = 65535;
         c[4].member = 1;
         c[4].tapes_in_hist = 65535;
       }),
       {" Cust file read error, <ESC> to continue "}},
      {"tapes_renter_past_end", "tapes", records_damage<VIDEO_STRUCT>([](Tapes& t) { t[3].cust_number = 60000; }),
       {" Cust file read error, <ESC> to continue "}},
      {"tapes_renter_zero", "tapes", records_damage<VIDEO_STRUCT>([](Tapes& t) { t[1].cust_number = 0; })},
      {"tapes_renter_deleted", "tapes", records_damage<VIDEO_STRUCT>([](Tapes& t) { t[2].cust_number = 4; })},
      // A fee that is no amount is refused at the counter, never charged.
      {"tapes_fees_not_amounts", "tapes", records_damage<VIDEO_STRUCT>([](Tapes& t) {
         t[0].fee = kNaN;
         t[5].fee = kInfinity;
         t[12].fee = -kInfinity;
       }), {}, {" Invalid Videotape Number"}},
      {"tapes_fields_wild", "tapes", records_damage<VIDEO_STRUCT>([](Tapes& t) {
         for (VIDEO_STRUCT& tape : t) fill_field(tape.name, 'N');
         t[0].fee = kNaN;
         t[0].rating = 200;
         t[0].category = 0;
         t[5].fee = -1e30f;
         t[12].fee = kInfinity;
         t[13].number = 60000;
         t[13].times_rented = 65535;
         t[3].date_rented = std::numeric_limits<int32_t>::min();
         t[6].date_rented = std::numeric_limits<int32_t>::max();
         t[8].status = 0;
       }),
       {" Video file read error, <ESC> to continue "}},
      {"star_fields_wild", "star", records_damage<VIDEO2_STRUCT>([](Stars& s) {
         for (VIDEO2_STRUCT& star : s) {
           fill_field(star.star1, 'R');
           fill_field(star.star2, 'E');
           fill_field(star.star3, 'K');
           star.number = 60000;
         }
       })},
      {"hist_tapes_past_end", "hist", records_damage<HIST_STRUCT>([](Hists& h) {
         h[0].tape_num[1] = 65535;
         h[0].tape_num[2] = 60000;
       }),
       {" Video file read error, <ESC> to continue "}},
      {"hist_ring_full", "hist", records_damage<HIST_STRUCT>([](Hists& h) {
         for (int slot = 0; slot < kHistSlots; ++slot) h[0].tape_num[slot] = static_cast<uint16_t>(slot % 14 + 1);
       })},
      // The password stays, so that the owner's screens behind it are reached.
      {"setup_values_wild", "setup", records_damage<SETUP_STRUCT>([](Setups& s) {
         s[0].late_fee = kNaN;
         s[0].max_rentals = 65535;
         s[0].label_spacing = -32768;
         s[0].index_cust = s[0].index_tapes = 65535;
         s[0].ind_late = -32768;
         s[0].pak_late = 32767;
         s[0].drama_late = -1;
       }), {"ERROR: Setup File Access Error - See ZAM User's Manual"}},
      {"setup_late_fee_infinite", "setup",
       records_damage<SETUP_STRUCT>([](Setups& s) { s[0].late_fee = -kInfinity; }),
       {"ERROR: Setup File Access Error - See ZAM User's Manual"}},
      {"setup_values_huge", "setup", records_damage<SETUP_STRUCT>([](Setups& s) {
         s[0].late_fee = 1e30f;
         s[0].max_rentals = 0;
         s[0].label_spacing = 300;
       })},
      {"setup_password_unterminated", "setup",
       records_damage<SETUP_STRUCT>([](Setups& s) { fill_field(s[0].password, 'O'); })},
      {"tally_today_not_numbers", "tally", records_damage<TALLY_STRUCT>([](Tallies& t) {
         t[0].total_rental_fees = kNaN;
         t[0].total_late_fees = kInfinity;
         t[0].tapes_rented = t[0].tapes_returned = 65535;
       }),
       {"Tally file read problem,<ESC> to go back"}},
      {"tally_date_wild", "tally", records_damage<TALLY_STRUCT>([](Tallies& t) {
         t[0].date_time = std::numeric_limits<int32_t>::min();
       })},
      {"cust_index_numbers_past_end", "cust.index", records_damage<CUST_INDEX>([](Entries& e) {
         for (CUST_INDEX& entry : e) entry.number = 60000;
       }),
       {" Cust file read error, <ESC> to continue "}},
      {"cust_index_numbers_zero", "cust.index", records_damage<CUST_INDEX>([](Entries& e) {
         for (CUST_INDEX& entry : e) entry.number = 0;
       }),
       {"Fetal error detected, <ESC> and Run (Fix Database)", " Cust file read error, <ESC> to continue "}},
      {"cust_index_names_unterminated", "cust.index", records_damage<CUST_INDEX>([](Entries& e) {
         for (CUST_INDEX& entry : e) fill_field(entry.name, 'P');
       })},
      {"video_index_numbers_past_end", "video.index", records_damage<CUST_INDEX>([](Entries& e) {
         for (CUST_INDEX& entry : e) entry.number = 60000;
       }),
       {" Video file read error, <ESC> to continue "}},
      {"video_index_no_end", "video.index", records_damage<CUST_INDEX>([](Entries& e) {
         for (CUST_INDEX& entry : e) {
           fill_field(entry.name, 'S');
           entry.next = 1;
         }
       })},
      {"alpha_positions_past_end", "alpha.ind", records_damage<ALPHA_STRUCT>([](Letters& l) {
         for (ALPHA_STRUCT& letter : l) letter.cust = letter.tapes = 65535;
       })},
      {"alpha_positions_at_head", "alpha.ind", records_damage<ALPHA_STRUCT>([](Letters& l) {
         for (ALPHA_STRUCT& letter : l) letter.cust = letter.tapes = 1;
       })},
      {"invet_fields_wild", "invet", records_damage<ITEMS_STRUCT>([](Items& i) {
         for (ITEMS_STRUCT& item : i) {
           fill_field(item.name, 'P');
           item.number = 60000;
           item.qty = 65535;
           item.retail = kNaN;
         }
       })},
      {"rvideo_numbers_past_end", "rvideo.ind", records_damage<CUST_INDEX>([](Entries& e) {
         for (CUST_INDEX& entry : e) entry.number = 60000;
       })},
      {"ralpha_positions_past_end", "ralpha.ind", records_damage<ALPHA_STRUCT>([](Letters& l) {
         for (ALPHA_STRUCT& letter : l) letter.tapes = 65535;
       })},
  };
}

// What the damages of every file must be told with, by row: the records a screen
// needs and cannot read. A stray tail is no damage to tell, nor is text that is not
// what a clerk typed; the shop items and the reference catalogue are looked up, and
// what cannot be found there is simply not found.
const std::map<std::string, std::vector<std::string>> kEveryFileMessages = {
    {"cust_empty", {" Cust file read error, <ESC> to continue ", " Invalid number entered, hit <ESC> to go back"}},
    {"cust_one_byte", {" Cust file read error, <ESC> to continue "}},
    {"cust_cut_short", {" cust file read error, <ESC> to continue "}},
    {"cust_garbage", {" Cust file read error, <ESC> to continue "}},
    {"cust_all_ones", {" Cust file read error, <ESC> to continue "}},
    {"tapes_empty", {" Video file read error, <ESC> to continue ", " Invalid number entered, hit <ESC> to go back"}},
    {"tapes_one_byte", {" Video file read error, <ESC> to continue "}},
    {"tapes_cut_short", {" Video file read error, <ESC> to continue "}},
    {"tapes_garbage", {" Video file read error, <ESC> to continue "}},
    {"tapes_all_ones", {" Video file read error, <ESC> to continue "}},
    {"star_empty", {" star  file read error, <ESC> to continue ", " Star file read error, <ESC> to continue "}},
    {"star_one_byte", {" star  file read error, <ESC> to continue "}},
    {"star_cut_short", {" Star file read error, <ESC> to continue "}},
    {"rental_empty", {"RENTED_FILE_PROBLEM, <ESC> to go back", "Rent file read error, <ESC> to go back"}},
    {"rental_one_byte", {"RENTED_FILE_PROBLEM, <ESC> to go back"}},
    {"rental_garbage", {"RENTED_FILE_PROBLEM, <ESC> to go back"}},
    {"rental_all_ones", {"RENTED_FILE_PROBLEM, <ESC> to go back"}},
    {"hist_empty", {" Hist file read error, <ESC> to continue "}},
    {"hist_one_byte", {" Hist file read error, <ESC> to continue "}},
    {"hist_cut_short", {" Hist file read error, <ESC> to continue "}},
    {"hist_garbage", {" Video file read error, <ESC> to continue "}},
    {"hist_all_ones", {" Video file read error, <ESC> to continue "}},
    // A late fee of all ones is no amount.
    {"setup_all_ones", {"ERROR: Setup File Access Error - See ZAM User's Manual"}},
    {"tally_empty", {"Tally file read problem,<ESC> to go back"}},
    {"tally_one_byte", {"Tally file read problem,<ESC> to go back"}},
    {"tally_cut_short", {"Tally file read problem,<ESC> to go back"}},
    {"cust.index_empty", {" Cust index read error, <ESC> and sort the database"}},
    {"cust.index_one_byte", {" Cust index read error, <ESC> and sort the database"}},
    {"cust.index_cut_short", {" Cust index read error, <ESC> and sort the database"}},
    {"cust.index_garbage", {" cust file read error, <ESC> to continue "}},
    {"cust.index_all_ones", {" cust file read error, <ESC> to continue "}},
    {"video.index_empty", {" Tapes index read error, <ESC> and sort the database"}},
    {"video.index_one_byte", {" Tapes index read error, <ESC> and sort the database"}},
    {"video.index_cut_short", {" Tapes index read error, <ESC> and sort the database"}},
    {"video.index_garbage", {" Tapes index read error, <ESC> to continue "}},
    {"video.index_all_ones", {" Tapes index read error, <ESC> to continue "}},
    {"alpha.ind_empty", {" Alpha index file read error, <ESC> and sort the database"}},
    {"alpha.ind_one_byte", {" Alpha index file read error, <ESC> and sort the database"}},
};

std::vector<DamageRow> damage_rows() {
  std::vector<DamageRow> rows;
  for (const DataFile& f : kDataFiles)
    for (const auto& d : kEveryFileDamages) {
      const size_t size = f.record_size;
      Damage damage = d.damage;
      const std::string name = std::string(f.name) + "_" + d.name;
      auto told = kEveryFileMessages.find(name);
      rows.push_back({name, f.name, [damage, size](Bytes& b) { damage(b, size); },
                      told == kEveryFileMessages.end() ? std::vector<std::string>{} : told->second});
    }
  for (DamageRow& row : link_rows()) rows.push_back(std::move(row));
  return rows;
}

INSTANTIATE_TEST_SUITE_P(Rows, DamagedFiles, ::testing::ValuesIn(damage_rows()),
                         [](const ::testing::TestParamInfo<DamageRow>& row) { return test_name_of(row.param.name); });

// Jones's chain names Smith's first link: taking back Jones's tape must not free
// Smith's links, which hold his six tapes; the clerk is told instead.
TEST_F(DamagedStore, AReturnNeverFreesTheLinksOfAnotherCustomersChain) {
  write_damaged_store("cust", records_damage<CUST_STRUCT>([](std::vector<CUST_STRUCT>& c) { c[2].index_into_rented = 1; }));
  const auto before = read_records<RENTED_STRUCT>("rental");

  TourOutcome returned = run_tour(TouredProgram::store, {{"return", tour_keys("T4\r\rY")}});

  EXPECT_TRUE(returned.ended) << returned.failure;
  EXPECT_EQ(shown_.count("RENTED_FILE_PROBLEM"), 1u);
  const auto after = read_records<RENTED_STRUCT>("rental");
  ASSERT_EQ(after.size(), before.size());
  for (size_t link : {0u, 1u})
    EXPECT_EQ(std::memcmp(&after[link], &before[link], sizeof(RENTED_STRUCT)), 0) << "Smith's link " << link + 1;
}

// A link of the renter's chain marked free would be handed out again as a new link,
// taking the tapes it holds: no tape is filed in such a chain, and nothing is written
// to it. Smith's second link has a free slot; Patel's one link is full, so a new link
// would be the link itself.
TEST_F(DamagedStore, ARentalNeverFilesATapeInALinkThatIsNotTheRenters) {
  const struct {
    const char* what;
    std::function<void(std::vector<RENTED_STRUCT>&)> damage;
    const char* keys;
  } cases[] = {
      {"Smith's second link", [](std::vector<RENTED_STRUCT>& r) { r[1].cust_number = 0; }, "R1\rY13\r\rYN"},
      {"Patel's full link",
       [](std::vector<RENTED_STRUCT>& r) {
         r[2] = RENTED_STRUCT{0, {2, 3, 6, 13, 14}, 0};
       },
       "R2\r1\r\rY"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    shown_.clear();
    write_damaged_store("rental", records_damage<RENTED_STRUCT>(c.damage));
    const Bytes before = file_bytes("rental");

    TourOutcome rented = run_tour(TouredProgram::store, {{"rent", tour_keys(c.keys)}});

    EXPECT_TRUE(rented.ended) << rented.failure;
    EXPECT_EQ(shown_.count("RENTED_FILE_PROBLEM, <ESC> to go back"), 1u);
    EXPECT_TRUE(file_bytes("rental") == before);
  }
}

}  // namespace
