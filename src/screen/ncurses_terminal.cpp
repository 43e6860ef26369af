#include "screen/ncurses_terminal.h"

#include <fcntl.h>
#include <langinfo.h>
#include <ncurses.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/cp437.h"
#include "base/text_wrap.h"
#include "screen/key_decoder.h"
#include "screen/keys.h"

namespace plova::rt {
namespace {

// What a signal handler needs to give the terminal back: only async-signal-safe calls use it.
struct EmergencyRestore {
  volatile std::sig_atomic_t active = 0;
  int fd = -1;
  termios original{};
  termios program{};  // the modes the program runs in, for taking the terminal again
  char sequence[512] = {};
  std::size_t length = 0;
};
EmergencyRestore g_restore;

volatile std::sig_atomic_t g_resized = 0;
// Set when the program goes on after a stop: the screen is then drawn again in full.
volatile std::sig_atomic_t g_continued = 0;
int g_wake_write_fd = -1;

// Every signal whose default action ends the program, apart from SIGPIPE and SIGXFSZ (ignored
// below) and the real-time signals (added from SIGRTMIN to SIGRTMAX).
constexpr int kEndingSignals[] = {SIGHUP,  SIGINT,    SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,
                                  SIGFPE,  SIGUSR1,   SIGSEGV, SIGUSR2, SIGALRM, SIGTERM, SIGSTKFLT,
                                  SIGXCPU, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSYS};
// A write that cannot be done (a printer pipe whose reader went away, a file past the size
// limit) would raise these and end the program; ignored, the write fails and says why.
constexpr int kIgnoredSignals[] = {SIGPIPE, SIGXFSZ};
// Stopping and going on: SIGTSTP gives the terminal back before the stop, SIGCONT takes it
// again and has the screen drawn anew; SIGWINCH has it drawn at the new size.
constexpr int kOwnSignals[] = {SIGTSTP, SIGCONT, SIGWINCH};

struct sigaction g_previous[NSIG];
bool g_installed[NSIG] = {};

// Turn off every mouse reporting mode a previous program may have left on.
constexpr std::string_view kMouseOff = "\x1b[?1000l\x1b[?1002l\x1b[?1003l\x1b[?1006l\x1b[?1015l";

void wake_reader() {
  if (g_wake_write_fd >= 0) {
    const char byte = 1;
    [[maybe_unused]] ssize_t n = write(g_wake_write_fd, &byte, 1);
  }
}

// Leaves the screen to the shell: attributes off, cursor shown, the shell's screen back, and
// the terminal modes found at the start.
void give_terminal_back() {
  if (g_restore.length > 0) {
    [[maybe_unused]] ssize_t n = write(g_restore.fd, g_restore.sequence, g_restore.length);
  }
  tcsetattr(g_restore.fd, TCSANOW, &g_restore.original);
}

// Back in the program's modes at once, so that keys typed are not echoed; the screen is drawn
// again by the next wait for a key or the next screen shown.
void take_terminal_again() {
  tcsetattr(g_restore.fd, TCSANOW, &g_restore.program);
  g_continued = 1;
  g_resized = 1;
  wake_reader();
}

void restore_terminal_now() {
  if (!g_restore.active) return;
  g_restore.active = 0;
  give_terminal_back();
}

bool is_fault(int sig) { return sig == SIGSEGV || sig == SIGBUS || sig == SIGFPE || sig == SIGILL; }

void on_fatal_signal(int sig, siginfo_t* info, void*) {
  restore_terminal_now();
  if (sig > 0 && sig < NSIG && g_installed[sig]) sigaction(sig, &g_previous[sig], nullptr);
  // A real fault returns and faults again into the previous handler, which then sees the true
  // cause; any other signal is raised again for its default action (or the previous handler).
  const bool sent = info == nullptr || info->si_code <= 0 || !is_fault(sig);
  if (sent) raise(sig);
}

void on_stop_signal(int) {
  const int saved_errno = errno;
  if (g_restore.active) {
    give_terminal_back();
    // Stop as the default action would; the program goes on here once it is continued (or at
    // once, where the stop is discarded because no shell waits for the program).
    struct sigaction stop {};
    stop.sa_handler = SIG_DFL;
    sigemptyset(&stop.sa_mask);
    struct sigaction own {};
    sigaction(SIGTSTP, &stop, &own);
    sigset_t tstp;
    sigemptyset(&tstp);
    sigaddset(&tstp, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &tstp, nullptr);
    raise(SIGTSTP);
    sigaction(SIGTSTP, &own, nullptr);
    take_terminal_again();
  } else {
    raise(SIGSTOP);
  }
  errno = saved_errno;
}

void on_continue_signal(int) {
  const int saved_errno = errno;
  if (g_restore.active) take_terminal_again();
  errno = saved_errno;
}

void on_resize_signal(int) {
  const int saved_errno = errno;
  g_resized = 1;
  wake_reader();
  errno = saved_errno;
}

void install(int sig, const struct sigaction& action) {
  if (sig <= 0 || sig >= NSIG || g_installed[sig]) return;
  if (sigaction(sig, &action, &g_previous[sig]) == 0) g_installed[sig] = true;
}

void install_signal_handlers() {
  std::vector<int> ending(std::begin(kEndingSignals), std::end(kEndingSignals));
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) ending.push_back(sig);
  for (int sig : ending) {
    struct sigaction previous {};
    sigaction(sig, nullptr, &previous);
    // A signal the parent chose to ignore (nohup) stays ignored.
    if (!(previous.sa_flags & SA_SIGINFO) && previous.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_sigaction = on_fatal_signal;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    install(sig, action);
  }
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  for (int sig : kIgnoredSignals) install(sig, ignore);
  for (int sig : kOwnSignals) {
    struct sigaction action {};
    action.sa_handler = sig == SIGTSTP   ? on_stop_signal
                        : sig == SIGCONT ? on_continue_signal
                                         : on_resize_signal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    install(sig, action);
  }
}

void remove_signal_handlers() {
  for (int sig = 1; sig < NSIG; ++sig) {
    if (g_installed[sig]) sigaction(sig, &g_previous[sig], nullptr);
    g_installed[sig] = false;
  }
}

void append_capability(std::string& out, const char* name) {
  char* value = tigetstr(const_cast<char*>(name));
  if (value != nullptr && value != reinterpret_cast<char*>(-1)) out += value;
}

long long now_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// PC colour numbers have blue in bit 0 and red in bit 2; curses colours the other way round.
constexpr int kPcToCurses[8] = {0, 4, 2, 6, 1, 5, 3, 7};

}  // namespace

struct NcursesTerminal::Impl {
  FILE* tty = nullptr;
  int fd = -1;
  int wake_read_fd = -1;
  SCREEN* screen = nullptr;
  bool utf8 = false;
  bool color = false;
  int colors = 0;
  std::map<std::pair<int, int>, short> pairs;
  short next_pair = 1;
  KeyDecoder decoder;
  long long last_byte_ms = 0;
  ScreenBuffer last;
  bool has_last = false;
  bool too_small = false;

