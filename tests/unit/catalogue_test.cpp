// The reference catalogue: its four files, the CSV rows and store tapes it is made from.
#include "common/catalogue.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "common/data_files.h"
#include "common/file_ops.h"
#include "common/ui/window_stack.h"
#include "store/sort_index.h"
#include "tests/support/harness.h"
#include "tests/support/index_fixtures.h"

namespace fs = std::filesystem;

namespace {

// Checks take packed record fields as values (+field), never by reference.

CatalogueTitle title(const std::string& name, const std::string& star1 = "", int rating = 1, char category = 'A',
                     float fee = 2.0f) {
  // The defaults form a title that passes every check, so a test can spoil one field and expect
  // one message. Stars 2 and 3 are left empty; a test that needs them sets them on the result.
  CatalogueTitle t;
  t.name = name;
  t.star1 = star1;
  t.rating = rating;
  t.category = category;
  t.fee = fee;
  return t;
}

// The position matters to the fault test: the third file written is ralpha.ind, the one its
// expected message names. The comparisons by position run to a fixed 4, so a name added here needs
// those loops changed too.
const char* const kCatalogueFiles[] = {"tapes.ref", "star.ref", "ralpha.ind", "rvideo.ind"};

// What a run of the zamcat program printed, and its exit status (-1 when it did not
// end by itself).
struct ZamcatRun {
  // An exit status read with WEXITSTATUS lies between 0 and 255, so -1 cannot be mistaken for one.
  int status = -1;
  std::string out, err;
};

// Paths in these tests are relative to the working directory, and a started zamcat inherits that
// directory, so the test and the program work on the same files.
class Catalogue : public HeadlessTest {
 protected:
  // Runs zamcat in the working directory on `csv_path`; its output goes to the files
  // "out" and "err".
  static ZamcatRun run_zamcat(const char* csv_path);

