#include "runtime/runtime.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "screen/keys.h"
#include "support/fake_clock.h"
#include "support/file_size_limit.h"
#include "support/headless_terminal.h"
#include "support/pdf_pages.h"
#include "support/recording_speaker.h"
#include "support/scratch_dir.h"

namespace plova::rt {
namespace {

using testing::FakeClock;
using testing::HeadlessTerminal;

// Notes what the terminal showed on row 23 at the moment each tone began.
class WitnessSpeaker final : public Speaker {
 public:
  explicit WitnessSpeaker(HeadlessTerminal& terminal) : terminal_(terminal) {}
  void tone(int, int) override { seen.push_back(terminal_.row(23, 0, 12)); }
  std::vector<std::string> seen;

 private:
  HeadlessTerminal& terminal_;
};

TEST(Runtime, AMessageIsOnTheTerminalBeforeItsSignalSounds) {
  testing::ScratchDir dir;
  FakeClock clock;
  HeadlessTerminal terminal(&clock);
  WitnessSpeaker speaker(terminal);
  Runtime rt(terminal, clock, speaker, dir.str());
  rt.say(23, 0, "NOT ON FILE!");
  rt.tone(600, 3);
  rt.tone(600, 3);
  EXPECT_EQ(speaker.seen, (std::vector<std::string>{"NOT ON FILE!", "NOT ON FILE!"}));
}

// Printing through the run-time: texts go to the printer while it is the device, and the first
// failed write is kept for the caller, who would otherwise take a lost printout for a good one.
class RuntimePrinting : public ::testing::Test {
 protected:
  void SetUp() override { std::filesystem::create_directory(dir.path() / "dosdevices"); }
  // A file for the printer's bytes is made first: a link to a file that is not there is no
  // printer.
  void print_to(const std::filesystem::path& target) {
    if (target.extension() != ".pdf" && !std::filesystem::exists(target) &&
        std::filesystem::is_directory(target.parent_path())) {
      testing::write_file(target, "");
    }
    std::filesystem::create_symlink(target, dir.path() / "dosdevices/lpt1");
  }

  testing::ScratchDir dir;
  FakeClock clock;
  HeadlessTerminal terminal{&clock};
  testing::RecordingSpeaker speaker;
  Runtime rt{terminal, clock, speaker, dir.str()};
};

TEST_F(RuntimePrinting, TextsGoToThePrinterWhileItIsTheDevice) {
  const auto out = dir.path() / "printout.txt";
  print_to(out);
  ASSERT_TRUE(rt.start_printing().ok());
  rt.modes.device = Device::kPrinter;
  rt.say(1, 2, "HELLO");
  rt.say_number(1, 10, 42, "9999");
  rt.stop_printing();
  rt.say(0, 0, "SCREEN");
  rt.show_now();
  EXPECT_TRUE(rt.printing_error().ok());
  EXPECT_EQ(testing::read_file(out), "\r\n  HELLO     42");
  EXPECT_EQ(terminal.row(0, 0, 6), "SCREEN");
}

TEST_F(RuntimePrinting, TheFirstFailedWriteIsKeptUntilTheNextPrintout) {
  print_to("/dev/full");
  ASSERT_TRUE(rt.start_printing().ok());
  rt.modes.device = Device::kPrinter;
  rt.say(0, 0, "LOST");
  rt.say(1, 0, "ALSO LOST");
  const std::string error = rt.printing_error().error;
  EXPECT_NE(error.find("lpt1"), std::string::npos) << error;
  rt.stop_printing();
  EXPECT_FALSE(rt.printing_error().ok());

  std::filesystem::remove(dir.path() / "dosdevices/lpt1");
  print_to(dir.path() / "printout.txt");
  ASSERT_TRUE(rt.start_printing().ok());
  EXPECT_TRUE(rt.printing_error().ok());
}

// A printout to a PDF destination: everything from begin_printout to end_printout, over several
// start_printing and stop_printing, becomes one PDF when it ends.
TEST_F(RuntimePrinting, APrintoutOverSeveralPrintingRunsIsOnePdf) {
  std::filesystem::create_directory(dir.path() / "pdf");
  print_to(dir.path() / "pdf");
  clock.set(2026, 12, 24, 18, 30);
  EXPECT_TRUE(rt.printer_port().ready().ready);
  rt.begin_printout("labels");
  for (const char* text : {"FIRST RUN", "SECOND RUN"}) {
    ASSERT_TRUE(rt.start_printing().ok());
    rt.modes.device = Device::kPrinter;
    rt.say(2, 4, text);
    ASSERT_TRUE(rt.printer()->eject().ok());
    rt.stop_printing();
    clock.set(2026, 12, 24, 18, 45);
  }
  // Not in place before the printout ends: only its hidden temporary file is there.
  for (const auto& entry : std::filesystem::directory_iterator(dir.path() / "pdf")) {
    EXPECT_EQ(entry.path().filename().string().front(), '.') << entry.path();
  }
  const PrintResult ended = rt.end_printout();
  ASSERT_TRUE(ended.ok()) << ended.error;
  const std::string pdf = (dir.path() / "pdf/labels-2026-12-24-1830.pdf").string();
  testing::PdfPages pages(pdf);
  ASSERT_EQ(pages.count(), 2u);
  EXPECT_EQ(pages.row(0, 2, 6), "    FIRST RUN");
  EXPECT_EQ(pages.row(1, 2, 6), "    SECOND RUN");
  EXPECT_TRUE(rt.end_printout().ok());  // nothing more to write
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path() / "pdf"),
                          std::filesystem::directory_iterator()),
            1);
}

