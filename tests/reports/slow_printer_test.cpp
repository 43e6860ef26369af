// A printer behind a FIFO, as a spooler or `cat fifo > out` would read it: a one-shot reader
// gets the whole printout (the ready check's opening is the printout's), and Esc pressed while
// a slow reader (256 bytes every 50 ms) holds the printout up drops the unsent rows but still
// sends the closing bytes: the listing's two page ejects, the booklet's reset string on a fresh
// sheet and its eject.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "reports/book_fixture.h"
#include "reports/record_listing.h"
#include "screen/keys.h"

namespace plova::testing {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Reads the FIFO from its first writer to its end of input, once, as `cat fifo > out` does:
// waiting in its open for a writer, then reading until no writer is left. Or slowly, a little at
// a time, through a pipe of one page, so that the printer holds the printout up at once (that
// reader is there, open, before the program looks for it).
class FifoReader {
 public:
  FifoReader(const std::string& path, bool slow) : slow_(slow) {
    if (slow_) {
      fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
      ::fcntl(fd_, F_SETPIPE_SZ, 4096);
      thread_ = std::thread([this] { read_slowly(); });
    } else {
      thread_ = std::thread([this, path] { read_as_cat_does(path); });
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }
  ~FifoReader() { finish(); }
  FifoReader(const FifoReader&) = delete;
  FifoReader& operator=(const FifoReader&) = delete;

  const std::string& finish() {
    if (thread_.joinable()) thread_.join();
    return got_;
  }

 private:
  void read_as_cat_does(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    char buffer[4096];
    for (ssize_t n; fd >= 0 && (n = ::read(fd, buffer, sizeof buffer)) > 0;) {
      got_.append(buffer, static_cast<std::size_t>(n));
    }
    if (fd >= 0) ::close(fd);
  }

  void read_slowly() {
    char buffer[256];
    for (;;) {
      // Until a writer has come and written or gone, there is nothing to read and no end.
      pollfd fifo{fd_, POLLIN, 0};
      if (::poll(&fifo, 1, 30'000) <= 0) break;
      const ssize_t n = ::read(fd_, buffer, sizeof buffer);
      if (n < 0 && errno == EAGAIN) continue;
      if (n <= 0) break;
      got_.append(buffer, static_cast<std::size_t>(n));
      if (slow_) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ::close(fd_);
  }

  int fd_ = -1;
  bool slow_;
  std::string got_;
  std::thread thread_;
};

class SlowPrinterWorld : public BookWorld {
 public:
  void print_to_fifo() {
    fs::remove(h.path("dosdevices/lpt1"));
    ASSERT_EQ(::mkfifo(h.path("printer.fifo").c_str(), 0600), 0);
    fs::create_symlink(h.path("printer.fifo"), h.path("dosdevices/lpt1"));
  }
  // Esc once the printout has been held up by the reader for a while.
  void esc_while_held_up() {
    h.terminal.set_idle_limit(1'000'000);
    h.terminal.on_poll(
        [this, started = Clock::time_point{}, pressed = false](HeadlessTerminal& t) mutable {
          if (!printing() || pressed) return;
          if (started == Clock::time_point{}) started = Clock::now();
          if (Clock::now() - started > std::chrono::milliseconds(800)) {
            t.type_ahead_key(rt::key::kEsc);
            pressed = true;
          }
        });
  }
  void list_all() {
    answer({"\r", "A", "Y", "N", "P"});
    ADPRLIST(h.app);
    EXPECT_EQ(batches_left(), 0u);
  }
  void print_book() { print_with("R", "Y", "7"); }

  // What the same run prints to a file.
  template <typename Run>
  static std::string whole_printout(int entries, Run run) {
    SlowPrinterWorld world;
    world.store_entries(sample_entries(entries));
    run(world);
    return world.h.printed();
  }

  // The reader got the start of the printout, then the closing bytes.
  static void expect_cut_short_then(const std::string& got, const std::string& whole,
                                    const std::string& closing) {
    ASSERT_GT(got.size(), closing.size());
    EXPECT_LT(got.size(), whole.size()) << "the rest was dropped";
    EXPECT_EQ(got.substr(got.size() - closing.size()), closing);
    const std::string start = got.substr(0, got.size() - closing.size());
    EXPECT_EQ(whole.substr(0, start.size()), start) << "what came before is the printout's start";
  }
};

class SlowPrinterTest : public ::testing::Test, public SlowPrinterWorld {};

// The user takes a moment at every screen: time enough for a reader to see the end of input,
// were the ready check's opening closed before the printout opened the printer again.
TEST_F(SlowPrinterTest, AOneShotReaderGetsTheWholeListing) {
  const std::string whole = whole_printout(30, [](SlowPrinterWorld& w) { w.list_all(); });
  store_entries(sample_entries(30));
  print_to_fifo();
  FifoReader reader(h.path("printer.fifo"), false);
  std::vector<std::string> keys = {"\r", "A", "Y", "N", "P"};
  h.terminal.on_wait([&keys](HeadlessTerminal& t) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (keys.empty()) return;
    t.type(keys.front());
    keys.erase(keys.begin());
  });
  ADPRLIST(h.app);
  EXPECT_TRUE(keys.empty());
  EXPECT_EQ(reader.finish(), whole);
}

TEST_F(SlowPrinterTest, EscDuringAListingStillSendsItsTwoEjects) {
  const std::string whole = whole_printout(300, [](SlowPrinterWorld& w) { w.list_all(); });
  store_entries(sample_entries(300));
  print_to_fifo();
  FifoReader reader(h.path("printer.fifo"), true);
  esc_while_held_up();
  list_all();
  expect_cut_short_then(reader.finish(), whole, "\f\r\f\r");
}

TEST_F(SlowPrinterTest, EscDuringABookletStillResetsThePrinterOnAFreshSheet) {
  const std::string whole = whole_printout(60, [](SlowPrinterWorld& w) { w.print_book(); });
  store_entries(sample_entries(60));
  print_to_fifo();
  FifoReader reader(h.path("printer.fifo"), true);
  esc_while_held_up();
  print_book();
  const SharedState& v = vars();
  expect_cut_short_then(reader.finish(), whole, "\f\r" + v.PER_REGZ + v.PER_SIXZ + " \f\r");
}

}  // namespace
}  // namespace plova::testing