  // Receives the reason when write_catalogue answers false. The refusal cases all expect different
  // texts, so a message left over from the case before could not pass for the right one.
  std::string error;
};

TEST_F(Catalogue, TitlesAreStoredAsInStoreTapesNumberedByRecord) {
  CatalogueTitle sholay = title("SHOLAY", "AMITABH", 1, 'A', 2.5f);
  sholay.star2 = "DHARMENDRA";
  sholay.star3 = "HEMA MALINI";
  ASSERT_TRUE(write_catalogue(".", {sholay, title("DDLJ", "SRK", 0, 'X', 0)}, &error)) << error;

  auto tapes = read_records<VIDEO_STRUCT>("tapes.ref");
  ASSERT_EQ(tapes.size(), 2u);
  // Pins the record at 53 bytes on disk, 106 for two. Padding slipped into the struct would show
  // here even if writer and reader agreed with each other.
  EXPECT_EQ(file_bytes("tapes.ref").size(), 2u * 53);
  EXPECT_STREQ(tapes[0].name, "SHOLAY");
  EXPECT_EQ(tapes[0].category, 'A');
  EXPECT_EQ(tapes[0].rating, 1);
  // EXPECT_EQ takes its arguments by reference, and a packed field may lie at an address unfit for
  // its type; the unary plus makes a copy first. 2.5 is exact in binary, so plain equality will
  // do.
  EXPECT_EQ(+tapes[0].fee, 2.5f);
  EXPECT_EQ(tapes[1].category, 'X');
  EXPECT_EQ(tapes[1].rating, 0);
  for (uint16_t n = 1; n <= 2; ++n) {
    // Record numbers start at 1 and vector positions at 0, so tape n is found at n - 1.
    const VIDEO_STRUCT& t = tapes[n - 1u];
    EXPECT_EQ(+t.number, n);
    EXPECT_EQ(t.status, kInStore);
    // The OR is zero only when all four fields are zero, and its result is already a value, so no
    // plus is needed.
    EXPECT_EQ(t.times_rented | t.cust_number | t.last_rented_to | t.next_name, 0);
    EXPECT_EQ(+t.date_rented, 0);
  }

  auto stars = read_records<VIDEO2_STRUCT>("star.ref");
  ASSERT_EQ(stars.size(), 2u);
  EXPECT_EQ(+stars[0].number, 1);
  EXPECT_STREQ(stars[0].star1, "AMITABH");
  EXPECT_STREQ(stars[0].star2, "DHARMENDRA");
  EXPECT_STREQ(stars[0].star3, "HEMA MALINI");
  EXPECT_EQ(+stars[1].number, 2);
  EXPECT_STREQ(stars[1].star1, "SRK");
  EXPECT_EQ(stars[1].next_name | stars[1].extra2, 0);
}

TEST_F(Catalogue, IndexAndLettersAreWhatSortDatabaseBuildsOverTheSameTitles) {
  // The names come unsorted and hold the awkward cases: titles beginning with a digit, one title
  // that is the start of another (AMAR AKBAR), the same title twice (DEEWAR) and two under the
  // last letter.
  std::vector<CatalogueTitle> titles;
  for (const char* name : {"ZANJEER", "007 SPY", "AMAR AKBAR ANTHONY", "AMAR AKBAR", "BOBBY", "2 BROTHERS",
                           "DEEWAR", "ABHIMAAN", "DEEWAR", "MUGHAL-E-AZAM", "ZUBEIDAA"})
    titles.push_back(title(name));
  ASSERT_TRUE(write_catalogue(".", titles, &error)) << error;

  // The tapes and stars just written become the store's working files, so make_index sorts the
  // very records that the catalogue's own index was built from.
  fs::copy_file("tapes.ref", "tapes");
  fs::copy_file("star.ref", "star");
  // The store's index and letter table start out empty, so what is compared below can only come
  // from make_index.
  write_file("video.index", "", 0);
  write_letter_table("alpha.ind", {}, {});
  open_library_files();
  put_window1(15, 1, 10, 5, 70, 12, " SORT MENU ", "");
  ASSERT_EQ(make_index(1), 0);

  // Comparing whole files checks the order, the links and the record numbers at once, including
  // how the two equal DEEWAR titles are placed.
  EXPECT_EQ(file_bytes("rvideo.ind"), file_bytes("video.index"));
  EXPECT_EQ(file_bytes("ralpha.ind"), file_bytes("alpha.ind"));
  auto letters = read_records<ALPHA_STRUCT>("ralpha.ind");
  // Positions count from 1: the head is 1, 007 SPY is 2, 2 BROTHERS is 3, so A begins at 4 with
  // ABHIMAAN.
  EXPECT_EQ(+letters[0].tapes, 4);  // after the head and the two titles beginning with digits
  // Z is entry 25 counting from 0. Before it come the head, two digit titles, three under A,
  // BOBBY, DEEWAR twice and MUGHAL-E-AZAM, ten in all, so ZANJEER stands at 11.
  EXPECT_EQ(+letters[25].tapes, 11);
}

TEST_F(Catalogue, AnEmptyCatalogueHasTheHeadEntryAndEmptyLetters) {
  ASSERT_TRUE(write_catalogue(".", {}, &error)) << error;
  EXPECT_TRUE(file_bytes("tapes.ref").empty());
  EXPECT_TRUE(file_bytes("star.ref").empty());
  auto index = read_records<VIDEO_INDEX>("rvideo.ind");
  ASSERT_EQ(index.size(), 1u);
  // The head's name is a single blank, which sorts before digits and letters. As titles beginning
  // with a blank are refused, no title can come before it.
  EXPECT_STREQ(index[0].name, " ");
  EXPECT_EQ(+index[0].next, 0);
  // The letter table does not grow with the titles: 26 entries of 7 bytes, 182 bytes even when
  // there are none.
  EXPECT_EQ(file_bytes("ralpha.ind").size(), 26u * 7);
}

TEST_F(Catalogue, TitlesThatDoNotFitAreRefusedAndNothingIsWritten) {
  CatalogueTitle long_star3 = title("OK");
  // Sixteen characters, one more than a star may have. It is set here because title() fills star 1
  // only, and a later star must be checked and named by its own number.
  long_star3.star3 = "SIXTEEN LETTERS!";
  // Each case breaks one rule in an otherwise good title. The title of three blanks also begins
  // with a blank but is expected as empty, so the empty check has to come first.
  const struct {
    CatalogueTitle bad;
    const char* error;
  } cases[] = {
      {title("THIS TITLE HAS THIRTY-TWO CHARS!"), "title 2 (THIS TITLE HAS THIRTY-TWO CHARS!): title longer than 31 characters"},
      {title("OK", "SIXTEEN LETTERS!"), "title 2 (OK): star 1 longer than 15 characters"},
      {long_star3, "title 2 (OK): star 3 longer than 15 characters"},
      {title(""), "title 2 (): empty title"},
      {title("   "), "title 2 (   ): empty title"},
      {title(" LEAD"), "title 2 ( LEAD): title begins with a blank"},
      {title("OK", " STAR"), "title 2 (OK): star 1 begins with a blank"},
      {title("lower"), "title 2 (lower): title holds lower-case letters"},
      {title("TAB\tHERE"), "title 2 (TAB\tHERE): title holds a character that cannot be typed"},
      {title("OK", "", 10), "title 2 (OK): video type must be one digit 0 to 9"},
      {title("OK", "", 1, 'I'), "title 2 (OK): category must be one of A to H or X"},
      {title("OK", "", 1, 'A', -1), "title 2 (OK): fee must be a number from 0 to 999.99"},
  };
  // A good catalogue is on disk first, so that a refused one has something it could damage.
  ASSERT_TRUE(write_catalogue(".", {title("BEFORE")}, &error));
  std::vector<std::vector<uint8_t>> before;
  for (const char* name : kCatalogueFiles) before.push_back(file_bytes(name));

  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    // The bad title comes second, after a good one: the message must count to 2, and the good
    // title must not have reached the files before the bad one was found.
    EXPECT_FALSE(write_catalogue(".", {title("FINE"), c.bad}, &error));
    EXPECT_EQ(error, c.error);
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(file_bytes(kCatalogueFiles[i]), before[i]) << kCatalogueFiles[i];
  }
  // A name of exactly the field's capacity fits.
  EXPECT_TRUE(write_catalogue(".", {title(std::string(31, 'A'), std::string(15, 'B'))}, &error)) << error;
}