TEST_F(RuntimePrinting, APrinterFileGetsTheBytesAsTheyArePrinted) {
  const auto out = dir.path() / "printout.txt";
  print_to(out);
  rt.begin_printout("list");
  ASSERT_TRUE(rt.start_printing().ok());
  rt.modes.device = Device::kPrinter;
  rt.say(1, 2, "HELLO\x1b\x0f");
  rt.stop_printing();
  EXPECT_EQ(testing::read_file(out), "\r\n  HELLO\x1b\x0f");
  EXPECT_TRUE(rt.end_printout().ok());
  EXPECT_EQ(testing::read_file(out), "\r\n  HELLO\x1b\x0f");
}

TEST_F(RuntimePrinting, PrintingOutsideAPrintoutWritesThePdfWhenPrintingStops) {
  print_to(dir.path() / "Latest.PDF");
  ASSERT_EQ(rt.printer_port().output(), PrinterPort::Output::kPdfFile);
  ASSERT_TRUE(rt.start_printing().ok());
  rt.modes.device = Device::kPrinter;
  rt.say(0, 0, "ONE");
  rt.stop_printing();
  EXPECT_TRUE(rt.printing_error().ok());
  EXPECT_EQ(testing::PdfPages((dir.path() / "Latest.PDF").string()).row(0, 0, 6), "ONE");
}

// The PDF is written as the printout goes: a drive that fills up stops the printing with the
// failure naming the PDF, the printout's end says so again, and nothing is left behind.
TEST_F(RuntimePrinting, APdfThatCannotBeWrittenIsTheFailureOfThePrintout) {
  std::filesystem::create_directory(dir.path() / "pdf");
  print_to(dir.path() / "pdf");
  rt.begin_printout("list");
  PrintResult ended;
  {
    const testing::FileSizeLimit full_drive(2000);
    ASSERT_TRUE(rt.start_printing().ok());
    rt.modes.device = Device::kPrinter;
    for (int page = 0; page < 50 && rt.printing_error().ok(); ++page) {
      for (int row = 0; row < 60; ++row) rt.say(row, 0, "LOST ROW " + std::to_string(row));
      rt.eject();
    }
    rt.stop_printing();
    ended = rt.end_printout();
  }
  // Printing stopped with the failure, for the procedure to report; the printout's end does
  // not report it again.
  EXPECT_FALSE(rt.printing_error().ok());
  EXPECT_EQ(rt.printing_error().file, (dir.path() / "pdf/list-2026-01-01-1000.pdf").string());
  EXPECT_EQ(rt.printing_error().reason, "File too large");
  EXPECT_TRUE(ended.ok());
  EXPECT_TRUE(std::filesystem::is_empty(dir.path() / "pdf"));
}

