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
#include <optional>
#include <string>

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

void append_capability(const char* name) {
  char* value = tigetstr(name);
  if (value == nullptr || value == reinterpret_cast<char*>(-1)) return;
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

// Whether `term` is a known terminal type that can move the cursor.
bool can_place_cursor(const char* term, int fd);

constexpr int kDefaultEscapeDelayMs = 25;
constexpr const char* kTooSmallNotice = "Please make the terminal at least 80 columns by 25 rows";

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
  void draw();
  void put_cell(int y, int x, Cell cell);
  attr_t attributes_of(uint8_t attr, short& pair);
  // A key already typed, without waiting; nothing when none is there.
  std::optional<int> next_key();

  SCREEN* screen_ = nullptr;
  std::FILE* in_ = nullptr;
  std::FILE* out_ = nullptr;
  int in_fd_ = -1;
  int out_fd_ = -1;
  bool utf8_ = false;
  bool colors_ = false;
  bool sixteen_colors_ = false;
  short pairs_[16][8] = {};
  int next_pair_ = 1;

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
  if (!can_place_cursor(term, out_fd)) {
    std::fprintf(stderr, "%s: the terminal type \"%s\" is unknown or cannot move the cursor\n", program, term);
    return nullptr;
  }

  std::setlocale(LC_ALL, "");
  // Amounts and dates are formatted for the data files and the printer: never a
  // decimal comma.
  std::setlocale(LC_NUMERIC, "C");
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
  if (b->in_ != nullptr && b->out_ != nullptr) b->screen_ = newterm(term, b->out_, b->in_);
  if (b->screen_ == nullptr) {
    for (std::FILE* stream : {b->in_, b->out_})
      if (stream != nullptr) std::fclose(stream);
    b->in_ = b->out_ = nullptr;
    restore_signal_handlers();
    std::fprintf(stderr, "%s: cannot take over the terminal\n", program);
    return nullptr;
  }
  backend_active = true;
  set_term(b->screen_);

  raw();
  noecho();
  nonl();
  keypad(stdscr, TRUE);
  intrflush(stdscr, FALSE);
  scrollok(stdscr, FALSE);
  leaveok(stdscr, FALSE);
  idlok(stdscr, FALSE);
  typeahead(-1);  // finish every drawing even while keys arrive
  if (std::getenv("ESCDELAY") == nullptr) set_escdelay(kDefaultEscapeDelayMs);
  for (const KnownSequence& s : kKnownSequences)
    if (key_defined(s.bytes) == 0) define_key(s.bytes, s.code);

  if (has_colors() && start_color() == OK) {
    b->colors_ = true;
    // Sixteen foregrounds on eight backgrounds need 128 pairs besides pair 0.
    b->sixteen_colors_ = COLORS >= 16 && COLOR_PAIRS > 16 * 8;
  }
  take_vga_palette();
  prepare_emergency_restore(out_fd);
  b->take_size();
  b->full_redraw();
  return b;
}

TerminalBackend::~TerminalBackend() {
  if (screen_ == nullptr) return;
  if (bell_pending_) ::beep();
  if (!suspended_) endwin();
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
  // At once: curses refreshes the erased screen by itself before it reads a key,
  // which would leave the terminal blank until the next drawing.
  draw();
}

void TerminalBackend::shut_down(int sig) {
  if (shutdown_handler != nullptr) {
    auto handler = shutdown_handler;
    shutdown_handler = nullptr;
    handler();
  }
  if (!suspended_) endwin();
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
  erase();
  clearok(curscr, TRUE);
  shown_valid_ = false;
  notice_shown_ = false;
}

attr_t TerminalBackend::attributes_of(uint8_t attr, short& pair) {
  CellColors c = cell_colors(attr, sixteen_colors_);
  attr_t a = c.bold ? A_BOLD : A_NORMAL;
  pair = 0;
  if (!colors_) {
    // A monochrome terminal: light backgrounds as reverse video.
    if ((attr >> 4) != 0) a |= A_REVERSE;
    return a;
  }
  short& slot = pairs_[c.fore][c.back];
  if (slot == 0 && next_pair_ < COLOR_PAIRS) {
    if (init_pair(static_cast<short>(next_pair_), static_cast<short>(c.fore), static_cast<short>(c.back)) == OK)
      slot = static_cast<short>(next_pair_++);
  }
  pair = slot;
  return a;
}

void TerminalBackend::put_cell(int y, int x, Cell cell) {
  short pair = 0;
  attr_t a = attributes_of(cell.attr, pair);
  if (utf8_) {
    wchar_t text[2] = {static_cast<wchar_t>(cp437_to_unicode(cell.ch)), L'\0'};
    cchar_t cc;
    setcchar(&cc, text, a, pair, nullptr);
    mvadd_wch(y, x, &cc);
  } else {
    NarrowGlyph g = cp437_to_narrow(cell.ch);
    chtype ch = g.line_drawing ? NCURSES_ACS(g.ch) : static_cast<chtype>(static_cast<unsigned char>(g.ch));
    mvaddch(y, x, ch | a | static_cast<chtype>(COLOR_PAIR(pair)));
  }
}

void TerminalBackend::draw() {
  if (suspended_) return;
  if (too_small_) {
    if (!notice_shown_) {
      erase();
      mvaddnstr(0, 0, kTooSmallNotice, COLS);
      refresh();
      notice_shown_ = true;
    }
  } else {
    for (int y = 0; y < kScreenRows; ++y)
      for (int x = 0; x < kScreenCols; ++x) {
        Cell cell = console.cells[y][x];
        if (shown_valid_ && shown_[y][x] == cell) continue;
        put_cell(y, x, cell);
        shown_[y][x] = cell;
      }
    shown_valid_ = true;
    int cx = console.cursor_x < 1 ? 1 : console.cursor_x > kScreenCols ? kScreenCols : console.cursor_x;
    int cy = console.cursor_y < 1 ? 1 : console.cursor_y > kScreenRows ? kScreenRows : console.cursor_y;
    move(cy - 1, cx - 1);
    refresh();
  }
  if (bell_pending_) {
    bell_pending_ = false;
    ::beep();
  }
}

std::optional<int> TerminalBackend::next_key() {
  if (pending_key_) {
    std::optional<int> k = pending_key_;
    pending_key_.reset();
    return k;
  }
  for (;;) {
    timeout(0);
    wint_t ch = 0;
    int kind = get_wch(&ch);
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

void TerminalBackend::tone(int) {
  // A beep is many tones and then silence: the bell rings once, with the next drawing.
  if (!sounding_ && settings().sound) bell_pending_ = true;
  sounding_ = true;
}

void TerminalBackend::suspend() {
  if (suspended_) return;
  draw();
  def_prog_mode();
  endwin();
  suspended_ = true;
}

void TerminalBackend::resume() {
  if (!suspended_) return;
  reset_prog_mode();
  suspended_ = false;
  resize_pending = 0;  // the size is taken here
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

// Looked up on its own before curses starts, since a failed newterm leaks.
bool can_place_cursor(const char* term, int fd) {
  int error = 0;
  if (setupterm(term, fd, &error) != OK) return false;
  const char* cup = tigetstr("cup");
  bool usable = cup != nullptr && cup != reinterpret_cast<char*>(-1);
  del_curterm(cur_term);
  return usable;
}

}  // namespace