TEST_F(Catalogue, AFailedWriteLeavesThePreviousCatalogue) {
  ASSERT_TRUE(write_catalogue(".", {title("BEFORE")}, &error));
  std::vector<std::vector<uint8_t>> before;
  for (const char* name : kCatalogueFiles) before.push_back(file_bytes(name));

  // The third of each is the letter table's: a close that fails after the sync is a
  // failed write too.
  for (FileOp op : {FileOp::open, FileOp::write, FileOp::flush, FileOp::sync, FileOp::close}) {
    SCOPED_TRACE(static_cast<int>(op));
    fail_file_op(op, 3);
    // Two titles are written over one, so any file replaced in spite of the failure would differ
    // in its bytes from the copy taken before.
    EXPECT_FALSE(write_catalogue(".", {title("AFTER"), title("MORE")}, &error));
    // The new files are written under names ending in .new. When the third fails, tapes.ref and
    // star.ref have already got through the same step, so finding their old bytes shows that
    // nothing is replaced before all the new files are complete.
    EXPECT_EQ(error, "cannot write ./ralpha.ind.new: Input/output error");
    clear_file_faults();
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(file_bytes(kCatalogueFiles[i]), before[i]) << kCatalogueFiles[i];
    for (const auto& entry : fs::directory_iterator("."))
      EXPECT_NE(entry.path().extension(), ".new") << entry.path();
  }
}