TEST_F(RuntimePrinting, AFailedEjectAndAPrinterThatCannotOpenAreKeptToo) {
  print_to("/dev/full");
  ASSERT_TRUE(rt.start_printing().ok());
  rt.eject();
  EXPECT_FALSE(rt.printing_error().ok()) << "the eject was lost";
  rt.stop_printing();

  std::filesystem::remove(dir.path() / "dosdevices/lpt1");
  print_to(dir.path() / "no-such-dir" / "printout.txt");
  EXPECT_FALSE(rt.start_printing().ok());
  EXPECT_FALSE(rt.printing_error().ok());
  rt.eject();  // nothing open: nothing happens

  std::filesystem::remove(dir.path() / "dosdevices/lpt1");
  print_to(dir.path() / "printout.txt");
  ASSERT_TRUE(rt.start_printing().ok());
  rt.eject();
  rt.stop_printing();
  EXPECT_TRUE(rt.printing_error().ok());
  EXPECT_EQ(testing::read_file(dir.path() / "printout.txt"), "\f\r");
}

// The report names the reason alone, as it does for a failed write; a link to something that is
// not there is never made into a file.
TEST_F(RuntimePrinting, APrinterThatCannotBeOpenedKeepsTheReason) {
  const auto missing = dir.path() / "no-such-dir" / "printout.txt";
  print_to(missing);
  const PrintResult opened = rt.start_printing();
  EXPECT_FALSE(opened.ok());
  EXPECT_EQ(rt.printing_error().error, opened.error);
  EXPECT_EQ(rt.printing_error().reason,
            "lpt1 leads to " + missing.string() + ", which does not exist");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "no-such-dir"));
}

// A printer that takes no data (out of paper, jammed; here a pipe whose reader never reads) must
// not hold the program: the write waits while the keyboard is polled, and Esc ends the wait. The
// Esc stays in the keyboard for the printing procedure, which stops at its next poll, and what is
// printed after it is dropped rather than waited for. A helper drains the pipe after 5 seconds,
// should the write hang all the same, so that such a failure ends.
TEST_F(RuntimePrinting, APrinterThatTakesNoDataIsStoppedWithEsc) {
  const auto fifo = dir.path() / "printer.fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  print_to(fifo);
  ASSERT_TRUE(rt.start_printing().ok());
  rt.modes.device = Device::kPrinter;

  std::mutex lock;
  std::condition_variable done;
  bool printed = false;
  bool drained = false;
  std::thread helper([&] {
    std::unique_lock<std::mutex> held(lock);
    if (done.wait_for(held, std::chrono::seconds(5), [&] { return printed; })) return;
    drained = true;
    char buffer[4096];
    for (;;) {
      held.unlock();
      const ssize_t n = ::read(reader, buffer, sizeof buffer);
      held.lock();
      if (printed) return;
      if (n <= 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  terminal.type_ahead_key(key::kEsc);
  rt.say(0, 0, std::string(1 << 20, 'x'));  // far more than a pipe holds
  rt.say(1, 0, "AFTER THE ESC");
  {
    std::lock_guard<std::mutex> held(lock);
    printed = true;
  }
  done.notify_one();
  helper.join();
  EXPECT_FALSE(drained) << "the write waited for the printer until the pipe was drained";
  EXPECT_TRUE(rt.printing_error().ok()) << rt.printing_error().error;
  EXPECT_EQ(rt.keyboard.poll(), key::kEsc);
  rt.stop_printing();
  ::close(reader);
}

}  // namespace
}  // namespace plova::rt
