#include "printing/printer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/printed_sheets.h"
#include "support/scratch_dir.h"

namespace plova::rt {
namespace {

namespace fs = std::filesystem;
using plova::testing::PrintedSheets;
using plova::testing::read_file;
using plova::testing::ScratchDir;

struct Move {
  int from_row, from_col;
  int row, col;
  const char* text;
  const char* bytes;  // what reaches the printer
  int end_row, end_col;
};

TEST(Printer, MovesWithCrLfBlanksAndFormFeed) {
  const Move cases[] = {
      {0, 0, 0, 0, "AB", "AB", 0, 2},
      {0, 0, 0, 3, "X", "   X", 0, 4},
      {0, 5, 0, 7, "X", "  X", 0, 8},
      {0, 5, 0, 5, "X", "X", 0, 6},
      {0, 5, 0, 2, "X", "\r  X", 0, 3},  // left on the same row: CR first
      {0, 5, 0, 0, ".", "\r.", 0, 1},
      {1, 5, 3, 2, "X", "\r\n\r\n  X", 3, 3},  // down: CR LF per row, then blanks
      {1, 5, 2, 0, "", "\r\n", 2, 0},
      {4, 9, 2, 1, "X", "\f\r\r\n\r\n X", 2, 2},  // up: eject first
      {4, 9, 0, 0, "X", "\f\rX", 0, 1},
      {0, 3, -1, -5, "X", "\rX", 0, 1},  // negative positions count as 0
      {0, 0, 0, 0,
       "\x1b"
       "E\x12",
       "\x1b"
       "E\x12",
       0, 3},  // control bytes advance the column
  };
  for (const Move& m : cases) {
    StringSink sink;
    Printer printer(sink);
    printer.set_position(m.from_row, m.from_col);
    ASSERT_TRUE(printer.print_at(m.row, m.col, m.text).ok());
    EXPECT_EQ(sink.bytes(), m.bytes)
        << "from " << m.from_row << "," << m.from_col << " to " << m.row << "," << m.col;
    EXPECT_EQ(printer.row(), m.end_row) << "to " << m.row << "," << m.col;
    EXPECT_EQ(printer.col(), m.end_col) << "to " << m.row << "," << m.col;
  }
}

TEST(Printer, EjectSendsFormFeedAndCarriageReturn) {
  StringSink sink;
  Printer printer(sink);
  ASSERT_TRUE(printer.print_at(5, 10, "X").ok());
  ASSERT_TRUE(printer.eject().ok());
  EXPECT_EQ(printer.row(), 0);
  EXPECT_EQ(printer.col(), 0);
  EXPECT_EQ(sink.bytes().substr(sink.bytes().size() - 2), "\f\r");
  ASSERT_TRUE(printer.print_at(0, 0, "Y").ok());
  EXPECT_EQ(sink.bytes().substr(sink.bytes().size() - 3), "\f\rY");
}

TEST(Printer, PrintContinuesAtTheCurrentPosition) {
  StringSink sink;
  Printer printer(sink);
  ASSERT_TRUE(printer.print_at(2, 4, "AB").ok());
  ASSERT_TRUE(printer.print("CD").ok());
  EXPECT_EQ(sink.bytes(), "\r\n\r\n    ABCD");
  EXPECT_EQ(printer.col(), 8);
}

// A control string at row 0, column 0, then a rule over the same line: the control string takes
// no line, and the rule starts at column 0 of row 0.
TEST(Printer, ControlStringThenTextOnTheSameLine) {
  StringSink sink;
  Printer printer(sink);
  ASSERT_TRUE(printer.print_at(0, 0, "\x12\x1bP").ok());
  ASSERT_TRUE(printer.print_at(0, 0, "....").ok());
  ASSERT_TRUE(printer.print_at(1, 2, "AB").ok());
  EXPECT_EQ(sink.bytes(), "\x12\x1bP\r....\r\n  AB");
  PrintedSheets sheets(sink.bytes());
  EXPECT_EQ(sheets.row(0, 0), "....");
  EXPECT_EQ(sheets.row(0, 1), "  AB");
}

class FailingSink final : public ByteSink {
 public:
  PrintResult write(std::string_view) override { return {"printer /dev/lp0: No space left"}; }
};

TEST(Printer, WriteFailureIsReportedAndKeepsThePosition) {
  FailingSink sink;
  Printer printer(sink);
  printer.set_position(3, 4);
  PrintResult result = printer.print_at(5, 0, "X");
  EXPECT_FALSE(result.ok());
  EXPECT_EQ(result.error, "printer /dev/lp0: No space left");
  EXPECT_EQ(printer.row(), 3);
  EXPECT_EQ(printer.col(), 4);
  EXPECT_FALSE(printer.eject().ok());
}

TEST(Printer, ALongMoveGoesOutInPieces) {
  class CountingSink final : public ByteSink {
   public:
    PrintResult write(std::string_view bytes) override {
      largest = std::max(largest, bytes.size());
      total += bytes.size();
      return {};
    }
    std::size_t largest = 0, total = 0;
  } sink;
  Printer printer(sink);
  ASSERT_TRUE(printer.print_at(100000, 0, "X").ok());
  EXPECT_EQ(sink.total, 200001u);
  EXPECT_LE(sink.largest, 4096u);
}

TEST(PrintedSheets, LaysBytesOutAsSheetsOfRows) {
  PrintedSheets sheets(
      "AB\r\n  CD\rX\r\n\r\n\x1b"
      "2E\fnext\r   F\f\r\f");
  EXPECT_EQ(sheets.count(), 3u);
  EXPECT_EQ(sheets.fed_out(), 3u);
  EXPECT_EQ(sheets.row(0, 0), "AB");
  EXPECT_EQ(sheets.row(0, 1), "X CD");  // the CR returned the head; X overprints a blank
  EXPECT_EQ(sheets.row(0, 3), "E");     // ESC and its command byte print nothing
  EXPECT_EQ(sheets.rows(0), 4);
  EXPECT_EQ(sheets.text(1, 0, 0, 6), " neFt ");  // a form feed keeps the column; CR resets it
  EXPECT_EQ(sheets.row(2, 0), "");
  EXPECT_EQ(sheets.text(7, 3, 70, 3), "   ");
}

TEST(PrintedSheets, BlanksDoNotEraseAndTheSheetInThePrinterCounts) {
  PrintedSheets sheets("ABCD\r X  \b\bY");
  EXPECT_EQ(sheets.count(), 1u);
  EXPECT_EQ(sheets.fed_out(), 0u);
  EXPECT_EQ(sheets.row(0, 0), "AXYD");
  EXPECT_EQ(PrintedSheets("\r").count(), 0u);
  EXPECT_EQ(PrintedSheets("").count(), 0u);
}

class PrinterPortTest : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directory(dir_ / "dosdevices"); }
  void link_lpt1(const fs::path& target) { fs::create_symlink(target, dir_ / "dosdevices/lpt1"); }

