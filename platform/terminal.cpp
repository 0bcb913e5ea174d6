#include "platform/terminal.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

#include "platform/commands.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/palette.h"
#include "platform/settings.h"

// keyboard.h declares our getch; the curses one is renamed out of the way (it is
// never called here) and the curses macros are left out altogether.
#define NCURSES_NOMACROS
#define getch curses_getch_unused
#include <curses.h>
#undef getch

namespace {

// ---------------------------------------------------------------------------
// Code page 437

constexpr char16_t kCp437[256] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 00
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  //
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 10
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  //
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,  // 20
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,  //
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,  // 30
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,  //
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,  // 40
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,  //
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,  // 50
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,  //
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,  // 60
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,  //
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,  // 70
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,  //
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  //
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  //
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  //
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  //
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  //
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  //
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  //
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  //
};

// Without UTF-8: per byte the character shown and, marked 'A' in the second
// string, whether it is a letter of the line-drawing set. Rows of 16 bytes.
constexpr char kNarrowLow[] =
    " oo*`**~#o#????*"
    "+,|!PS_|-.+,m--.";
constexpr char kNarrowLowLineDrawing[] =
    "....A..A........"
    "AA......AAAAA.AA";
constexpr char kNarrowHigh[] =
    "CueaaaaceeeiiiAA"   // 80
    "EaAooouuyOUc}YPf"   // 90
    "aiounNao?--%%!<>"   // A0
    "haaxuuukkuxkjjjk"   // B0 shades and lines
    "mvwtqnttmlvwtqnv"   // C0
    "vwwmmllnnjl00000"   // D0 blocks
    "aBG{SsutFOOd8fen"   // E0
    "=gzy()/~f~~vn2~ ";  // F0
constexpr char kNarrowHighLineDrawing[] =
    "................"
    "............A..."
    "................"
    "AAAAAAAAAAAAAAAA"
    "AAAAAAAAAAAAAAAA"
    "AAAAAAAAAAAAAAAA"
    "...A............"
    ".AAA....AAA...A.";
static_assert(sizeof kNarrowLow == 33 && sizeof kNarrowLowLineDrawing == 33);
static_assert(sizeof kNarrowHigh == 129 && sizeof kNarrowHighLineDrawing == 129);

// ---------------------------------------------------------------------------
// Signals. The handlers only note what happened (or, for a fatal signal, restore
// the terminal with what is safe inside a handler); the key loop does the rest.

volatile std::sig_atomic_t resize_pending = 0;
volatile std::sig_atomic_t shutdown_signal = 0;
void (*shutdown_handler)() = nullptr;

// What a fatal signal needs to leave the terminal usable, prepared beforehand.
int emergency_fd = -1;
char emergency_reset[512];
std::size_t emergency_reset_length = 0;
termios emergency_modes;
bool emergency_modes_saved = false;

constexpr int kShutdownSignals[] = {SIGHUP, SIGTERM, SIGINT};
constexpr int kFatalSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGQUIT};
struct sigaction previous_actions[NSIG];

void restore_terminal_in_handler() {
  if (emergency_fd < 0) return;
  give_back_palette_in_handler(emergency_fd);
  if (emergency_reset_length > 0) {
    ssize_t ignored = write(emergency_fd, emergency_reset, emergency_reset_length);
    (void)ignored;
  }
  if (emergency_modes_saved) tcsetattr(emergency_fd, TCSANOW, &emergency_modes);
}

void on_resize_signal(int) { resize_pending = 1; }

void on_shutdown_signal(int sig) {
  if (shutdown_signal == 0) {
    shutdown_signal = sig;
    return;
  }
  // Asked again while the first request still waits for the key loop: give up on
  // an orderly end.
  restore_terminal_in_handler();
  std::signal(sig, SIG_DFL);
  raise(sig);
}

void on_fatal_signal(int sig) {
  restore_terminal_in_handler();
  // The disposition from before us (the default, or a sanitizer's report) takes it from here.
  sigaction(sig, &previous_actions[sig], nullptr);
  raise(sig);
}

void install_handler(int sig, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a signal wakes the key wait
  sigaction(sig, &action, &previous_actions[sig]);
}

void install_signal_handlers() {
  resize_pending = 0;
  shutdown_signal = 0;
  install_handler(SIGWINCH, on_resize_signal);
  for (int sig : kShutdownSignals) install_handler(sig, on_shutdown_signal);
  for (int sig : kFatalSignals) install_handler(sig, on_fatal_signal);
}

void restore_signal_handlers() {
  sigaction(SIGWINCH, &previous_actions[SIGWINCH], nullptr);
  for (int sig : kShutdownSignals) sigaction(sig, &previous_actions[sig], nullptr);
  for (int sig : kFatalSignals) sigaction(sig, &previous_actions[sig], nullptr);
}

// A string of the terminal's description, or nothing when it has none.
const char* capability(const char* name) {
  char* value = tigetstr(name);
  return value == nullptr || value == reinterpret_cast<char*>(-1) ? nullptr : value;
}

void append_capability(const char* name) {
  const char* value = capability(name);
  if (value == nullptr) return;
  std::size_t length = std::strlen(value);
  if (emergency_reset_length + length > sizeof emergency_reset) return;
  std::memcpy(emergency_reset + emergency_reset_length, value, length);
  emergency_reset_length += length;
}

void prepare_emergency_restore(int fd) {
  emergency_reset_length = 0;
  for (const char* cap : {"sgr0", "rmacs", "cnorm", "rmkx", "rmcup"}) append_capability(cap);
  emergency_fd = fd;
}

