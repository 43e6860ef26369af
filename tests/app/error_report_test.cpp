/*
 * Drives the error report on a headless terminal and reads what it draws. A callback given to
 * on_wait runs while the report waits for its key, compares rows of the screen with the expected
 * text and types a key, which lets the call return. Long reasons and file names then pin down how
 * a value is broken, cut or shortened to fit its lines. The last test reaches the report through a
 * failed printout instead of calling it directly.
 */
#include "app/error_report.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/shell_fixture.h"

namespace plova::testing {
namespace {

class ErrorReport : public ShellTest {};

TEST_F(ErrorReport, NamesOperationFileAndReasonAndWaitsForAKey) {
  bool waited = false;
  h.terminal.on_wait([&](HeadlessTerminal& t) {
    waited = true;
    EXPECT_EQ(t.row(7, 4, 1), "\xC9");
    EXPECT_EQ(t.row(17, 75, 1), "\xBC");
    // The label takes 11 characters from column 6, so the value begins at column 17 and these 30
    // characters hold its first 19.
    EXPECT_EQ(t.row(9, 6, 30), "OPERATION: Open the address fi");
    EXPECT_EQ(t.row(11, 6, 28), "FILE     : C:\\X\\PLOVAFIL.DBF");
    EXPECT_EQ(t.row(13, 6, 28), "REASON   : Permission denied");
    EXPECT_EQ(t.row(16, 6, 28), "Press any key to continue...");
    EXPECT_TRUE(in(9, 5, 70, h.app.vars.BANNER));
    t.type("x");
  });
  show_error(h.app, "Open the address file", "C:\\X\\PLOVAFIL.DBF", "Permission denied");
  EXPECT_TRUE(waited);
  EXPECT_EQ(h.rt.screen.scheme().standard, h.standard(h.app.vars.NORMAL));
}

// The value lines of the report: the rows from `row` on, from column 17 to the frame.
std::vector<std::string> value_lines(const HeadlessTerminal& t, int row, int count) {
  std::vector<std::string> lines;
  for (int r = row; r < row + count; ++r) {
    std::string line = t.row(r, 17, 57);
    // On a row of blanks find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole line
    // is erased and an unused row equals the empty string.
    line.erase(line.find_last_not_of(' ') + 1);
    lines.push_back(line);
  }
  return lines;
}

// The sides must be unbroken between the corner rows 7 and 17. A full value line ends at column
// 73, so one character too many would show in column 74.
void expect_frame_whole(const HeadlessTerminal& t) {
  for (int r = 8; r <= 16; ++r) {
    EXPECT_EQ(t.row(r, 4, 1), "\xBA") << r;
    EXPECT_EQ(t.row(r, 75, 1), "\xBA") << r;
    EXPECT_EQ(t.row(r, 74, 1), " ") << r;
  }
}

using Lines = std::vector<std::string>;

TEST_F(ErrorReport, TheReasonWrapsAtBlanksInThreeLinesAtMost) {
  struct Case {
    const char* name;
    std::string reason;
    Lines lines;  // rows 13 to 15
  };
  // A line holds 57 characters. In the third case the first line has 52 and " here," would make it
  // 58, so that word moves down; the last line stops after 50, because " left" and the three dots
  // would again come to 58.
  const Case cases[] = {
      {"one line", "Permission denied", {"Permission denied", "", ""}},
      {"the word that reaches the frame goes on the next line",
       "The backup could not be written there: No such file or directory",
       {"The backup could not be written there: No such file or", "directory", ""}},
      {"three lines, the last ending in dots at a blank",
       "The first part of a long reason that the system gave here, then a second part that "
       "takes the next line as well, and a third one that is longer than the line left for it "
       "by quite a few words",
       {"The first part of a long reason that the system gave",
        "here, then a second part that takes the next line as",
        "well, and a third one that is longer than the line..."}},
      {"a word longer than a line is cut at the frame",
       std::string(60, 'r') + " end",
       {std::string(57, 'r'), "rrr end", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    h.terminal.on_wait([&](HeadlessTerminal& t) {
      EXPECT_EQ(value_lines(t, 13, 3), c.lines);
      expect_frame_whole(t);
      t.type("x");
    });
    show_error(h.app, "Read", "C:\\PLOVAFIL.DBF", c.reason);
  }
}

TEST_F(ErrorReport, LongFileNamesBreakAfterASeparatorOrLoseTheirMiddle) {
  struct Case {
    const char* name;
    std::string file;
    Lines lines;  // rows 11 and 12
  };
  const std::string deep = "C:\\USERS\\ANN\\DOCUMENTS\\ADDRESSES\\FAMILY AND FRIENDS\\";
  // The directory in `deep` is 52 long and "ARCHIVE\" would make it 60, so the break falls between
  // them. A shortened second line keeps whole directories from the end while they fit: 42
  // characters here with the dots, where one directory more would make 64.
  const Case cases[] = {
      {"one line", "C:\\DATA\\PLOVAFIL.DBF", {"C:\\DATA\\PLOVAFIL.DBF", ""}},
      {"two lines, broken after a separator",
       deep + "ARCHIVE\\1990\\PLOVAFIL.DBF",
       {"C:\\USERS\\ANN\\DOCUMENTS\\ADDRESSES\\FAMILY AND FRIENDS\\",
        "ARCHIVE\\1990\\PLOVAFIL.DBF"}},
      {"too long for two lines: the middle goes",
       deep + "ARCHIVE\\OLDER ENTRIES\\FROM THE YEARS BEFORE\\1990 AND 1991\\SECOND "
              "COPY\\PLOVAFIL.DBF",
       {"C:\\USERS\\ANN\\DOCUMENTS\\ADDRESSES\\FAMILY AND FRIENDS\\",
        "...\\1990 AND 1991\\SECOND COPY\\PLOVAFIL.DBF"}},
      {"one directory longer than everything",
       "C:\\" + std::string(200, 'd') + "\\PLOVAFIL.DBF",
       {"C:\\", "...\\PLOVAFIL.DBF"}},
      {"no separator at all",
       std::string(130, 'f'),
       {std::string(57, 'f'), "..." + std::string(54, 'f')}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    h.terminal.on_wait([&](HeadlessTerminal& t) {
      EXPECT_EQ(value_lines(t, 11, 2), c.lines);
      expect_frame_whole(t);
      t.type("x");
    });
    show_error(h.app, "Read", c.file, "Permission denied");
  }
}

// A printout whose writes failed (a full device) ends with the report naming the printer and the
// reason; one that printed whole reports nothing.
TEST_F(ErrorReport, APrintoutThatFailedIsReportedWithThePrinterAndTheReason) {
  // /dev/full can be opened, but writes to it fail with ENOSPC. Printing therefore starts normally
  // and the error comes up only later.
  std::filesystem::create_symlink("/dev/full", h.path("dosdevices/lpt1"));
  const std::string printer = "FILE     : LPT1 (" + h.path("dosdevices/lpt1") + ")";
  ASSERT_TRUE(h.rt.start_printing().ok());
  h.rt.modes.device = rt::Device::kPrinter;
  h.rt.say(2, 10, "HELLO");
  h.rt.stop_printing();
  h.terminal.on_wait([&](HeadlessTerminal& t) {
    EXPECT_EQ(t.row(9, 6, 16), "OPERATION: Print");
    const Lines file = value_lines(t, 11, 2);
    EXPECT_EQ(t.row(11, 6, 11) + file[0] + file[1], printer);
    EXPECT_EQ(t.row(13, 6, 34), "REASON   : No space left on device");
    t.type("x");
  });
  EXPECT_TRUE(report_printing_error(h.app));

  // The same printout again without the failing device; the false result also shows that the first
  // failure is not carried over.
  std::filesystem::remove(h.path("dosdevices/lpt1"));
  h.capture_printer();
  ASSERT_TRUE(h.rt.start_printing().ok());
  h.rt.modes.device = rt::Device::kPrinter;
  h.rt.say(2, 10, "HELLO");
  h.rt.stop_printing();
  EXPECT_FALSE(report_printing_error(h.app));
  // Two line ends lead down to row 2 and ten blanks to column 10.
  EXPECT_EQ(h.printed(), "\r\n\r\n          HELLO");
}

}  // namespace
}  // namespace plova::testing