TEST(CatalogueCsv, GoodRowsAreReadAndBadRowsToldByLine) {
  // The first row starts with a UTF-8 byte order mark, which must not become part of the title. In
  // the literal, a hex escape runs on over any hex digits after it: S ends \xBF, but a title
  // beginning with A to F there would be swallowed.
  std::istringstream csv(
      "\xEF\xBB\xBFSholay, Amitabh, Dharmendra, Hema Malini, 1, a, 2.50\n"
      "\"Lock, Stock\",\"Jason \"\"J\"\" S\",,,7,X,3\r\n"
      "\n"
      "too,few,fields\n"
      "A TITLE THAT IS FAR TOO LONG TO FIT,S,,,1,A,1\n"
      "TITLE,A STAR NAME TOO LONG,,,1,A,1\n"
      "T,,,,10,A,1\n"
      "T,,,,1,I,1\n"
      "T,,,,1,A,-1\n"
      "T,,,,1,A,1.2.3\n"
      "T,,,,1,A,1000\n"
      "\"OPEN,,,,1,A,1\n"
      "\"CLOSED\" TOO EARLY,,,,1,A,1\n"
      "  ,,,,1,A,1\n"
      "T,,,,x,Z,\n"
      "   \n"
      "Deewar,,,,0,h,999.99\n");
  std::vector<std::string> problems;
  std::vector<CatalogueTitle> titles = parse_catalogue_csv(csv, &problems);

  ASSERT_EQ(titles.size(), 3u);
  EXPECT_EQ(titles[0].name, "SHOLAY");
  EXPECT_EQ(titles[0].star1, "AMITABH");
  EXPECT_EQ(titles[0].star3, "HEMA MALINI");
  EXPECT_EQ(titles[0].rating, 1);
  EXPECT_EQ(titles[0].category, 'A');
  EXPECT_EQ(titles[0].fee, 2.5f);
  EXPECT_EQ(titles[1].name, "LOCK, STOCK");
  // Inside quotes a doubled quote stands for one, and a comma does not end the field.
  EXPECT_EQ(titles[1].star1, "JASON \"J\" S");
  EXPECT_EQ(titles[1].star2, "");
  EXPECT_EQ(titles[1].rating, 7);
  EXPECT_EQ(titles[1].category, 'X');
  EXPECT_EQ(titles[2].name, "DEEWAR");
  EXPECT_EQ(titles[2].category, 'H');
  // The literal needs its f: 999.99 has no exact binary form, so the double would not equal the
  // float read from the row.
  EXPECT_EQ(titles[2].fee, 999.99f);

  const std::vector<std::string> expected = {
      "line 4: 7 fields expected, found 3",
      "line 5: title longer than 31 characters",
      "line 6: star 1 longer than 15 characters",
      "line 7: video type must be one digit 0 to 9",
      "line 8: category must be one of A to H or X",
      "line 9: fee must be a number from 0 to 999.99",
      "line 10: fee must be a number from 0 to 999.99",
      "line 11: fee must be a number from 0 to 999.99",
      "line 12: badly quoted field",
      "line 13: badly quoted field",
      "line 14: empty title",
      "line 15: video type must be one digit 0 to 9; category must be one of A to H or X; fee must be a number "
      "from 0 to 999.99",
  };
  EXPECT_EQ(problems, expected);
}