// ---------------------------------------------------------------------------
// Keys

// Sequences terminals send for the keys the programs use, known here as well as
// from the terminal description, so that a terminal in either cursor-key mode, or
// one that describes itself a little wrongly, still works.
struct KnownSequence {
  const char* bytes;
  int code;
};
const KnownSequence kKnownSequences[] = {
    {"\033[A", KEY_UP},      {"\033[B", KEY_DOWN},     {"\033[C", KEY_RIGHT},    {"\033[D", KEY_LEFT},
    {"\033OA", KEY_UP},      {"\033OB", KEY_DOWN},     {"\033OC", KEY_RIGHT},    {"\033OD", KEY_LEFT},
    {"\033[H", KEY_HOME},    {"\033[F", KEY_END},      {"\033OH", KEY_HOME},     {"\033OF", KEY_END},
    {"\033[1~", KEY_HOME},   {"\033[4~", KEY_END},     {"\033[7~", KEY_HOME},    {"\033[8~", KEY_END},
    {"\033[2~", KEY_IC},     {"\033[3~", KEY_DC},      {"\033[5~", KEY_PPAGE},   {"\033[6~", KEY_NPAGE},
    {"\033OP", KEY_F(1)},    {"\033OQ", KEY_F(2)},     {"\033OR", KEY_F(3)},     {"\033OS", KEY_F(4)},
    {"\033[11~", KEY_F(1)},  {"\033[12~", KEY_F(2)},   {"\033[13~", KEY_F(3)},   {"\033[14~", KEY_F(4)},
    {"\033[15~", KEY_F(5)},  {"\033[17~", KEY_F(6)},   {"\033[18~", KEY_F(7)},   {"\033[19~", KEY_F(8)},
    {"\033[20~", KEY_F(9)},  {"\033[21~", KEY_F(10)},  {"\033[[A", KEY_F(1)},    {"\033[[B", KEY_F(2)},
    {"\033[[C", KEY_F(3)},   {"\033[[D", KEY_F(4)},    {"\033[[E", KEY_F(5)},
};

// The key of a curses key code; 0 for codes that are no key of ours (a resize,
// a mouse report, keys a DOS keyboard has no scan code for here).
int key_of_code(int code) {
  if (code >= KEY_F(1) && code <= KEY_F(10)) return kExtendedKey | (key::kF1 + code - KEY_F(1));
  switch (code) {
    case KEY_UP: return kExtendedKey | key::kUp;
    case KEY_DOWN: return kExtendedKey | key::kDown;
    case KEY_LEFT: return kExtendedKey | key::kLeft;
    case KEY_RIGHT: return kExtendedKey | key::kRight;
    case KEY_PPAGE: case KEY_A3: return kExtendedKey | key::kPgUp;
    case KEY_NPAGE: case KEY_C3: return kExtendedKey | key::kPgDn;
    case KEY_HOME: case KEY_A1: case KEY_FIND: return kExtendedKey | key::kHome;
    case KEY_END: case KEY_C1: case KEY_SELECT: return kExtendedKey | key::kEnd;
    case KEY_IC: return kExtendedKey | key::kIns;
    case KEY_DC: return kExtendedKey | key::kDel;
    case KEY_BACKSPACE: return key::kBackspace;
    case KEY_ENTER: return key::kEnter;
    default: return 0;
  }
}

// The key of a typed character; 0 for one that code page 437 cannot hold.
int key_of_char(wint_t ch, bool utf8) {
  constexpr int kCtrlAtScan = 3;  // Ctrl-@ reads as 0 then 3 on DOS
  if (ch == 0) return kExtendedKey | kCtrlAtScan;
  if (ch == 127 || ch == 8) return key::kBackspace;
  if (ch < 128) return static_cast<int>(ch);
  // Without UTF-8 the terminal's character set is unknown: only ASCII is sure.
  return utf8 ? unicode_to_cp437(static_cast<char32_t>(ch)) : 0;
}

// Whether `term` is a known terminal type that can move the cursor: asked once
// curses could not take the terminal over, to tell the user why.
bool can_place_cursor(const char* term, int fd);

constexpr int kDefaultEscapeDelayMs = 25;
constexpr const char* kTooSmallNotice = "Please make the terminal at least 80 columns by 25 rows";

// ---------------------------------------------------------------------------
// Drawing. The backend draws the grid itself, with the strings of the terminal's
// terminfo description: an update is built whole and goes out in one write, so the
// terminal never shows half of one; the attributes stay as the last cell left them,
// so the next update sends only the ones that differ; and the cursor takes the
// shortest of the movements the terminal has. Curses reads the keys and owns the
// terminal's modes, and draws nothing once it has taken the terminal over.

// A string of the description as the terminal is sent it, its padding expanded.
std::string expanded(const char* s);

// What the terminal is sent for a code page 437 character.
struct Glyph {
  char bytes[4];
  uint8_t length;
  bool line_drawing;  // sent in the terminal's line-drawing set
};

// The attributes the terminal draws the next character with.
struct Pen {
  int fore = -1, back = -1;  // ANSI colours; -1 the terminal's default
  bool bold = false, reverse = false, line_drawing = false;

  bool operator==(const Pen&) const = default;
};

// The cursor movements along one direction of the screen (across a row, or up and
// down a column): to a place, forward and back by a number, forward and back one.
struct Axis {
  const char *to_place = nullptr, *forward = nullptr, *back = nullptr;
  std::string forward1, back1;
};

