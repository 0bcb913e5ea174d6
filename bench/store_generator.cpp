/*
 * Builds a made-up store in memory from one seeded random source, then writes it out as data
 * files. Tapes and their star records come first, because the customer loop picks from the tapes,
 * marks them rented and raises their rental counts while it fills the customer, history and rental
 * link records. Files are written after both loops and the link limit check. The order of random
 * draws shapes the result, so an added or removed draw changes everything after it; the freed link
 * draw is therefore made before its flag is tested.
 */
#include "bench/store_generator.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/file_ops.h"
#include "common/records.h"
#include "platform/clock.h"

namespace {

// Numbers start at 1 and the counts are uint16_t, so 65535 is the one count this limit refuses.
constexpr uint16_t kMaxNumber = 65534;
// Bounds both a long chain and max_rentals. With at most 30 past rentals besides, a customer fills
// up to 80 slots of tape_num.
constexpr uint16_t kMostTapesOut = 50;

const std::array<const char*, 40> kTitleWords = {
    "AAKASH", "BADAL",  "CHANDNI", "DILWALE", "EK",      "FAASLE",  "GHAR",    "HUM",     "INSAAF", "JAANI",
    "KABHI",  "LAILA",  "MERA",    "NAYA",    "OM",      "PYAAR",   "QAYAMAT", "RANG",    "SAATH",  "TERE",
    "UMANG",  "VIJAY",  "WAQT",    "YAARANA", "ZAMEEN",  "THE",     "NIGHT",   "RETURN",  "GOLDEN", "SILENT",
    "ROAD",   "RIVER",  "STORM",   "DESERT",  "KING",    "QUEEN",   "SONGS",   "DREAMS",  "HEART",  "FIRE"};
const std::array<const char*, 6> kTitleLeads = {"2", "3", "007", "10", "1942", "36"};
const std::array<const char*, 30> kStarFirst = {"AMIT", "RAJ",   "SHASHI", "REKHA", "HEMA",  "ZEENAT", "ANIL",  "SRIDEVI",
                                                "DEV",  "NUTAN", "SUNIL",  "MALA",  "VINOD", "ASHA",   "KAMAL", "MEENA",
                                                "OM",   "PREM",  "USHA",   "TANUJA", "GURU", "BINA",   "LATA",  "NEETU",
                                                "JAYA", "YASH",  "IRFAN",  "FARAH", "ELLA",  "QASIM"};
const std::array<const char*, 20> kStarLast = {"KHAN",  "KAPOOR", "SINGH", "RAO",  "DUTT",   "BACHAN", "AZMI",
                                               "SHAH",  "MALIK",  "BOSE",  "IYER", "PATEL",  "NAIR",   "DAS",
                                               "JOSHI", "ROY",    "VERMA", "OBEROI", "TAGORE", "WALIA"};
// One syllable for each letter from A to Z, so last names can begin with any letter.
const std::array<const char*, 26> kNameSyllables = {"AB", "BAR", "CHO", "DEV", "EL",  "FAR", "GUP", "HAS", "IQ",
                                                    "JAN", "KUM", "LAL", "MEH", "NAR", "OZA", "PAN", "QUR", "RAN",
                                                    "SEN", "TAN", "UPP", "VAR", "WAD", "XAV", "YAD", "ZAI"};
const std::array<const char*, 16> kFirstNames = {"ANITA", "BRIAN", "CAROL", "DAVID", "ESHA", "FRANK", "GITA", "HARI",
                                                 "IMRAN", "JOYCE", "KIRAN", "LEE",  "MARIA", "NEIL", "OMAR", "PRIYA"};
const std::array<const char*, 10> kStreets = {"MAIN ST",  "OAK AVE",  "ELM ST",   "PARK RD",  "HILL DR",
                                              "LAKE VIEW", "MILL LANE", "KING ST", "STATION RD", "CHURCH ST"};
const std::array<const char*, 8> kTowns = {"EDISON NJ 08817", "JERSEY CITY NJ", "QUEENS NY 11375", "FLUSHING NY",
                                           "ISELIN NJ 08830",  "CHICAGO IL",     "HOUSTON TX 77036", "FREMONT CA"};
const std::array<float, 6> kFees = {1.00f, 1.50f, 2.00f, 2.50f, 3.00f, 3.99f};
// Nine letters; the draw below(9) in generate_store has to match this length.
constexpr const char* kCategories = "ABCDEFGHX";

// The one source of randomness. Each call advances the same engine, so the helpers cannot be
// reordered or called once more without changing later picks.
class Generator {
 public:
  explicit Generator(uint32_t seed) : rng_(seed) {}