  ScratchDir dir_;
};

TEST_F(PrinterPortTest, DosdevicesFileReceivesThePrintoutAppended) {
  fs::path out = dir_.write("printout.txt", "earlier\n");
  link_lpt1(out);
  PrinterPort port = PrinterPort::choose(dir_.str(), {});
  EXPECT_EQ(port.source(), PrinterPort::Source::kDosdevices);
  EXPECT_TRUE(port.ready().ready);
  PrinterOpen opened = port.open();
  ASSERT_TRUE(opened.ok()) << opened.error;
  Printer printer(*opened.sink);
  ASSERT_TRUE(printer.print_at(1, 2, "HELLO").ok());
  ASSERT_TRUE(printer.eject().ok());
  opened.sink.reset();
  EXPECT_EQ(read_file(out), "earlier\n\r\n  HELLO\f\r");
}

TEST_F(PrinterPortTest, DosdevicesEntryNameIsMatchedWithoutRegardToCase) {
  fs::create_symlink("/dev/null", dir_ / "dosdevices/LPT1");
  PrinterPort port = PrinterPort::choose(dir_.str(), {});
  EXPECT_EQ(port.source(), PrinterPort::Source::kDosdevices);
  EXPECT_TRUE(port.ready().ready) << port.ready().reason;
  PrinterOpen opened = port.open();
  ASSERT_TRUE(opened.ok()) << opened.error;
  EXPECT_TRUE(opened.sink->write("\f\r").ok());
}