// The movements by a number or to a place, each expanded the first time it is needed
// and kept: only the few an update uses, so that taking the terminal over costs no
// table of every place on the screen.
struct Expansion {
  const char* format;
  int a, b;

  bool operator==(const Expansion&) const = default;
};
struct ExpansionHash {
  size_t operator()(const Expansion& e) const {
    return std::hash<const char*>{}(e.format) ^ static_cast<size_t>(e.a * kScreenCols + e.b);
  }
};
using Expansions = std::unordered_map<Expansion, std::string, ExpansionHash>;

// The terminal's strings, as it is sent them.
struct TerminalStrings {
  std::string plain, bold, reverse, to_lines, from_lines, clear, bell;
  std::string column0, home;
  std::string down1;  // often a line feed: a movement only while output goes untranslated
  std::string margin_off, margin_on, insert_one, insert_on, insert_off;
  // The colours, expanded as each is first used.
  const char *fore = nullptr, *back = nullptr;
  bool dos_colour_order = false;  // only the older colour strings, which number colours as DOS does
  const char* cell = nullptr;  // to a cell
  Axis across, down;
  Expansions expansions;
  bool wraps = false;           // writing the last column moves on to the next row
  bool wrap_waits = false;      // ... only with the next character
  bool moves_in_modes = false;  // the cursor may move while attributes are on
  bool plain_ends_lines = false;  // the plain attributes leave the line-drawing set too
};

// The strings ANSI terminals move the cursor with hold only characters, the
// parameters (%p1, %p2, %i adding one to both) and %d: those are expanded here,
// which costs a fraction of curses' interpreter for the many movements a screen
// needs. Nothing for any other string.
std::optional<std::string> expand_plainly(const char* format, int a, int b) {
  std::string out;
  int parameters[2] = {a, b};
  int pushed = -1;
  for (const char* p = format; *p != '\0'; ++p) {
    if (*p != '%') {
      if (p[0] == '$' && p[1] == '<') return std::nullopt;  // padding, for tputs
      out += *p;
      continue;
    }
    ++p;
    if (*p == 'i') {
      ++parameters[0];
      ++parameters[1];
    } else if (*p == 'p' && (p[1] == '1' || p[1] == '2') && pushed < 0) {
      pushed = parameters[*++p - '1'];
    } else if (*p == 'd' && pushed >= 0) {
      out += std::to_string(pushed);
      pushed = -1;
    } else if (*p == '%') {
      out += '%';
    } else {
      return std::nullopt;
    }
  }
  if (pushed >= 0) return std::nullopt;
  return out;
}

// Empty when the terminal has no such string.
const std::string& expanded_once(Expansions& expansions, const char* format, int a, int b = 0) {
  auto [at, added] = expansions.try_emplace(Expansion{format, a, b});
  if (added && format != nullptr) {
    std::optional<std::string> plain = expand_plainly(format, a, b);
    at->second = plain ? std::move(*plain) : expanded(tiparm(format, a, b));
  }
  return at->second;
}

// A step of a cursor movement: one of the terminal's strings, sent `times` times.
struct Step {
  const std::string* s = nullptr;  // none: no step needed
  int times = 1;

  size_t size() const { return s == nullptr ? 0 : s->size() * static_cast<size_t>(times); }
};

// A cursor movement of up to three steps, where the terminal has one.
struct Movement {
  Step steps[3];
  bool possible = false;

  size_t size() const { return steps[0].size() + steps[1].size() + steps[2].size(); }
  void append_to(std::string& out) const {
    for (const Step& step : steps)
      for (int i = 0; step.s != nullptr && i < step.times; ++i) out += *step.s;
  }
};

// The shorter of the steps the terminal has for one direction.
void keep_shorter(std::optional<Step>& best, const std::string& s, int times = 1) {
  constexpr int kMostRepeats = 4;
  if (s.empty() || times > kMostRepeats) return;
  Step step{&s, times};
  if (!best || step.size() < best->size()) best = step;
}

void keep_shorter(Movement& best, const Movement& candidate) {
  if (candidate.possible && (!best.possible || candidate.size() < best.size())) best = candidate;
}

// Where a terminal has no line-drawing character, curses shows these instead.
char plain_line_drawing(char vt100) {
  static constexpr char kPairs[] = "l+m+k+j+t+u+v+w+n+q-x|a:h#0#`+~o,<+>.v-^}f{*g#z>y<f'";
  for (const char* p = kPairs; *p != '\0'; p += 2)
    if (p[0] == vt100) return p[1];
  return '+';
}

// ---------------------------------------------------------------------------

class TerminalBackend : public ConsoleBackend {
 public:
  static std::unique_ptr<ConsoleBackend> open(int in_fd, int out_fd, const char* term);
  ~TerminalBackend() override;

  int read_key() override;
  bool key_waiting() override;
  void wait_ms(int ms) override;
  std::time_t now() override { return std::time(nullptr); }
  void tone(int hz) override;
  void silence() override { sounding_ = false; }
  void suspend() override;
  void resume() override;
  void show() override;

 private:
  TerminalBackend() = default;

  struct Wake {
    bool hangup = false;  // the terminal is gone
  };
  // Waits for input (when `for_input`), a signal of ours or `timeout_ms` (-1: no limit).
  Wake wait_for(bool for_input, int timeout_ms);
  // Acts on a resize or a shutdown request noted by the signal handlers.
  void service_signals();
  // Takes the terminal's new size and shows the grid, or the notice, on it whole.
  void redraw_at_new_size();
  [[noreturn]] void shut_down(int sig);
  void take_size();
  void full_redraw();
  // The grid as it is now, onto the terminal: an update with what changed, the
  // cursor and the bell, in one write.
  void draw();
  void build_update();
  // A key already typed, without waiting; nothing when none is there.
  std::optional<int> next_key();

