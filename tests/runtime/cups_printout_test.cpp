// Printouts to the system's printers through CUPS, against a private scheduler started for the
// test: dosdevices/lpt1 linked to "cups:NAME" or "cups:" (the default destination) sends each
// printout as one job named after it, as a PDF to an ordinary queue and as the printer bytes
// unchanged to a raw queue; the ready check asks CUPS; a refused or held job is the printout's
// failure, with CUPS's reason.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "runtime/runtime.h"
#include "support/cups_scheduler.h"
#include "support/fake_clock.h"
#include "support/headless_terminal.h"
#include "support/pdf_pages.h"
#include "support/recording_speaker.h"
#include "support/scratch_dir.h"

namespace plova::rt {
namespace {

using testing::FakeClock;
using testing::HeadlessTerminal;

class CupsPrintout : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { cups_ = new testing::CupsScheduler(); }
  static void TearDownTestSuite() {
    delete cups_;
    cups_ = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(cups_->running());
    std::filesystem::create_directory(dir.path() / "dosdevices");
  }

  void print_to(const std::string& destination) {
    std::error_code ignored;
    std::filesystem::remove(dir.path() / "dosdevices/lpt1", ignored);
    std::filesystem::create_symlink(destination, dir.path() / "dosdevices/lpt1");
  }
  // One printout of two forms, as a report prints it.
  PrintResult print_listing(const std::string& name) {
    rt.begin_printout(name);
    EXPECT_TRUE(rt.printer_ready().ready);
    EXPECT_TRUE(rt.start_printing().ok());
    rt.modes.device = Device::kPrinter;
    rt.say(2, 0, "\x12\x1bP\x1b\x32");
    rt.say(3, 0, "RUN DATE: 01/05/27");
    rt.eject();
    rt.say(3, 0, "PAGE 2");
    rt.eject();
    rt.stop_printing();
    return rt.end_printout();
  }

  static testing::CupsScheduler* cups_;
  testing::ScratchDir dir;
  FakeClock clock;
  HeadlessTerminal terminal{&clock};
  testing::RecordingSpeaker speaker;
  Runtime rt{terminal, clock, speaker, dir.str()};
};

testing::CupsScheduler* CupsPrintout::cups_ = nullptr;

TEST_F(CupsPrintout, AnOrdinaryQueueGetsEachPrintoutAsOnePdfJobNamedAfterIt) {
  print_to("cups:office");
  const std::size_t before = cups_->jobs("office", 0, 0).size();
  const PrintResult sent = print_listing("list");
  ASSERT_TRUE(sent.ok()) << sent.error;
  EXPECT_EQ(sent.cups_queue, "office");
  print_to("cups:");  // the default destination
  const PrintResult again = print_listing("address-book");
  ASSERT_TRUE(again.ok()) << again.error;
  EXPECT_EQ(again.cups_queue, "office");

  const std::vector<testing::CupsJob> jobs = cups_->jobs("office", before + 2);
  ASSERT_EQ(jobs.size(), before + 2);
  EXPECT_EQ(jobs[before].title, "list");
  EXPECT_EQ(jobs[before + 1].title, "address-book");
  const testing::ScratchDir pdfs;
  const std::string pdf = pdfs.write("job.pdf", jobs[before].bytes).string();
  EXPECT_EQ(jobs[before].bytes.substr(0, 5), "%PDF-");
  const testing::PdfPages pages(pdf);
  ASSERT_EQ(pages.count(), 2u) << "one job holds the whole printout";
  EXPECT_EQ(pages.row(0, 3, 6), "RUN DATE: 01/05/27");
  EXPECT_EQ(pages.row(1, 3, 6), "PAGE 2");
}

TEST_F(CupsPrintout, ARawQueueGetsThePrinterBytesUnchanged) {
  print_to("cups:raw");
  const std::size_t before = cups_->jobs("raw", 0, 0).size();
  const PrintResult sent = print_listing("list");
  ASSERT_TRUE(sent.ok()) << sent.error;
  EXPECT_EQ(sent.cups_queue, "raw");
  const std::vector<testing::CupsJob> jobs = cups_->jobs("raw", before + 1);
  ASSERT_EQ(jobs.size(), before + 1);
  EXPECT_EQ(jobs[before].title, "list");
  EXPECT_EQ(jobs[before].bytes,
            "\r\n\r\n\x12\x1bP\x1b\x32\r\nRUN DATE: 01/05/27\f\r\r\n\r\n\r\nPAGE 2\f\r");
}

TEST_F(CupsPrintout, AQueueThatRefusesOrHoldsJobsIsReportedWithCupsReason) {
  print_to("cups:nosuch");
  PrinterReady ready = rt.printer_ready();
  EXPECT_FALSE(ready.ready);
  EXPECT_NE(ready.reason.find("nosuch"), std::string::npos) << ready.reason;

  cups_->command("cupsreject -r 'no jobs today' raw");
  print_to("cups:raw");
  ready = rt.printer_ready();
  EXPECT_FALSE(ready.ready);
  EXPECT_EQ(ready.reason, "CUPS queue raw is not accepting jobs: no jobs today");
  cups_->command("cupsaccept raw");
  EXPECT_TRUE(rt.printer_ready().ready);

  // A disabled queue takes the job and keeps it: the printout has not printed, and says so.
  cups_->command("cupsdisable -r 'out of toner' raw");
  const PrintResult held = print_listing("list");
  cups_->command("cupsenable raw");
  EXPECT_FALSE(held.ok());
  EXPECT_EQ(held.file, "cups:raw");
  EXPECT_NE(held.reason.find("the queue raw is stopped (out of toner)"), std::string::npos)
      << held.reason;
}

}  // namespace
}  // namespace plova::rt