  ~Impl();
  void learn_terminfo_keys();
  short pair_for(int fg, int bg);
  void cell_style(Attr attr, attr_t& style, short& pair);
  void make_cell(cchar_t& out, std::uint8_t ch, Attr attr);
  void handle_resize();
  void draw();
  void draw_size_message(int rows, int cols);
  void draw_screen(int rows, int cols);
  bool read_available();
};

NcursesTerminal::Impl::~Impl() {
  if (screen != nullptr) {
    endwin();
    delscreen(screen);
  }
  if (fd >= 0) {
    tcsetattr(fd, TCSANOW, &g_restore.original);
    g_restore.active = 0;
  }
  remove_signal_handlers();
  if (tty != nullptr) {
    std::fclose(tty);
  } else if (fd >= 0) {
    close(fd);
  }
  if (wake_read_fd >= 0) close(wake_read_fd);
  if (g_wake_write_fd >= 0) close(g_wake_write_fd);
  g_wake_write_fd = -1;
}

void NcursesTerminal::Impl::learn_terminfo_keys() {
  static constexpr std::pair<const char*, int> kCapabilities[] = {
      {"khome", key::kHome},  {"kend", key::kEnd},       {"kpp", key::kPgUp},
      {"knp", key::kPgDn},    {"kich1", key::kIns},      {"kdch1", key::kDel},
      {"kcuu1", key::kUp},    {"kcud1", key::kDown},     {"kcub1", key::kLeft},
      {"kcuf1", key::kRight}, {"kLFT5", key::kCtrlLeft}, {"kRIT5", key::kCtrlRight},
      {"kent", key::kEnter},  {"kbs", key::kBackspace}};
  auto sequence_of = [](const char* name) -> std::string_view {
    char* value = tigetstr(const_cast<char*>(name));
    if (value == nullptr || value == reinterpret_cast<char*>(-1) || value[0] != '\x1b') return {};
    return value;
  };
  for (const auto& [name, code] : kCapabilities) {
    const std::string_view sequence = sequence_of(name);
    if (!sequence.empty()) decoder.add_sequence(sequence, code);
  }
  // F1 to F12 only: what terminfo calls F13 and up is Shift with F1 in one terminal and Shift
  // with F3 in another, which the decoder's own table tells apart. Some entries (vt100) give
  // F5 and up the codes of the application keypad ("ESC O t" ...), which stay keypad keys.
  for (int n = 1; n <= 12; ++n) {
    const std::string_view sequence = sequence_of(("kf" + std::to_string(n)).c_str());
    const bool keypad =
        sequence.size() == 3 && sequence[1] == 'O' && sequence[2] >= 'a' && sequence[2] <= 'z';
    if (!sequence.empty() && !keypad) decoder.add_sequence(sequence, key::function_key(n));
  }
}

short NcursesTerminal::Impl::pair_for(int fg, int bg) {
  auto found = pairs.find({fg, bg});
  if (found != pairs.end()) return found->second;
  if (next_pair < COLOR_PAIRS && next_pair < 0x7FFF) {
    init_pair(next_pair, static_cast<short>(fg), static_cast<short>(bg));
    pairs[{fg, bg}] = next_pair;
    return next_pair++;
  }
  // Out of pairs (only on terminals with very few): keep at least the background right.
  for (const auto& [colours, pair] : pairs) {
    if (colours.second == bg) return pair;
  }
  return 1;
}

void NcursesTerminal::Impl::cell_style(Attr attr, attr_t& style, short& pair) {
  const int fg = attr_fg(attr);
  const int bg = attr_bg(attr);
  const bool bright = fg >= 8;
  style = attr_blink(attr) ? A_BLINK : A_NORMAL;
  pair = 0;
  if (!color) {
    // Monochrome: a lit background is reverse video, a bright foreground bold.
    if (bg != 0) style |= A_REVERSE;
    if (bright) style |= A_BOLD;
    return;
  }
  int curses_fg = kPcToCurses[fg & 7];
  if (bright && colors >= 16) {
    curses_fg += 8;
  } else if (bright) {
    style |= A_BOLD;
  }
  pair = pair_for(curses_fg, kPcToCurses[bg]);
}

void NcursesTerminal::Impl::make_cell(cchar_t& out, std::uint8_t ch, Attr attr) {
  attr_t style = A_NORMAL;
  short pair = 0;
  cell_style(attr, style, pair);
  wchar_t text[2] = {
      utf8 ? static_cast<wchar_t>(cp437_to_unicode(ch)) : static_cast<wchar_t>(cp437_to_ascii(ch)),
      L'\0'};
  setcchar(&out, text, style, pair, nullptr);
}

void NcursesTerminal::Impl::handle_resize() {
  if (!g_resized) return;
  g_resized = 0;
  if (g_continued) {
    g_continued = 0;
    // The terminal was the shell's while the program was stopped: curses takes it up again
    // from the start (its modes, the program's screen, the cursor) and draws every cell.
    endwin();
  }
  winsize size{};
  if (ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    resizeterm(size.ws_row, size.ws_col);
  }
  clearok(curscr, TRUE);
  if (has_last) draw();
}

void NcursesTerminal::Impl::draw() {
  int rows = 0;
  int cols = 0;
  getmaxyx(stdscr, rows, cols);
  too_small = rows < kScreenRows || cols < kScreenCols;
  if (too_small) {
    draw_size_message(rows, cols);
  } else {
    draw_screen(rows, cols);
  }
  refresh();
}

void NcursesTerminal::Impl::draw_size_message(int rows, int cols) {
  attrset(A_NORMAL);
  erase();
  int row = 0;
  for (const std::string& line : size_notice(rows, cols)) {
    mvaddnstr(row++, 0, line.c_str(), cols);
  }
  curs_set(0);
}

void NcursesTerminal::Impl::draw_screen(int rows, int cols) {
  cchar_t line[kScreenCols];
  for (int r = 0; r < kScreenRows; ++r) {
    for (int c = 0; c < kScreenCols; ++c) {
      const Cell& cell = last.at(r, c);
      make_cell(line[c], cell.ch, cell.attr);
    }
    mvadd_wchnstr(r, 0, line, kScreenCols);
  }
  // Beyond 80 x 25 the window is blank, painted like the PC's black border.
  cchar_t blank;
  make_cell(blank, ' ', make_attr(7, 0));
  for (int r = 0; r < rows; ++r) {
    const int from = r < kScreenRows ? kScreenCols : 0;
    if (from < cols) mvhline_set(r, from, &blank, cols - from);
  }
  if (last.cursor_visible && ScreenBuffer::valid(last.cursor_row, last.cursor_col)) {
    curs_set(1);
    move(last.cursor_row, last.cursor_col);
  } else {
    curs_set(0);
    move(0, 0);
  }
}

bool NcursesTerminal::Impl::read_available() {
  char bytes[256];
  const ssize_t n = read(fd, bytes, sizeof bytes);
  if (n > 0) {
    last_byte_ms = now_ms();
    decoder.feed(std::string_view(bytes, static_cast<std::size_t>(n)));
    return true;
  }
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return true;
  return false;  // end of file or an error: the terminal has gone away
}

namespace {

// Whether every word of `text` fits in a line of `width`, so that wrapping cuts none.
bool words_fit(const std::string& text, std::size_t width) {
  std::size_t word = 0;
  for (char c : text) {
    word = c == ' ' ? 0 : word + 1;
    if (word > width) return false;
  }
  return true;
}

}  // namespace

std::vector<std::string> size_notice(int rows, int cols) {
  // "80 x 25" stays on one line: its blanks are held apart from the others while wrapping.
  constexpr char kHeldBlank = '\x01';
  auto size = [](int width, int height, std::string_view times) {
    return std::to_string(width) + std::string(times) + std::to_string(height);
  };
  const std::string held_times = {kHeldBlank, 'x', kHeldBlank};
  const std::string needed = size(kScreenCols, kScreenRows, held_times);
  const std::string seen = size(cols, rows, held_times);
  const std::string forms[] = {
      "PLOVA needs a terminal of at least " + needed + "; this one is " + seen + ".",
      "PLOVA needs " + needed + "; this is " + seen + ".",
      "Needs " + size(kScreenCols, kScreenRows, "x") + ", is " + size(cols, rows, "x"),
  };
  const std::size_t width = static_cast<std::size_t>(std::max(cols, 1));
  const std::size_t height = static_cast<std::size_t>(std::max(rows, 1));
  std::vector<std::string> lines;
  for (const std::string& form : forms) {
    lines = wrap_text(form, width);
    if (lines.size() <= height && words_fit(form, width)) break;
  }
  // Below the shortest form's size, as much of it as the window holds.
  if (lines.size() > height) lines.resize(height);
  for (std::string& line : lines) std::replace(line.begin(), line.end(), kHeldBlank, ' ');
  return lines;
}

NcursesTerminal::NcursesTerminal(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

NcursesTerminal::~NcursesTerminal() = default;

TerminalOpening NcursesTerminal::open() {
  if (g_restore.active) return {nullptr, "the terminal is already in use"};
  std::setlocale(LC_ALL, "");
  auto impl = std::make_unique<Impl>();
  const std::string_view codeset = nl_langinfo(CODESET);
  impl->utf8 = codeset == "UTF-8";
  // Typed text is Latin-1 only in a Latin locale; in a plain C locale the terminal most likely
  // still sends UTF-8.
  impl->decoder = KeyDecoder(!codeset.starts_with("ISO-8859-"));

  // Drawing goes to the controlling terminal itself, so redirected output cannot reach it.
  impl->fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (impl->fd < 0) return {nullptr, std::string("cannot open /dev/tty: ") + std::strerror(errno)};
  impl->tty = fdopen(impl->fd, "r+");
  if (impl->tty == nullptr || tcgetattr(impl->fd, &g_restore.original) != 0) {
    return {nullptr, "/dev/tty is not a terminal"};
  }
  const char* term = std::getenv("TERM");
  if (term == nullptr || *term == '\0') return {nullptr, "TERM is not set"};

  int wake[2];
  if (pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) {
    return {nullptr, std::string("cannot create a pipe: ") + std::strerror(errno)};
  }
  impl->wake_read_fd = wake[0];
  g_wake_write_fd = wake[1];
  // Our own SIGWINCH handler comes first, so that ncurses does not install its own.
  install_signal_handlers();
  g_restore.fd = impl->fd;

  impl->screen = newterm(term, impl->tty, impl->tty);
  if (impl->screen == nullptr) {
    return {nullptr, std::string("unknown terminal type \"") + term + "\""};
  }
  set_term(impl->screen);
  char* cursor_address = tigetstr(const_cast<char*>("cup"));
  if (cursor_address == nullptr || cursor_address == reinterpret_cast<char*>(-1)) {
    return {nullptr, std::string("terminal type \"") + term + "\" cannot place the cursor"};
  }
  raw();
  noecho();
  nonl();
  keypad(stdscr, FALSE);
  meta(stdscr, TRUE);
  intrflush(stdscr, FALSE);
  typeahead(-1);
  set_escdelay(kEscDelayMs);
  mousemask(0, nullptr);
  if (has_colors() && start_color() == OK && COLORS >= 8) {
    impl->color = true;
    impl->colors = COLORS;
  }

  std::string restore;
  append_capability(restore, "sgr0");
  append_capability(restore, "cnorm");
  append_capability(restore, "rmcup");
  restore += "\r\n";
  const std::size_t length = std::min(restore.size(), sizeof g_restore.sequence);
  std::memcpy(g_restore.sequence, restore.data(), length);
  g_restore.length = length;
  tcgetattr(impl->fd, &g_restore.program);
  g_restore.active = 1;
  static bool exit_hook = false;
  if (!exit_hook) {
    std::atexit(restore_terminal_now);
    exit_hook = true;
  }

  impl->learn_terminfo_keys();
  std::fwrite(kMouseOff.data(), 1, kMouseOff.size(), impl->tty);
  std::fflush(impl->tty);
  return {std::unique_ptr<NcursesTerminal>(new NcursesTerminal(std::move(impl))), ""};
}

void NcursesTerminal::present(const ScreenBuffer& screen) {
  impl_->handle_resize();
  impl_->last = screen;
  impl_->has_last = true;
  impl_->draw();
}

std::optional<int> NcursesTerminal::read_key(int timeout_ms) {
  Impl& t = *impl_;
  const long long deadline = timeout_ms < 0 ? -1 : now_ms() + timeout_ms;
  for (;;) {
    t.handle_resize();
    // Keys typed while the size message shows would act on a screen nobody can see.
    while (t.too_small && t.decoder.take()) {
    }
    if (auto k = t.decoder.take()) return k;

    const long long now = now_ms();
    int wait = -1;
    if (t.decoder.pending()) {
      wait = static_cast<int>(std::max(0LL, t.last_byte_ms + kEscDelayMs - now));
    } else if (deadline >= 0) {
      wait = static_cast<int>(std::max(0LL, deadline - now));
    }
    pollfd fds[2] = {{t.fd, POLLIN, 0}, {t.wake_read_fd, POLLIN, 0}};
    const int ready = poll(fds, 2, wait);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (fds[1].revents & POLLIN) {
      char drain[64];
      while (read(t.wake_read_fd, drain, sizeof drain) > 0) {
      }
    }
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      if (!t.read_available()) {
        // The terminal hung up: end as a hang-up signal would, even where SIGHUP is ignored.
        restore_terminal_now();
        raise(SIGHUP);
        std::_Exit(128 + SIGHUP);
      }
      continue;
    }
    if (ready > 0) continue;
    if (t.decoder.pending()) {
      t.decoder.expire();
      continue;
    }
    if (deadline >= 0 && now_ms() >= deadline) return std::nullopt;
  }
}

void NcursesTerminal::bell() { beep(); }

bool NcursesTerminal::has_color() const { return impl_->color; }

}  // namespace plova::rt