  // Curses takes the terminal over, or back after another program had it: its modes,
  // the alternate screen, the colours, a cleared screen. It draws nothing else.
  void take_terminal();
  void load_terminal_strings();
  // A colour of the pen (an ANSI number) in the terminal's own numbering.
  const std::string& colour_string(const char* format, int ansi_colour);
  void make_glyphs_and_pens();
  // The shortest way to (row, col) from where the cursor stands (0-based).
  Movement shortest_move(int row, int col);

  void go_to(int row, int col);
  void set_pen(const Pen& want);
  void reset_pen();
  Pen look_of(Cell cell) const;
  // Whether a cleared terminal shows `cell` already: a blank in the plain attributes
  // (on a terminal without colours).
  bool shows_as_cleared(Cell cell) const;
  void put_glyph(Cell cell);
  void put_cell(int row, int col, Cell cell);
  void put_in_corner(int row, int col, Cell cell);
  void clear_terminal();
  void send_output();
  // Plain attributes again, with the update built so far, before the terminal is
  // handed back: curses does not know what the backend left them.
  void leave_pen_plain();

  SCREEN* screen_ = nullptr;
  WINDOW* keys_ = nullptr;  // a pad: reading a key through it never makes curses draw
  std::FILE* in_ = nullptr;
  std::FILE* out_ = nullptr;
  int in_fd_ = -1;
  int out_fd_ = -1;
  bool utf8_ = false;
  bool colors_ = false;
  bool sixteen_colors_ = false;

  TerminalStrings strings_;
  bool return_goes_to_column0_ = false;
  Glyph glyphs_[256] = {};
  Pen pens_[256] = {};
  std::string output_;
  int cursor_row_ = -1, cursor_col_ = -1;  // where the terminal's cursor stands; -1 not known
  Pen pen_;
  bool pen_known_ = false;

  Cell shown_[kScreenRows][kScreenCols] = {};
  bool shown_valid_ = false;  // whether shown_ is what the terminal holds
  bool too_small_ = false;
  bool notice_shown_ = false;
  bool suspended_ = false;
  bool hangup_seen_ = false;
  std::optional<int> pending_key_;
  bool sounding_ = false;
  bool bell_pending_ = false;
};

bool backend_active = false;

std::unique_ptr<ConsoleBackend> TerminalBackend::open(int in_fd, int out_fd, const char* term) {
  const char* program = program_invocation_short_name;
  if (backend_active) {
    std::fprintf(stderr, "%s: the terminal is already in use\n", program);
    return nullptr;
  }
  if (!isatty(in_fd) || !isatty(out_fd)) {
    std::fprintf(stderr, "%s: needs a terminal: standard input and output must be a terminal\n", program);
    return nullptr;
  }
  if (term == nullptr || *term == '\0') {
    std::fprintf(stderr, "%s: the terminal type is not set (TERM)\n", program);
    return nullptr;
  }
  // The user's character set, for drawing and for the keys; nothing else of the
  // locale is taken, which spares a start-up loading every part of it. Amounts and
  // dates are formatted for the data files and the printer, never with a decimal
  // comma, and no text of the system's is shown once the terminal is taken.
  std::setlocale(LC_CTYPE, "");
  std::unique_ptr<TerminalBackend> b(new TerminalBackend());
  b->utf8_ = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  b->in_fd_ = in_fd;
  b->out_fd_ = out_fd;

  emergency_modes_saved = tcgetattr(out_fd, &emergency_modes) == 0;
  // Before curses starts, so that it leaves these signals to us.
  install_signal_handlers();

  // Curses closes nothing of the caller's: it gets streams of its own.
  b->in_ = fdopen(dup(in_fd), "r");
  b->out_ = fdopen(dup(out_fd), "w");
  // The terminal's description is read once, as curses takes the terminal over into
  // a screen made beforehand: when it cannot, that screen stays on curses' list and
  // the next attempt gets it back (newterm would drop it unfreed).
  if (b->in_ != nullptr && b->out_ != nullptr) b->screen_ = newterm_sp(new_prescr(), term, b->out_, b->in_);
  bool places_cursor = b->screen_ != nullptr && capability("cup") != nullptr;
  if (!places_cursor) {
    if (b->screen_ != nullptr) delscreen(b->screen_);
    b->screen_ = nullptr;
    for (std::FILE* stream : {b->in_, b->out_})
      if (stream != nullptr) std::fclose(stream);
    b->in_ = b->out_ = nullptr;
    if (emergency_modes_saved) tcsetattr(out_fd, TCSANOW, &emergency_modes);
    restore_signal_handlers();
    if (!can_place_cursor(term, out_fd))
      std::fprintf(stderr, "%s: the terminal type \"%s\" is unknown or cannot move the cursor\n", program, term);
    else
      std::fprintf(stderr, "%s: cannot take over the terminal\n", program);
    return nullptr;
  }
  backend_active = true;
  set_term(b->screen_);

  raw();
  noecho();
  nonl();
  b->keys_ = newpad(1, 1);
  if (b->keys_ == nullptr) {
    std::fprintf(stderr, "%s: cannot take over the terminal\n", program);
    return nullptr;
  }
  keypad(b->keys_, TRUE);
  wtimeout(b->keys_, 0);
  if (std::getenv("ESCDELAY") == nullptr) set_escdelay(kDefaultEscapeDelayMs);
  for (const KnownSequence& s : kKnownSequences)
    if (key_defined(s.bytes) == 0) define_key(s.bytes, s.code);

  if (has_colors() && start_color() == OK) {
    b->colors_ = true;
    b->sixteen_colors_ = COLORS >= 16;
  }
  take_vga_palette();
  prepare_emergency_restore(out_fd);
  b->load_terminal_strings();
  b->make_glyphs_and_pens();
  // An update of the whole screen is built without growing the buffer.
  b->output_.reserve(16384);
  b->take_terminal();
  b->take_size();
  b->full_redraw();
  return b;
}