  // A number from 0 to n - 1.
  size_t below(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng_); }
  // Needs n of at least 1, as below does: for 0 the upper bound n - 1 would wrap round to the
  // largest size_t.
  bool one_in(size_t n) { return below(n) == 0; }
  template <typename T, size_t N>
  T pick(const std::array<T, N>& list) {
    return list[below(N)];
  }

  // Two or three words, at times with a leading number and a closing 2, 3 or 4, as in "1942 KING
  // ROAD 3". The longest possible title is 30 characters: "1942 ", three words of seven letters
  // with two spaces, and " 4".
  std::string title() {
    std::string t = one_in(12) ? std::string(pick(kTitleLeads)) + " " : "";
    t += pick(kTitleWords);
    t += " ";
    t += pick(kTitleWords);
    if (one_in(3)) t += std::string(" ") + pick(kTitleWords);
    if (one_in(6)) t += " " + std::to_string(2 + below(3));
    return t;
  }
  std::string star() { return std::string(pick(kStarFirst)) + " " + pick(kStarLast); }
  std::string last_name() {
    std::string n;
    // The number of parts, 2 to 4, is drawn once in the loop's initializer, not on each pass.
    // Names run from 4 to 12 letters.
    for (size_t i = 0, parts = 2 + below(3); i < parts; ++i) n += pick(kNameSyllables);
    return n;
  }

 private:
  std::mt19937 rng_;
};

template <typename T>
void write_file(const std::filesystem::path& path, const std::vector<T>& records) {
  // Mode "wb" empties a file that already exists, so nothing of an earlier store is left behind a
  // shorter one.
  std::FILE* fp = file_open(path.c_str(), "wb");
  if (fp == nullptr) throw std::runtime_error("cannot create " + path.string());
  size_t size = records.size() * sizeof(T);
  // An empty list skips the write and leaves a file of length zero, which is how the empty indexes
  // are made.
  bool ok = size == 0 || file_write(records.data(), size, fp) == size;
  // The flush stands left of && so that it runs even after a failed write; the file is then closed
  // before either failure is thrown.
  ok = file_flush(fp) == 0 && ok;
  file_close(fp);
  if (!ok) throw std::runtime_error("cannot write " + path.string());
}

// Marks a tape in store as rented to `cust_number` some days before `now`.
void rent_out(VIDEO_STRUCT& tape, uint16_t cust_number, int32_t now, Generator& g) {
  tape.status = kRented;
  tape.cust_number = cust_number;
  // Whole days from 0 to 9 plus part of a day: less than ten days back, and never later than now.
  tape.date_rented = now - static_cast<int32_t>(g.below(10) * kSecondsPerDay + g.below(kSecondsPerDay));
}

// The first tape in store from `from` on, going round past the last; nullptr when
// every tape is out or deleted.
VIDEO_STRUCT* next_in_store(std::vector<VIDEO_STRUCT>& tapes, size_t from) {
  for (size_t k = 0; k < tapes.size(); ++k) {
    // With 10 tapes and from 8 this looks at 8, 9, 0 and so on up to 7, each once. The pointer
    // returned stays good because the list no longer grows once customers are being made.
    VIDEO_STRUCT& tape = tapes[(from + k) % tapes.size()];
    if (tape.status == kInStore) return &tape;
  }
  return nullptr;
}

SETUP_STRUCT default_setup(uint16_t max_rentals) {
  // Fields not set below stay zero.
  SETUP_STRUCT setup{};
  copy_field(setup.password, "OWNER");
  setup.member_period = 7;
  setup.max_rentals = max_rentals;
  setup.ind_late = setup.pak_late = setup.drama_late = setup.bungl_late = setup.gujrt_late = setup.tamil_late =
      setup.norat_late = setup.mal_late = setup.kan_late = setup.songs_late = 7;
  return setup;
}

}  // namespace