// An lpt1 link to something that is not there (a directory for PDFs not made yet, a file not
// made yet) is not ready and says why; it is never made into a file, which would swallow the
// printer bytes of every printout after.
TEST_F(PrinterPortTest, AnLpt1LinkToSomethingMissingIsNotReadyAndNeverMade) {
  for (const fs::path& target : {dir_ / "printouts", dir_ / "later.prn", dir_ / "gone/later.prn"}) {
    fs::remove(dir_ / "dosdevices/lpt1");
    link_lpt1(target);
    const PrinterPort port = PrinterPort::choose(dir_.str(), {});
    const PrinterReady ready = port.ready();
    EXPECT_FALSE(ready.ready) << target;
    EXPECT_EQ(ready.reason, "lpt1 leads to " + target.string() + ", which does not exist");
    const PrinterOpen opened = port.open();
    EXPECT_FALSE(opened.ok()) << target;
    EXPECT_EQ(opened.reason, ready.reason);
    EXPECT_FALSE(fs::exists(target)) << target;
  }
}

// Without an lpt1 entry the printout goes to LPT1.PRN, which the check does not make and the
// first printout does.
TEST_F(PrinterPortTest, TheFileLpt1PrnIsReadyAndMadeOnOpen) {
  const PrinterPort port = PrinterPort::choose(dir_.str(), {});
  ASSERT_EQ(port.source(), PrinterPort::Source::kFile);
  EXPECT_TRUE(port.ready().ready);
  EXPECT_FALSE(fs::exists(dir_ / "LPT1.PRN"));  // the check leaves nothing behind
  PrinterOpen opened = port.open();
  ASSERT_TRUE(opened.ok()) << opened.error;
  EXPECT_TRUE(opened.sink->write("X").ok());
  opened.sink.reset();
  EXPECT_EQ(read_file(dir_ / "LPT1.PRN"), "X");
}

// A link planted at LPT1.PRN, the file the program picks itself, is never followed: the file it
// names (or would make) is left alone, and the printer is not ready.
TEST_F(PrinterPortTest, ALinkPlantedAtLpt1PrnIsNotFollowed) {
  const fs::path other = dir_.write("other.txt", "not a printout\n");
  for (const fs::path& target : {other, dir_ / "made-by-the-link.txt"}) {
    fs::remove(dir_ / "LPT1.PRN");
    fs::create_symlink(target, dir_ / "LPT1.PRN");
    const PrinterPort port = PrinterPort::choose(dir_.str(), {});
    ASSERT_EQ(port.source(), PrinterPort::Source::kFile);
    const PrinterReady ready = port.ready();
    EXPECT_FALSE(ready.ready) << target;
    EXPECT_FALSE(port.open().ok()) << target;
  }
  EXPECT_EQ(read_file(other), "not a printout\n");
  EXPECT_FALSE(fs::exists(dir_ / "made-by-the-link.txt"));
}