TerminalBackend::~TerminalBackend() {
  if (screen_ == nullptr) return;
  if (!suspended_) {
    if (bell_pending_) output_ += strings_.bell;
    leave_pen_plain();
    endwin();
  }
  if (keys_ != nullptr) delwin(keys_);
  delscreen(screen_);
  std::fclose(in_);
  std::fclose(out_);
  emergency_fd = -1;
  restore_signal_handlers();
  backend_active = false;
}

TerminalBackend::Wake TerminalBackend::wait_for(bool for_input, int timeout_ms) {
  sigset_t ours, before;
  sigemptyset(&ours);
  sigaddset(&ours, SIGWINCH);
  for (int sig : kShutdownSignals) sigaddset(&ours, sig);
  pthread_sigmask(SIG_BLOCK, &ours, &before);
  Wake wake;
  if (resize_pending == 0 && shutdown_signal == 0) {
    // Without POLLIN the terminal still reports a hang-up.
    pollfd fd{in_fd_, static_cast<short>(for_input ? POLLIN : 0), 0};
    timespec limit{timeout_ms / 1000, (timeout_ms % 1000) * 1000000L};
    // The signals are let in only while waiting, so none slips in unnoticed.
    int n = ppoll(&fd, 1, timeout_ms < 0 ? nullptr : &limit, &before);
    if (n > 0) wake.hangup = (fd.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return wake;
}

void TerminalBackend::service_signals() {
  if (shutdown_signal != 0) shut_down(shutdown_signal);
  if (resize_pending != 0 && !suspended_) {
    resize_pending = 0;
    redraw_at_new_size();
  }
}

void TerminalBackend::redraw_at_new_size() {
  take_size();
  full_redraw();
  // At once, even when the resize was noticed while only looking for a key.
  draw();
}

void TerminalBackend::shut_down(int sig) {
  if (shutdown_handler != nullptr) {
    auto handler = shutdown_handler;
    shutdown_handler = nullptr;
    handler();
  }
  if (!suspended_) {
    leave_pen_plain();
    endwin();
  }
  emergency_fd = -1;
  std::fflush(nullptr);
  std::signal(sig, SIG_DFL);
  sigset_t just_this;
  sigemptyset(&just_this);
  sigaddset(&just_this, sig);
  pthread_sigmask(SIG_UNBLOCK, &just_this, nullptr);
  raise(sig);
  std::_Exit(128 + sig);
}

void TerminalBackend::take_size() {
  winsize size{};
  if (ioctl(out_fd_, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0 &&
      (size.ws_row != LINES || size.ws_col != COLS))
    resize_term(size.ws_row, size.ws_col);  // unlike resizeterm, queues no KEY_RESIZE
  too_small_ = LINES < kScreenRows || COLS < kScreenCols;
}

void TerminalBackend::full_redraw() {
  shown_valid_ = false;
  notice_shown_ = false;
}

void TerminalBackend::take_terminal() {
  doupdate();
  cursor_row_ = cursor_col_ = -1;
  pen_known_ = false;
  // The drawing goes out untranslated: it never asks for a line feed to become a
  // new line, and a pty passes untranslated output on whole rather than byte by byte.
  // Curses keeps that as the program's mode, to set again after another program.
  termios modes{};
  bool known = tcgetattr(out_fd_, &modes) == 0;
  if (known && (modes.c_oflag & OPOST) != 0) {
    modes.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    if (tcsetattr(out_fd_, TCSADRAIN, &modes) == 0) def_prog_mode();
    known = tcgetattr(out_fd_, &modes) == 0;
  }
  bool translated = !known || (modes.c_oflag & OPOST) != 0;
  bool newline_moves_down = !translated || (modes.c_oflag & ONLCR) == 0;
  strings_.down.forward1 = strings_.down1 != "\n" || newline_moves_down ? strings_.down1 : std::string();
  return_goes_to_column0_ = !translated || (modes.c_oflag & (OCRNL | ONOCR)) == 0;
}

void TerminalBackend::load_terminal_strings() {
  TerminalStrings& t = strings_;
  const struct {
    std::string* into;
    const char* name;
  } plain_strings[] = {
      {&t.plain, "sgr0"},      {&t.bold, "bold"},      {&t.reverse, "rev"},
      {&t.to_lines, "smacs"},  {&t.from_lines, "rmacs"}, {&t.clear, "clear"},
      {&t.bell, "bel"},        {&t.column0, "cr"},     {&t.home, "home"},
      {&t.down1, "cud1"},      {&t.down.back1, "cuu1"}, {&t.across.forward1, "cuf1"},
      {&t.across.back1, "cub1"}, {&t.margin_off, "rmam"}, {&t.margin_on, "smam"},
      {&t.insert_one, "ich1"}, {&t.insert_on, "smir"}, {&t.insert_off, "rmir"},
  };
  for (const auto& s : plain_strings) *s.into = expanded(capability(s.name));
  if (t.bell.empty()) t.bell = expanded(capability("flash"));
  if (const char* insert = capability("ich"); t.insert_one.empty() && insert != nullptr)
    t.insert_one = expanded(tiparm(insert, 1));
  t.cell = capability("cup");
  t.across.to_place = capability("hpa");
  t.across.forward = capability("cuf");
  t.across.back = capability("cub");
  t.down.to_place = capability("vpa");
  t.down.forward = capability("cud");
  t.down.back = capability("cuu");
  t.wraps = tigetflag("am") > 0;
  t.wrap_waits = tigetflag("xenl") > 0;
  t.moves_in_modes = tigetflag("msgr") > 0;
  t.plain_ends_lines = !t.from_lines.empty() && t.plain.find(t.from_lines) != std::string::npos;
  if (!colors_) return;
  t.fore = capability("setaf");
  t.back = capability("setab");
  t.dos_colour_order = t.fore == nullptr || t.back == nullptr;
  if (t.dos_colour_order) {
    t.fore = capability("setf");
    t.back = capability("setb");
  }
}

const std::string& TerminalBackend::colour_string(const char* format, int ansi_colour) {
  int number = strings_.dos_colour_order ? ansi_color(ansi_colour) : ansi_colour;
  return expanded_once(strings_.expansions, format, number);
}

void TerminalBackend::make_glyphs_and_pens() {
  const char* line_set = capability("acsc");
  for (int b = 0; b < 256; ++b) {
    Glyph& g = glyphs_[b];
    uint8_t byte = static_cast<uint8_t>(b);
    if (utf8_) {
      // Encoded here rather than by the C library, character by character: every one
      // of code page 437 is below U+10000, one to three bytes of UTF-8.
      char32_t u = cp437_to_unicode(byte);
      if (u < 0x80) {
        g.bytes[0] = static_cast<char>(u);
        g.length = 1;
      } else if (u < 0x800) {
        g.bytes[0] = static_cast<char>(0xC0 | (u >> 6));
        g.bytes[1] = static_cast<char>(0x80 | (u & 0x3F));
        g.length = 2;
      } else {
        g.bytes[0] = static_cast<char>(0xE0 | (u >> 12));
        g.bytes[1] = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        g.bytes[2] = static_cast<char>(0x80 | (u & 0x3F));
        g.length = 3;
      }
    } else {
      // The terminal's own character for a line-drawing letter, where it has one.
      NarrowGlyph narrow = cp437_to_narrow(byte);
      g.bytes[0] = narrow.ch;
      g.length = 1;
      if (narrow.line_drawing) {
        const char* mapped = nullptr;
        for (const char* p = line_set; p != nullptr && p[0] != '\0' && p[1] != '\0'; p += 2)
          if (p[0] == narrow.ch) mapped = p + 1;
        g.line_drawing = mapped != nullptr && !strings_.to_lines.empty();
        g.bytes[0] = g.line_drawing ? *mapped : plain_line_drawing(narrow.ch);
      }
    }
    CellColors c = cell_colors(byte, sixteen_colors_);
    Pen& pen = pens_[b];
    pen.bold = c.bold;
    if (colors_) {
      pen.fore = c.fore;
      pen.back = c.back;
    } else {
      // A monochrome terminal: light backgrounds as reverse video.
      pen.reverse = (byte >> 4) != 0;
    }
  }
}

// The shortest way the terminal has along `axis` from `from` to `to`.
std::optional<Step> shortest_along(const Axis& axis, Expansions& expansions, int from, int to) {
  if (from == to) return Step{};
  int n = to > from ? to - from : from - to;
  std::optional<Step> best;
  keep_shorter(best, expanded_once(expansions, axis.to_place, to));
  if (to > from) {
    keep_shorter(best, expanded_once(expansions, axis.forward, n));
    keep_shorter(best, axis.forward1, n);
  } else {
    keep_shorter(best, expanded_once(expansions, axis.back, n));
    keep_shorter(best, axis.back1, n);
  }
  return best;
}

Movement TerminalBackend::shortest_move(int row, int col) {
  TerminalStrings& t = strings_;
  Movement best;
  const std::string& cell = expanded_once(t.expansions, t.cell, row, col);
  if (!cell.empty()) best = Movement{{Step{&cell}}, true};
  if (cursor_row_ < 0) return best;
  if (row == 0 && col == 0 && !t.home.empty()) keep_shorter(best, Movement{{Step{&t.home}}, true});
  std::optional<Step> vertical = shortest_along(t.down, t.expansions, cursor_row_, row);
  if (!vertical) return best;
  if (std::optional<Step> across = shortest_along(t.across, t.expansions, cursor_col_, col))
    keep_shorter(best, Movement{{*vertical, *across}, true});
  if (return_goes_to_column0_ && !t.column0.empty())
    if (std::optional<Step> across = shortest_along(t.across, t.expansions, 0, col))
      keep_shorter(best, Movement{{Step{&t.column0}, *vertical, *across}, true});
  return best;
}

void TerminalBackend::go_to(int row, int col) {
  if (row == cursor_row_ && col == cursor_col_) return;
  Movement move = shortest_move(row, col);
  // A few unchanged cells drawn as the pen draws are often shorter written again.
  if (row == cursor_row_ && col > cursor_col_ && shown_valid_ && pen_known_) {
    size_t again = 0;
    bool alike = true;
    for (int x = cursor_col_; x < col && alike && again <= move.size(); ++x) {
      Cell c = shown_[row][x];
      alike = look_of(c) == pen_;
      again += glyphs_[c.ch].length;
    }
    if (alike && again <= move.size()) {
      for (int x = cursor_col_; x < col; ++x) {
        const Glyph& g = glyphs_[shown_[row][x].ch];
        output_.append(g.bytes, g.length);
      }
      cursor_col_ = col;
      return;
    }
  }
  if (!strings_.moves_in_modes && pen_known_ && !(pen_ == Pen{})) reset_pen();
  move.append_to(output_);
  cursor_row_ = row;
  cursor_col_ = col;
}

void TerminalBackend::reset_pen() {
  bool lines_kept = pen_known_ && pen_.line_drawing && !strings_.plain_ends_lines;
  output_ += strings_.plain;
  if (!pen_known_ && !strings_.plain_ends_lines) output_ += strings_.from_lines;
  pen_ = Pen{};
  pen_.line_drawing = lines_kept;
  pen_known_ = true;
}

void TerminalBackend::set_pen(const Pen& want) {
  if (pen_known_ && pen_ == want) return;
  if (!pen_known_ || (pen_.bold && !want.bold) || (pen_.reverse && !want.reverse)) reset_pen();
  if (want.bold && !pen_.bold) output_ += strings_.bold;
  if (want.reverse && !pen_.reverse) output_ += strings_.reverse;
  if (want.fore >= 0 && want.fore != pen_.fore) output_ += colour_string(strings_.fore, want.fore);
  if (want.back >= 0 && want.back != pen_.back) output_ += colour_string(strings_.back, want.back);
  if (want.line_drawing != pen_.line_drawing) output_ += want.line_drawing ? strings_.to_lines : strings_.from_lines;
  pen_ = want;
}

Pen TerminalBackend::look_of(Cell cell) const {
  Pen look = pens_[cell.attr];
  look.line_drawing = glyphs_[cell.ch].line_drawing;
  return look;
}

bool TerminalBackend::shows_as_cleared(Cell cell) const {
  const Glyph& g = glyphs_[cell.ch];
  return g.length == 1 && g.bytes[0] == ' ' && look_of(cell) == Pen{};
}

void TerminalBackend::put_glyph(Cell cell) {
  const Glyph& g = glyphs_[cell.ch];
  set_pen(look_of(cell));
  output_.append(g.bytes, g.length);
}

void TerminalBackend::put_cell(int row, int col, Cell cell) {
  bool bottom_right = row == LINES - 1 && col == COLS - 1;
  if (bottom_right && strings_.wraps && !strings_.wrap_waits) {
    put_in_corner(row, col, cell);
    return;
  }
  go_to(row, col);
  put_glyph(cell);
  // Past the last column terminals differ in where the cursor stands.
  if (++cursor_col_ >= COLS) cursor_row_ = cursor_col_ = -1;
}

// A character in the bottom right corner scrolls such a terminal up a line. Curses'
// ways round that: with the right margin off, or written one cell to the left and
// pushed into the corner by inserting the cell that belongs there before it.
void TerminalBackend::put_in_corner(int row, int col, Cell cell) {
  const TerminalStrings& t = strings_;
  bool inserts = !t.insert_one.empty() || (!t.insert_on.empty() && !t.insert_off.empty());
  if (!t.margin_off.empty() && !t.margin_on.empty()) {
    go_to(row, col);
    output_ += t.margin_off;
    put_glyph(cell);
    output_ += t.margin_on;
  } else if (inserts && col > 0) {
    go_to(row, col - 1);
    put_glyph(cell);
    cursor_col_ = col;
    go_to(row, col - 1);
    Cell left = console.cells[row][col - 1];
    set_pen(look_of(left));
    output_ += t.insert_one.empty() ? t.insert_on : t.insert_one;
    put_glyph(left);
    if (t.insert_one.empty()) output_ += t.insert_off;
  }
  cursor_row_ = cursor_col_ = -1;
}

void TerminalBackend::clear_terminal() {
  reset_pen();
  output_ += strings_.clear;
  bool homes = !strings_.clear.empty();
  cursor_row_ = homes ? 0 : -1;
  cursor_col_ = homes ? 0 : -1;
}

void TerminalBackend::send_output() {
  if (output_.empty()) return;
  // A terminal that is gone fails the write; the next wait sees it hung up.
  write_all(out_fd_, output_.data(), output_.size());
  output_.clear();
}

void TerminalBackend::leave_pen_plain() {
  if (!pen_known_ || !(pen_ == Pen{})) reset_pen();
  send_output();
  pen_known_ = false;
  cursor_row_ = cursor_col_ = -1;
}

void TerminalBackend::draw() {
  build_update();
  send_output();
}

void TerminalBackend::build_update() {
  if (suspended_) return;
  if (too_small_) {
    if (!notice_shown_) {
      clear_terminal();
      std::string notice = std::string(kTooSmallNotice).substr(0, static_cast<size_t>(COLS));
      output_ += notice;
      cursor_col_ = static_cast<int>(notice.size());
      if (cursor_col_ >= COLS) cursor_row_ = cursor_col_ = -1;
      notice_shown_ = true;
    }
  } else {
    bool cleared = false;
    if (!shown_valid_) {
      clear_terminal();
      cleared = !strings_.clear.empty();
    }
    for (int y = 0; y < kScreenRows; ++y) {
      if (shown_valid_ && std::memcmp(shown_[y], console.cells[y], sizeof shown_[y]) == 0) continue;
      for (int x = 0; x < kScreenCols; ++x) {
        Cell cell = console.cells[y][x];
        bool shown = shown_valid_ ? shown_[y][x] == cell : cleared && shows_as_cleared(cell);
        if (!shown) put_cell(y, x, cell);
        shown_[y][x] = cell;
      }
    }
    shown_valid_ = true;
    int cx = console.cursor_x < 1 ? 1 : console.cursor_x > kScreenCols ? kScreenCols : console.cursor_x;
    int cy = console.cursor_y < 1 ? 1 : console.cursor_y > kScreenRows ? kScreenRows : console.cursor_y;
    go_to(cy - 1, cx - 1);
  }
  if (bell_pending_) {
    bell_pending_ = false;
    output_ += strings_.bell;
  }
}

std::optional<int> TerminalBackend::next_key() {
  if (pending_key_) {
    std::optional<int> k = pending_key_;
    pending_key_.reset();
    return k;
  }
  for (;;) {
    wint_t ch = 0;
    int kind = wget_wch(keys_, &ch);
    if (kind == ERR) return std::nullopt;
    if (kind == KEY_CODE_YES) {
      if (ch == KEY_RESIZE) {
        redraw_at_new_size();
        // Keys wait while the terminal is too small.
        if (too_small_) return std::nullopt;
        continue;
      }
      if (int k = key_of_code(static_cast<int>(ch)); k != 0) return k;
      continue;
    }
    if (int k = key_of_char(ch, utf8_); k != 0) return k;
  }
}

int TerminalBackend::read_key() {
  for (;;) {
    service_signals();
    draw();
    if (!too_small_) {
      if (std::optional<int> k = next_key()) return *k;
    }
    // The terminal went away and no signal said so (it may be ignored): end as if one had.
    if (hangup_seen_) shut_down(SIGHUP);
    Wake w = wait_for(!too_small_, -1);
    if (w.hangup) hangup_seen_ = true;
  }
}

bool TerminalBackend::key_waiting() {
  service_signals();
  if (!pending_key_) pending_key_ = next_key();
  return pending_key_.has_value();
}

void TerminalBackend::wait_ms(int ms) {
  using clock = std::chrono::steady_clock;
  const auto until = clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    service_signals();
    draw();
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - clock::now()).count();
    if (left <= 0) return;
    Wake w = wait_for(false, static_cast<int>(left));
    if (w.hangup) {
      // Nothing more to wait for on a terminal that is gone; the next key read ends it.
      hangup_seen_ = true;
      return;
    }
  }
}

void TerminalBackend::show() {
  service_signals();
  draw();
}

void TerminalBackend::tone(int) {
  // A beep is many tones and then silence: the bell rings once, with the next drawing.
  if (!sounding_ && settings().sound) bell_pending_ = true;
  sounding_ = true;
}

void TerminalBackend::suspend() {
  if (suspended_) return;
  build_update();
  leave_pen_plain();
  def_prog_mode();
  endwin();
  suspended_ = true;
}

void TerminalBackend::resume() {
  if (!suspended_) return;
  suspended_ = false;
  resize_pending = 0;  // the size is taken here
  take_terminal();
  redraw_at_new_size();
}

}  // namespace