// Blanks around a field go whether it is quoted or not: no clerk can type a leading
// blank, and a title of blanks is no title.
TEST(CatalogueCsv, QuotedFieldsLoseTheirSurroundingBlanksAsUnquotedOnes) {
  const struct {
    const char* row;
    const char* name;
    const char* star1;
    const char* star2;
    int rating;
    char category;
    float fee;
  } taken[] = {
      {"\"  Sholay  \",Amitabh,,,1,A,1", "SHOLAY", "AMITABH", "", 1, 'A', 1},
      {"\"\tSholay\t\",Amitabh,,,1,A,1", "SHOLAY", "AMITABH", "", 1, 'A', 1},
      {"Sholay,\"  Amitabh\",\"Hema Malini  \",,1,A,1", "SHOLAY", "AMITABH", "HEMA MALINI", 1, 'A', 1},
      {"\" Lock, Stock \",\"   \",,,1,A,1", "LOCK, STOCK", "", "", 1, 'A', 1},
      {"Deewar,,,,\" 0 \",\" h \",\" 2.50 \"", "DEEWAR", "", "", 0, 'H', 2.5f},
  };
  for (const auto& c : taken) {
    SCOPED_TRACE(c.row);
    // The row has no newline at its end, so this also checks that an unfinished last line is read.
    std::istringstream csv(c.row);
    std::vector<std::string> problems;
    std::vector<CatalogueTitle> titles = parse_catalogue_csv(csv, &problems);
    EXPECT_EQ(problems, std::vector<std::string>{});
    ASSERT_EQ(titles.size(), 1u);
    EXPECT_EQ(titles[0].name, c.name);
    EXPECT_EQ(titles[0].star1, c.star1);
    EXPECT_EQ(titles[0].star2, c.star2);
    EXPECT_EQ(titles[0].rating, c.rating);
    EXPECT_EQ(titles[0].category, c.category);
    EXPECT_EQ(titles[0].fee, c.fee);
  }

  for (const char* row : {"\"   \",Amitabh,,,1,A,1", "  \" \t \"  ,Amitabh,,,1,A,1", "\"\",Amitabh,,,1,A,1"}) {
    SCOPED_TRACE(row);
    std::istringstream csv(std::string("Sholay,,,,1,A,1\n") + row + "\n");
    std::vector<std::string> problems;
    std::vector<CatalogueTitle> titles = parse_catalogue_csv(csv, &problems);
    ASSERT_EQ(titles.size(), 1u);
    EXPECT_EQ(titles[0].name, "SHOLAY");
    EXPECT_EQ(problems, std::vector<std::string>{"line 2: empty title"});
  }
}

// Starts the built program with one argument, waits for it to end, then reads back the two files
// that took its output. If it cannot be started, the test is marked failed and the run keeps its
// status of -1.
ZamcatRun Catalogue::run_zamcat(const char* csv_path) {
  const std::string program = std::string(ZAM_BINARY_DIR) + "/zamcat";
  // posix_spawn wants pointers to non-const characters, though it does not change the strings; the
  // null pointer ends the list.
  char* const argv[] = {const_cast<char*>("zamcat"), const_cast<char*>(csv_path), nullptr};
  posix_spawn_file_actions_t outputs;
  posix_spawn_file_actions_init(&outputs);
  // The redirections happen in the started process, so the test's own output is not touched.
  // O_TRUNC matters when a test runs the program twice: a shorter second output would otherwise
  // keep the tail of the first.
  posix_spawn_file_actions_addopen(&outputs, 1, "out", O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&outputs, 2, "err", O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = 0;
  // The answer is an error number, not -1 with errno. The program is given by its full path
  // because posix_spawn does not search PATH.
  const int spawned = posix_spawn(&pid, program.c_str(), &outputs, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&outputs);
  ZamcatRun run;
  // ASSERT_EQ returns without a value, so it cannot be used in a function that returns a
  // ZamcatRun; hence the check and the early return.
  EXPECT_EQ(spawned, 0) << program;
  if (spawned != 0) return run;
  int status = 0;
  // The output is complete only once the program has ended, so the wait must come before the files
  // are read.
  EXPECT_EQ(waitpid(pid, &status, 0), pid);
  if (WIFEXITED(status)) run.status = WEXITSTATUS(status);
  auto text = [](const char* name) {
    std::vector<uint8_t> bytes = file_bytes(name);
    return std::string(bytes.begin(), bytes.end());
  };
  run.out = text("out");
  run.err = text("err");
  return run;
}

// The program itself: bad rows on standard error, by file and line, left out of the
// catalogue; the rest written.
TEST_F(Catalogue, ZamcatListsABlankTitleAsABadRowAndWritesTheOthers) {
  const char rows[] = "Sholay,Amitabh,,,1,A,2.50\n\"  \",Amitabh,,,1,A,1\n\" Deewar \",\" Amitabh \",,,0,h,1\n";
  // One byte less than the array, to leave the terminating zero out of the CSV.
  write_file("titles.csv", rows, sizeof rows - 1);

  const ZamcatRun run = run_zamcat("titles.csv");

  // A bad row alone is no failure of the program: it is reported and the exit status is still 0.
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "titles.csv: line 2: empty title\n");
  EXPECT_EQ(run.out, "zamcat: 2 titles written to . (1 problems reported above)\n");
  auto tapes = read_records<VIDEO_STRUCT>("tapes.ref");
  ASSERT_EQ(tapes.size(), 2u);
  EXPECT_STREQ(tapes[0].name, "SHOLAY");
  // DEEWAR was the third row but becomes the second record; a row left out leaves no gap.
  EXPECT_STREQ(tapes[1].name, "DEEWAR");
  auto stars = read_records<VIDEO2_STRUCT>("star.ref");
  ASSERT_EQ(stars.size(), 2u);
  EXPECT_STREQ(stars[1].star1, "AMITABH");
}