TEST_F(PrinterPortTest, DestinationThatCannotBeOpenedIsNotReady) {
  struct Case {
    const char* what;
    fs::path target;
  };
  const Case cases[] = {
      {"file in a missing directory", dir_ / "no/such/dir/out.prn"},
      {"PDF in a missing directory", dir_ / "no/such/dir/out.pdf"},
      {"missing device", "/dev/plova-no-such-printer"},
  };
  for (const Case& c : cases) {
    fs::remove(dir_ / "dosdevices/lpt1");
    link_lpt1(c.target);
    PrinterPort port = PrinterPort::choose(dir_.str(), {});
    PrinterReady ready = port.ready();
    EXPECT_FALSE(ready.ready) << c.what;
    EXPECT_FALSE(ready.reason.empty()) << c.what;
    EXPECT_FALSE(port.open().ok()) << c.what;
  }
  EXPECT_FALSE(fs::exists("/dev/plova-no-such-printer"));
}

// lpt1 linked to a directory or to a name ending in .pdf makes printouts PDF files; the port is
// ready when the directory takes new files, and takes no bytes itself.
TEST_F(PrinterPortTest, DirectoryOrPdfNameMakesAPdfDestination) {
  fs::create_directory(dir_ / "printouts");
  struct Case {
    const char* what;
    fs::path target;
    PrinterPort::Output output;
    fs::path path;
  };
  const Case cases[] = {
      {"directory", dir_ / "printouts", PrinterPort::Output::kPdfDirectory, dir_ / "printouts"},
      {"PDF not there yet", dir_ / "printouts/latest.pdf", PrinterPort::Output::kPdfFile,
       dir_ / "printouts/latest.pdf"},
      {"PDF in capitals", dir_ / "LATEST.PDF", PrinterPort::Output::kPdfFile, dir_ / "LATEST.PDF"},
      {"relative link", "../printouts", PrinterPort::Output::kPdfDirectory, dir_ / "printouts"},
  };
  for (const Case& c : cases) {
    fs::remove(dir_ / "dosdevices/lpt1");
    link_lpt1(c.target);
    PrinterPort port = PrinterPort::choose(dir_.str(), {});
    EXPECT_EQ(port.output(), c.output) << c.what;
    EXPECT_EQ(port.path(), c.path.string()) << c.what;
    EXPECT_TRUE(port.ready().ready) << c.what << ": " << port.ready().reason;
    EXPECT_FALSE(port.open().ok()) << c.what;
  }
  EXPECT_FALSE(fs::exists(dir_ / "printouts/latest.pdf"));
}

TEST_F(PrinterPortTest, FifoWithoutReaderIsNotReadyAndDoesNotBlock) {
  ASSERT_EQ(mkfifo((dir_ / "fifo").c_str(), 0600), 0);
  link_lpt1(dir_ / "fifo");
  PrinterPort port = PrinterPort::choose(dir_.str(), {});
  EXPECT_FALSE(port.ready().ready);
  EXPECT_FALSE(port.open().ok());
}

