#include "app/error_report.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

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

TEST_F(ErrorReport, LongTextsStayInsideTheBox) {
  const std::string reason(400, 'r');
  const std::string file = "C:\\" + std::string(200, 'd') + "\\PLOVAFIL.DBF";
  h.terminal.on_wait([&](HeadlessTerminal& t) {
    // Three lines of the reason, the last cut with an ellipsis; the frame is whole.
    EXPECT_EQ(t.row(13, 17, 57), std::string(57, 'r'));
    EXPECT_EQ(t.row(15, 17, 57), std::string(54, 'r') + "...");
    EXPECT_EQ(t.row(12, 17, 57).substr(54), "...");
    for (int r = 8; r <= 16; ++r) {
      EXPECT_EQ(t.row(r, 4, 1), "\xBA") << r;
      EXPECT_EQ(t.row(r, 75, 1), "\xBA") << r;
      EXPECT_EQ(t.row(r, 74, 1), " ") << r;
    }
    t.type("x");
  });
  show_error(h.app, "Read", file, reason);
}

// A printout whose writes failed (a full device) ends with the report naming the printer and the
// reason; one that printed whole reports nothing.
TEST_F(ErrorReport, APrintoutThatFailedIsReportedWithThePrinterAndTheReason) {
  std::filesystem::create_symlink("/dev/full", h.path("dosdevices/lpt1"));
  const std::string printer = "FILE     : LPT1 (" + h.path("dosdevices/lpt1") + ")";
  ASSERT_TRUE(h.rt.start_printing().ok());
  h.rt.modes.device = rt::Device::kPrinter;
  h.rt.say(2, 10, "HELLO");
  h.rt.stop_printing();
  h.terminal.on_wait([&](HeadlessTerminal& t) {
    EXPECT_EQ(t.row(9, 6, 16), "OPERATION: Print");
    EXPECT_EQ(t.row(11, 6, 68) + t.row(12, 17, 57), printer + std::string(125 - printer.size(), ' '));
    EXPECT_EQ(t.row(13, 6, 34), "REASON   : No space left on device");
    t.type("x");
  });
  EXPECT_TRUE(report_printing_error(h.app));

  std::filesystem::remove(h.path("dosdevices/lpt1"));
  h.capture_printer();
  ASSERT_TRUE(h.rt.start_printing().ok());
  h.rt.modes.device = rt::Device::kPrinter;
  h.rt.say(2, 10, "HELLO");
  h.rt.stop_printing();
  EXPECT_FALSE(report_printing_error(h.app));
  EXPECT_EQ(h.printed(), "\r\n\r\n          HELLO");
}

}  // namespace
}  // namespace plova::testing