// A CSV longer than one block of the reading is read whole, to the end of a file
// that ends exactly at the end of a block.
TEST_F(Catalogue, ZamcatReadsALongCsvWhole) {
  std::string rows;
  const int kRows = 4000;  // about 110 KB
  for (int i = 1; i <= kRows; ++i) rows += "TITLE " + std::to_string(i) + ",STAR " + std::to_string(i) + ",,,1,A,2\n";
  // The 4000 rows come to 113786 bytes, and newlines fill up to 131072, two blocks of 64 KB. Many
  // more rows would pass that size, and resize would then cut titles off instead of padding.
  rows.resize(2 * 64 * 1024, '\n');  // blank lines, skipped
  write_file("titles.csv", rows.data(), rows.size());

  const ZamcatRun run = run_zamcat("titles.csv");

  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, "zamcat: 4000 titles written to .\n");
  auto tapes = read_records<VIDEO_STRUCT>("tapes.ref");
  ASSERT_EQ(tapes.size(), static_cast<size_t>(kRows));
  // The last row lies beyond the first 65536 bytes, so its title proves that the second block was
  // read.
  EXPECT_STREQ(tapes.back().name, "TITLE 4000");
}

// A CSV that cannot be opened or read is told with the reason, never taken for one
// without titles, and the catalogue already there stays as it was.
TEST_F(Catalogue, ZamcatToldACsvThatCannotBeReadAndKeepsTheCatalogue) {
  ASSERT_TRUE(write_catalogue(".", {title("SHOLAY", "AMITABH")}, &error)) << error;
  std::map<std::string, std::vector<uint8_t>> before;
  for (const char* name : kCatalogueFiles) before[name] = file_bytes(name);
  fs::create_directory("folder.csv");  // opens, and every read of it fails
  struct Case {
    const char* path;
    const char* err;
  };
  const Case cases[] = {
      {"folder.csv", "zamcat: cannot read folder.csv: Is a directory\n"},
      {"missing.csv", "zamcat: cannot read missing.csv: No such file or directory\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const ZamcatRun run = run_zamcat(c.path);
    // Unlike a bad row, an unreadable CSV ends the program with status 1, with nothing on standard
    // output.
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.out, "");
    for (const char* name : kCatalogueFiles) EXPECT_EQ(file_bytes(name), before.at(name)) << name;
  }
}

class CatalogueFromStore : public HeadlessTest {};