std::unique_ptr<ConsoleBackend> make_terminal_backend_on(int in_fd, int out_fd, const char* term) {
  return TerminalBackend::open(in_fd, out_fd, term);
}

std::unique_ptr<ConsoleBackend> make_terminal_backend() {
  return make_terminal_backend_on(STDIN_FILENO, STDOUT_FILENO, std::getenv("TERM"));
}

void set_shutdown_handler(void (*handler)()) { shutdown_handler = handler; }

char32_t cp437_to_unicode(uint8_t ch) { return kCp437[ch]; }

uint8_t unicode_to_cp437(char32_t ch) {
  for (int b = 128; b < 256; ++b)
    if (kCp437[b] == ch) return static_cast<uint8_t>(b);
  return 0;
}

NarrowGlyph cp437_to_narrow(uint8_t ch) {
  if (ch >= 32 && ch < 127) return {static_cast<char>(ch), false};
  if (ch == 127) return {'^', false};
  if (ch < 32) return {kNarrowLow[ch], kNarrowLowLineDrawing[ch] == 'A'};
  return {kNarrowHigh[ch - 128], kNarrowHighLineDrawing[ch - 128] == 'A'};
}

int ansi_color(int dos_color) {
  int c = dos_color & 15;
  return (c & 0b1010) | ((c & 1) << 2) | ((c & 4) >> 2);
}

CellColors cell_colors(uint8_t attr, bool sixteen_colors) {
  int fore = ansi_color(attr & 15);
  int back = ansi_color((attr >> 4) & 7);
  if (sixteen_colors || fore < 8) return {fore, back, false};
  return {fore - 8, back, true};
}

// Last in the file: the terminfo header defines a macro for every capability name.
#include <term.h>

namespace {

bool can_place_cursor(const char* term, int fd) {
  int error = 0;
  if (setupterm(term, fd, &error) != OK) return false;
  const char* cup = tigetstr("cup");
  bool usable = cup != nullptr && cup != reinterpret_cast<char*>(-1);
  del_curterm(cur_term);
  return usable;
}

// tputs hands what it sends to a function of one character.
std::string* tputs_target = nullptr;
int append_to_tputs_target(int ch) {
  tputs_target->push_back(static_cast<char>(ch));
  return ch;
}

std::string expanded(const char* s) {
  std::string out;
  if (s == nullptr) return out;
  tputs_target = &out;
  tputs(s, 1, append_to_tputs_target);
  tputs_target = nullptr;
  return out;
}

}  // namespace