void generate_store(const std::filesystem::path& dir, const GeneratedStore& store) {
  // The arguments are checked before the folder is created, so a refused store leaves the disk
  // untouched.
  if (store.tapes > kMaxNumber || store.customers > kMaxNumber)
    throw std::runtime_error("a store numbers at most 65534 tapes and customers");
  if (store.long_chain_tapes > kMostTapesOut || store.max_rentals < 1 || store.max_rentals > kMostTapesOut)
    throw std::runtime_error("a customer has at most 50 tapes out");
  std::filesystem::create_directories(dir);
  Generator g(store.seed);

  std::vector<VIDEO_STRUCT> tapes;
  std::vector<VIDEO2_STRUCT> stars;
  tapes.reserve(store.tapes);
  stars.reserve(store.tapes);
  while (tapes.size() < store.tapes) {
    // A title bought in one to three copies, each its own tape with the same stars.
    std::string name = g.title();
    std::string star1 = g.star(), star2 = g.star(), star3 = g.one_in(3) ? "" : g.star();
    auto rating = static_cast<uint8_t>(g.below(10));
    auto category = static_cast<uint8_t>(kCategories[g.below(9)]);
    float fee = g.pick(kFees);
    for (size_t copies = 1 + g.below(3); copies > 0 && tapes.size() < store.tapes; --copies) {
      // A tape's number is its position plus one, deleted tapes included. The rental counts below
      // rely on this to find a tape by its number.
      auto number = static_cast<uint16_t>(tapes.size() + 1);
      VIDEO_STRUCT tape{};
      copy_field(tape.name, name.c_str());
      tape.category = category;
      // Drawn for each copy, so one copy of a title can be deleted while the others are in store.
      tape.status = g.one_in(50) ? kDeleted : kInStore;
      tape.number = number;
      tape.rating = rating;
      tape.fee = fee;
      tapes.push_back(tape);

      VIDEO2_STRUCT star{};
      star.number = number;
      copy_field(star.star1, star1.c_str());
      copy_field(star.star2, star2.c_str());
      copy_field(star.star3, star3.c_str());
      stars.push_back(star);
    }
  }

  // The long chains fall one every `spacing` customers, each on the first active
  // customer from there.
  const size_t spacing = store.long_chains == 0 ? 0 : std::max<size_t>(1, store.customers / store.long_chains);
  // Stays set past deleted customers until an active one takes the chain. Two that fall due in
  // between merge into one.
  bool long_chain_due = false;
  size_t long_chains_made = 0;

  std::vector<CUST_STRUCT> customers(store.customers);
  std::vector<HIST_STRUCT> history(store.customers);
  std::vector<RENTED_STRUCT> rental;
  for (size_t i = 0; i < customers.size(); ++i) {
    auto number = static_cast<uint16_t>(i + 1);
    CUST_STRUCT& c = customers[i];
    std::string last = g.last_name();
    copy_field(c.last_name, last.c_str());
    copy_field(c.first_name, g.pick(kFirstNames));
    std::string street = std::to_string(1 + g.below(999)) + " " + g.pick(kStreets);
    copy_field(c.street, street.c_str());
    copy_field(c.town_and_state, g.pick(kTowns));
    std::string phone = "201-" + std::to_string(200 + g.below(800)) + "-" + std::to_string(1000 + g.below(9000));
    copy_field(c.phone_number, phone.c_str());
    c.number = number;
    // A deleted customer still gets past rentals, but both branches that hand out tapes ask for an
    // active one.
    c.status = g.one_in(40) ? kCustDeleted : kCustActive;
    c.member = g.one_in(3) ? kMemberMark : 0;
    if (spacing != 0 && i % spacing == 0 && long_chains_made < store.long_chains) long_chain_due = true;

    // Past rentals, oldest first; the slot after the newest stays 0.
    size_t slot = 0;
    if (!tapes.empty())
      for (size_t past = g.below(31); past > 0; --past)
        history[i].tape_num[slot++] = static_cast<uint16_t>(1 + g.below(tapes.size()));

    // Tapes out are picked across the whole library. A renter's few tries may all
    // land on tapes already out, and the renter then has fewer; a long chain takes the
    // next tape in store from where its pick lands.
    std::vector<uint16_t> out;
    if (c.status == kCustActive && long_chain_due) {
      long_chain_due = false;
      ++long_chains_made;
      for (uint16_t want = store.long_chain_tapes; want > 0 && !tapes.empty(); --want) {
        // rent_out changes the status at once, so no tape is handed out twice. When none is left
        // in store the chain ends short.
        VIDEO_STRUCT* tape = next_in_store(tapes, g.below(tapes.size()));
        if (tape == nullptr) break;
        rent_out(*tape, number, store.now, g);
        out.push_back(uint16_t{tape->number});  // a copy: the field is packed
      }
    } else if (c.status == kCustActive && g.one_in(8)) {
      // A try that hits a tape already out or deleted still counts, so a nearly empty library
      // cannot hold the loop up.
      for (size_t want = 1 + g.below(3), tries = 0; want > 0 && tries < 8 && !tapes.empty(); ++tries) {
        VIDEO_STRUCT& tape = tapes[g.below(tapes.size())];
        if (tape.status != kInStore) continue;
        rent_out(tape, number, store.now, g);
        out.push_back(uint16_t{tape.number});
        --want;
      }
      // Now and then a freed link lies before the next chain, as returns leave them.
      if (!out.empty() && g.one_in(16) && store.freed_links) rental.push_back(RENTED_STRUCT{});
    }
    if (!out.empty()) {
      c.current_tapes = static_cast<uint16_t>(out.size());
      // Links are numbered from 1, and a blank link pushed just above is already counted. With 20
      // links present, 12 tapes go into links 21, 22 and 23. A number too large for 16 bits wraps
      // here, but the limit check after the loop throws before any file is written.
      c.index_into_rented = static_cast<uint16_t>(rental.size() + 1);
      // Five tapes to a link, each link naming the next.
      for (size_t first = 0; first < out.size(); first += 5) {
        RENTED_STRUCT link{};
        link.cust_number = number;
        for (size_t k = 0; k < 5 && first + k < out.size(); ++k) link.tape_out[k] = out[first + k];
        // This link is not yet in the list: with 20 present it becomes 21, so the next is size + 2
        // = 22. The last link keeps 0, which ends the chain.
        if (first + 5 < out.size()) link.index_to_next = static_cast<uint16_t>(rental.size() + 2);
        rental.push_back(link);
      }
      // Tapes still out go after the past rentals, as the newest entries.
      for (uint16_t tape : out) history[i].tape_num[slot++] = tape;
    }
    // Counts the slots filled, which is also the index of the next free one: 4 past rentals and 2
    // tapes out fill slots 0 to 5 and give 6.
    c.counter = static_cast<uint16_t>(slot);
    for (size_t s = 0; s < slot; ++s) {
      uint16_t rented = history[i].tape_num[s];
      // Each history entry adds one, repeats included, so the tapes' counts add up to the entries
      // in all histories.
      tapes[rented - 1u].times_rented = static_cast<uint16_t>(tapes[rented - 1u].times_rented + 1);
    }
  }

  // get_next_record numbers the links in 16 bits, signed.
  if (rental.size() > static_cast<size_t>(INT16_MAX))
    throw std::runtime_error("more rental links than the rental file can number");

  std::vector<ALPHA_STRUCT> letters;
  // One record for each letter, the rest of it zero.
  for (char letter = 'A'; letter <= 'Z'; ++letter) letters.push_back(ALPHA_STRUCT{letter, 0, 0, 0});
  TALLY_STRUCT tally{};
  tally.date_time = store.now;

  write_file(dir / "tapes", tapes);
  write_file(dir / "star", stars);
  write_file(dir / "cust", customers);
  write_file(dir / "hist", history);
  write_file(dir / "rental", rental);
  write_file(dir / "setup", std::vector<SETUP_STRUCT>{default_setup(store.max_rentals)});
  write_file(dir / "tally", std::vector<TALLY_STRUCT>{tally});
  write_file(dir / "cust.index", std::vector<CUST_INDEX>{});
  write_file(dir / "video.index", std::vector<VIDEO_INDEX>{});
  write_file(dir / "alpha.ind", letters);
  // The element type does not matter here, since the list is empty and no bytes are written.
  write_file(dir / "star.index", std::vector<uint8_t>{});
}