TEST_F(CatalogueFromStore, LiveTitlesOnceEachWithTheirStars) {
  VIDEO_STRUCT bad_category = make_tape(5, "BROKEN");
  bad_category.category = 'Q';
  // Tape 1 is deleted and tape 4 repeats tape 2, and each has stars of its own, so the stars found
  // for AWARA tell which record was taken. Tapes 6 and 7 have no star record.
  write_tapes({make_tape(1, "AWARA", kDeleted), make_tape(2, "AWARA"), make_tape(3, "BOBBY", kRented),
               make_tape(4, "AWARA"), bad_category, make_tape(6, "NO STARS"), make_tape(7, "   ")},
              {make_stars(1, "OLD"), make_stars(2, "RAJ KAPOOR", "NARGIS"), make_stars(3, "RISHI"),
               make_stars(4, "OTHER"), make_stars(5, "")});
  std::vector<CatalogueTitle> titles;
  std::vector<std::string> problems;
  std::string error;

  ASSERT_TRUE(read_store_titles(".", &titles, &problems, &error)) << error;

  // Of seven tapes, the deleted one, the repeat, the bad category and the blank name fall away.
  // Missing stars alone do not cost tape 6 its place.
  ASSERT_EQ(titles.size(), 3u);
  EXPECT_EQ(titles[0].name, "AWARA");
  EXPECT_EQ(titles[0].star1, "RAJ KAPOOR");
  EXPECT_EQ(titles[0].star2, "NARGIS");
  EXPECT_EQ(titles[0].fee, 2.5f);
  EXPECT_EQ(titles[1].name, "BOBBY");  // rented tapes are titles like any other
  EXPECT_EQ(titles[2].name, "NO STARS");
  EXPECT_EQ(titles[2].star1, "");
  // Deleted and repeated tapes are passed over without a word. Tape 7 has two problems and gets
  // two entries, where a CSV row would have them joined in one.
  EXPECT_EQ(problems, (std::vector<std::string>{"tape 5: category must be one of A to H or X",
                                                "tape 6: no star record, stars left empty",
                                                "tape 7: no star record, stars left empty", "tape 7: empty title"}));

  EXPECT_FALSE(read_store_titles("missing", &titles, &problems, &error));
  EXPECT_EQ(error, "cannot read missing/tapes: No such file or directory");
}

// A store file that is there but cannot be read is never taken for a shorter one,
// nor a star file for a missing one, which would leave every title without its stars.
TEST_F(CatalogueFromStore, AStoreFileThatCannotBeReadIsNoMissingOne) {
  write_tapes({make_tape(1, "AWARA"), make_tape(2, "BOBBY")},
              {make_stars(1, "RAJ KAPOOR"), make_stars(2, "RISHI")});
  struct Case {
    FileOp op;
    int nth;
    const char* error;
  };
  // The store's tapes are opened and read before its stars, so the first open or read to fail is
  // that of tapes and the second that of star.
  const Case cases[] = {
      {FileOp::open, 1, "cannot read ./tapes: Input/output error"},
      {FileOp::read, 1, "cannot read ./tapes: Input/output error"},
      {FileOp::open, 2, "cannot read ./star: Input/output error"},
      {FileOp::read, 2, "cannot read ./star: Input/output error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error + std::to_string(c.nth));
    std::vector<CatalogueTitle> titles;
    std::vector<std::string> problems;
    std::string error;
    fail_file_op(c.op, c.nth);
    EXPECT_FALSE(read_store_titles(".", &titles, &problems, &error));
    clear_file_faults();
    EXPECT_EQ(error, c.error);
  }

  // Without a star file, the titles are read without their stars, each said.
  fs::remove("star");
  std::vector<CatalogueTitle> titles;
  std::vector<std::string> problems;
  std::string error;
  ASSERT_TRUE(read_store_titles(".", &titles, &problems, &error)) << error;
  EXPECT_EQ(titles.size(), 2u);
  EXPECT_EQ(problems, (std::vector<std::string>{"tape 1: no star record, stars left empty",
                                                "tape 2: no star record, stars left empty"}));
}

}  // namespace