TEST_F(PrinterPortTest, FifoWhoseReaderGoesAwayGivesAnErrorNotASignal) {
  ASSERT_EQ(mkfifo((dir_ / "fifo").c_str(), 0600), 0);
  link_lpt1(dir_ / "fifo");
  const int reader = ::open((dir_ / "fifo").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  PrinterPort port = PrinterPort::choose(dir_.str(), {});
  PrinterOpen opened = port.open();
  ASSERT_TRUE(opened.ok()) << opened.error;
  ASSERT_TRUE(opened.sink->write("FIRST").ok());
  ::close(reader);
  // Without care this write raises SIGPIPE, whose default ends the test program.
  const PrintResult failed = opened.sink->write("SECOND");
  EXPECT_FALSE(failed.ok());
  EXPECT_NE(failed.error.find("lpt1"), std::string::npos) << failed.error;
  sigset_t pending;
  ASSERT_EQ(sigpending(&pending), 0);
  EXPECT_EQ(sigismember(&pending, SIGPIPE), 0) << "a SIGPIPE is left waiting";
}

// A printer that takes nothing (a reader that never reads): once the user stops, the rest of the
// report is dropped up to the next form feed; the closing bytes from there are waited for until
// the user stops that wait too, and then the printer is said to be left as it was.
TEST_F(PrinterPortTest, AStoppedPrinterThatTakesNothingIsLeftAsItWas) {
  ASSERT_EQ(mkfifo((dir_ / "fifo").c_str(), 0600), 0);
  link_lpt1(dir_ / "fifo");
  const int reader = ::open((dir_ / "fifo").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  ::fcntl(reader, F_SETPIPE_SZ, 4096);
  std::vector<PrinterWait> asked;
  const PrinterOpen opened = PrinterPort::choose(dir_.str(), {}).open([&asked](PrinterWait wait) {
    asked.push_back(wait);
    return false;
  });
  ASSERT_TRUE(opened.ok()) << opened.error;
  const std::string row(62, 'X');  // with CR LF, 64 rows fill the pipe's 4096 bytes exactly
  for (int i = 0; i < 100; ++i) EXPECT_TRUE(opened.sink->write(row + "\r\n").ok()) << "row " << i;
  EXPECT_EQ(asked, std::vector<PrinterWait>{PrinterWait::kReport}) << "asked once, then dropped";
  const PrintResult closing = opened.sink->write("more of the row\f\r\f\r");
  EXPECT_FALSE(closing.ok());
  EXPECT_EQ(closing.reason, std::string(kPrinterLeftAsItWas));
  EXPECT_EQ(asked, (std::vector<PrinterWait>{PrinterWait::kReport, PrinterWait::kClosing}));
  ::close(reader);
}

TEST_F(PrinterPortTest, PtyDeviceReceivesTheBytesUnchanged) {
  int master = -1, slave = -1;
  char name[256];
  ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
  struct termios raw;
  ASSERT_EQ(tcgetattr(slave, &raw), 0);
  cfmakeraw(&raw);
  ASSERT_EQ(tcsetattr(slave, TCSANOW, &raw), 0);
  link_lpt1(name);
  PrinterPort port = PrinterPort::choose(dir_.str(), {});
  EXPECT_TRUE(port.ready().ready) << port.ready().reason;
  PrinterOpen opened = port.open();
  ASSERT_TRUE(opened.ok()) << opened.error;
  const std::string sent = "\x12\x1bP\r\n\x80\xff\f\r";
  ASSERT_TRUE(opened.sink->write(sent).ok());
  std::string got;
  char buffer[64];
  while (got.size() < sent.size()) {
    ssize_t n = read(master, buffer, sizeof buffer);
    ASSERT_GT(n, 0);
    got.append(buffer, static_cast<std::size_t>(n));
  }
  EXPECT_EQ(got, sent);
  opened.sink.reset();
  close(slave);
  close(master);
}

TEST_F(PrinterPortTest, WithoutEntryTheFirstWritableDeviceThenLpt1Prn) {
  fs::remove(dir_ / "dosdevices");
  fs::path writable = dir_.write("fake-lp0", "");
  PrinterPort device =
      PrinterPort::choose(dir_.str(), {(dir_ / "absent").string(), writable.string()});
  EXPECT_EQ(device.source(), PrinterPort::Source::kLocalDevice);
  EXPECT_EQ(device.path(), writable.string());

  PrinterPort file = PrinterPort::choose(dir_.str(), {(dir_ / "absent").string()});
  EXPECT_EQ(file.source(), PrinterPort::Source::kFile);
  EXPECT_EQ(file.path(), (dir_ / "LPT1.PRN").string());
  EXPECT_TRUE(file.ready().ready);
  PrinterOpen opened = file.open();
  ASSERT_TRUE(opened.ok());
  ASSERT_TRUE(opened.sink->write("A").ok());
  opened.sink.reset();
  ASSERT_TRUE(file.open().sink->write("B").ok());
  EXPECT_EQ(read_file(dir_ / "LPT1.PRN"), "AB");
}

}  // namespace
}  // namespace plova::rt
