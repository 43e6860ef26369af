// The companion program plova-print, run as a person would from a shell: a captured printout
// (LPT1.PRN, every printout appended) becomes a PDF, one page per form, on the system's paper;
// an input that cannot be read gives a message and status 1.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/command.h"
#include "support/pdf_pages.h"
#include "support/scratch_dir.h"

namespace plova::e2e {
namespace {

namespace fs = std::filesystem;
using testing::CommandResult;
using testing::PdfPages;
using testing::run_command;
using testing::ScratchDir;
using testing::shell_quote;

constexpr std::string_view kUsage =
    "usage: plova-print [--labels PRODUCT [--pitch INCHES]] INPUT OUTPUT.pdf\n"
    "       plova-print --list-labels [WORD]\n";

class PlovaPrint : public ::testing::Test {
 protected:
  void SetUp() override { write_file(dir_ / "papersize", "letter\n"); }

  // Runs plova-print with the paper configured in the scratch directory; standard error too.
  CommandResult plova_print(const std::string& args) {
    return run_command("env -u PAPERSIZE PAPERCONF=" + shell_quote(dir_.file("papersize")) + " " +
                       shell_quote(PLOVA_PRINT_BINARY) + " " + args + " 2>&1");
  }
  std::string pdfinfo(const std::string& pdf) {
    return run_command("pdfinfo " + shell_quote(pdf)).output;
  }
  void write_file(const fs::path& path, const std::string& bytes) {
    testing::write_file(path, bytes);
  }

  ScratchDir dir_;
};

TEST_F(PlovaPrint, ConvertsACapturedPrintoutOnePagePerForm) {
  // Two printouts appended, as LPT1.PRN collects them: a listing page of two forms at 6 lines
  // per inch and a booklet sheet at 8.
  const std::string listing =
      "\r\n\r\n\x12\x1bP\x1b\x32\r\nRUN DATE: 12/24/26\r\n\r\n\r\n\r\n"
      "SMITH                   LINE1: 12 Main St\f\r\r\n\r\n\r\nPAGE 2\f\r\f\r";
  std::string booklet = "\x12\x1bP\x1b\x30" + std::string(80, '.');
  for (int row = 1; row <= 80; ++row) booklet += "\r\n. row " + std::to_string(row);
  booklet += "\f\r";
  write_file(dir_ / "LPT1.PRN", listing + booklet);
  const std::string pdf = dir_.file("out.pdf");
  const CommandResult run =
      plova_print(shell_quote(dir_.file("LPT1.PRN")) + " " + shell_quote(pdf));
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_EQ(run.output, "");
  const std::string info = pdfinfo(pdf);
  EXPECT_NE(info.find("Pages:           3\n"), std::string::npos) << info;
  EXPECT_NE(info.find("612 x 792 pts (letter)"), std::string::npos) << info;
  const PdfPages pages(pdf);
  ASSERT_EQ(pages.count(), 3u);
  EXPECT_EQ(pages.row(0, 3, 6), "RUN DATE: 12/24/26");
  EXPECT_EQ(pages.row(0, 7, 6), "SMITH                   LINE1: 12 Main St");
  EXPECT_EQ(pages.row(1, 3, 6), "PAGE 2");
  EXPECT_EQ(pages.row(2, 0, 8), std::string(80, '.'));
  EXPECT_EQ(pages.row(2, 80, 8), ". row 80");  // 81 lines at 8 per inch on one page
}

TEST_F(PlovaPrint, UsesTheSystemsPaperSize) {
  write_file(dir_ / "LPT1.PRN", "HELLO\f");
  struct Case {
    const char* configured;
    const char* size;
  };
  const Case cases[] = {{"a4\n", "595.276 x 841.89 pts (A4)"},
                        {"letter\n", "612 x 792 pts (letter)"},
                        {"no-such-paper\n", "612 x 792 pts (letter)"}};
  for (const Case& c : cases) {
    write_file(dir_ / "papersize", c.configured);
    const std::string pdf = dir_.file("out.pdf");
    ASSERT_EQ(plova_print(shell_quote(dir_.file("LPT1.PRN")) + " " + shell_quote(pdf)).exit_code,
              0);
    EXPECT_NE(pdfinfo(pdf).find(c.size), std::string::npos) << c.configured << pdfinfo(pdf);
  }
}

TEST_F(PlovaPrint, AnInputItCannotReadOrAnOutputItCannotWriteIsStatusOne) {
  fs::create_directory(dir_ / "adir");
  write_file(dir_ / "LPT1.PRN", "HELLO\f");
  struct Case {
    const char* what;
    std::string args;
    int status;
    std::string message;
  };
  const Case cases[] = {
      {"missing input", shell_quote(dir_.file("none.prn")) + " out.pdf", 1,
       "plova-print: cannot read " + dir_.file("none.prn") + ": No such file or directory\n"},
      {"a directory for input", shell_quote(dir_.file("adir")) + " out.pdf", 1,
       "plova-print: cannot read " + dir_.file("adir") + ": Is a directory\n"},
      {"an output in a missing directory",
       shell_quote(dir_.file("LPT1.PRN")) + " " + shell_quote(dir_.file("gone/out.pdf")), 1,
       "plova-print: cannot write " + dir_.file("gone/out.pdf") + ": No such file or directory\n"},
      {"no output named", shell_quote(dir_.file("LPT1.PRN")), 2, std::string(kUsage)},
  };
  for (const Case& c : cases) {
    const CommandResult run = plova_print(c.args);
    EXPECT_EQ(run.exit_code, c.status) << c.what;
    EXPECT_EQ(run.output, c.message) << c.what;
  }
  EXPECT_FALSE(fs::exists("out.pdf"));
}

// The frame the companions share: --help and --version, and a failed write told as one, not a
// death by signal, with nothing left behind.
TEST_F(PlovaPrint, AnswersHelpAndVersionAndReportsAWriteItCouldNotMake) {
  const CommandResult help = plova_print("--help");
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_TRUE(help.output.starts_with(std::string(kUsage) + "Lays out INPUT")) << help.output;
  const CommandResult version = plova_print("--version");
  EXPECT_EQ(version.exit_code, 0);
  EXPECT_EQ(version.output, "plova-print (PLOVA) 2.1\n");
  const CommandResult full =
      run_command(shell_quote(PLOVA_PRINT_BINARY) + " --help 2>&1 >/dev/full");
  EXPECT_EQ(full.exit_code, 1);
  EXPECT_EQ(full.output, "plova-print: cannot write standard output: No space left on device\n");

  // A size limit below the PDF's size: the write fails with EFBIG instead of SIGXFSZ killing the
  // program, and the temporary file is gone.
  std::string listing;
  for (int row = 0; row < 2000; ++row) listing += "ROW " + std::to_string(row) + "\r\n";
  write_file(dir_ / "LPT1.PRN", listing);
  fs::create_directory(dir_ / "out");
  const CommandResult limited =
      run_command("ulimit -f 4; env -u PAPERSIZE PAPERCONF=" + shell_quote(dir_.file("papersize")) +
                  " " + shell_quote(PLOVA_PRINT_BINARY) + " " + shell_quote(dir_.file("LPT1.PRN")) +
                  " " + shell_quote(dir_.file("out/x.pdf")) + " 2>&1");
  EXPECT_EQ(limited.exit_code, 1) << limited.output;
  EXPECT_EQ(limited.output,
            "plova-print: cannot write " + dir_.file("out/x.pdf") + ": File too large\n");
  EXPECT_TRUE(fs::is_empty(dir_ / "out"));
}

// A printer stream larger than the limit is refused with a message naming it, never read to the
// end of memory; a sparse file past it is refused before it is read; nothing is left behind.
TEST_F(PlovaPrint, AnInputPastTheLimitIsRefused) {
  fs::create_directory(dir_ / "out");
  const std::string sparse = dir_.file("sparse.prn");
  ASSERT_EQ(run_command("truncate -s 3G " + shell_quote(sparse)).exit_code, 0);
  for (const std::string& input : {std::string("/dev/zero"), sparse}) {
    const CommandResult run =
        plova_print(shell_quote(input) + " " + shell_quote(dir_.file("out/x.pdf")));
    EXPECT_EQ(run.exit_code, 1) << input;
    EXPECT_EQ(run.output, "plova-print: cannot read " + input +
                              ": larger than 256 MB, more than any printout\n");
    EXPECT_TRUE(fs::is_empty(dir_ / "out")) << input;
  }
}

// The output name is where the PDF goes: a link planted there is replaced, never followed, and a
// killed run's temporary file beside it is cleared away.
TEST_F(PlovaPrint, APlantedLinkAtTheOutputIsReplacedNotFollowed) {
  write_file(dir_ / "LPT1.PRN", "HELLO\f");
  write_file(dir_ / "victim", "another program's file");
  fs::create_directory(dir_ / "adir");
  struct Case {
    const char* what;
    fs::path target;
  };
  const Case cases[] = {{"an existing file", dir_ / "victim"},
                        {"a dangling link", dir_ / "nowhere"},
                        {"a directory", dir_ / "adir"}};
  for (const Case& c : cases) {
    const fs::path out = dir_ / "out.pdf";
    fs::remove(out);
    fs::create_symlink(c.target, out);
    write_file(dir_ / ".out.pdf.AbC123", "left by a killed run");
    const CommandResult run =
        plova_print(shell_quote(dir_.file("LPT1.PRN")) + " " + shell_quote(out.string()));
    EXPECT_EQ(run.exit_code, 0) << c.what << run.output;
    EXPECT_FALSE(fs::is_symlink(out)) << c.what;
    EXPECT_EQ(testing::read_file(out).substr(0, 5), "%PDF-") << c.what;
    EXPECT_FALSE(fs::exists(dir_ / ".out.pdf.AbC123")) << c.what;
  }
  EXPECT_EQ(testing::read_file(dir_ / "victim"), "another program's file");
  EXPECT_FALSE(fs::exists(dir_ / "nowhere"));
  EXPECT_TRUE(fs::is_empty(dir_ / "adir"));
}

// A captured label run on a sheet of labels: trial labels left out, each label in its cell, read
// from a pipe; the products are found by a word.
TEST_F(PlovaPrint, LaysACapturedLabelRunOnASheetAndListsTheProducts) {
  std::string run = "\x12\x1bP\x1b\x32";
  const auto label = [&run](const std::vector<std::string>& lines) {
    for (std::size_t i = 0; i < 6; ++i) run += (i < lines.size() ? lines[i] : "") + "\r\n";
  };
  const std::string trial = "111-----------------------------111";
  label({trial, "222-----------------------------222"});
  label({trial, "222-----------------------------222"});
  for (int n = 1; n <= 4; ++n) {
    label({"Ann Last00" + std::to_string(n), std::to_string(n) + " Oak St", "Salem, OR", "97301"});
  }
  run += "\f\r";
  write_file(dir_ / "labels.prn", run);
  const std::string pdf = dir_.file("sheet.pdf");
  const CommandResult made = plova_print("--labels 'avery l7160' - " + shell_quote(pdf) + " < " +
                                         shell_quote(dir_.file("labels.prn")));
  ASSERT_EQ(made.exit_code, 0) << made.output;
  const PdfPages pages(pdf);
  ASSERT_EQ(pages.count(), 1u);
  EXPECT_NEAR(pages.page(0).width, 595.276, 0.01);
  std::vector<std::string> names;
  for (const auto& word : pages.page(0).words) {
    EXPECT_EQ(word.text.find("111-"), std::string::npos) << "no trial label on a sheet";
    if (word.text.starts_with("Last")) names.push_back(word.text);
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Last001", "Last002", "Last003", "Last004"}));

  const CommandResult listed = plova_print("--list-labels 5160");
  EXPECT_EQ(listed.exit_code, 0);
  EXPECT_NE(
      listed.output.find(
          "Avery 5160               Address Labels, 2.625 x 1 in, 30 per sheet of US-Letter\n"),
      std::string::npos)
      << listed.output;
  const CommandResult none = plova_print("--list-labels no-such-product");
  EXPECT_EQ(none.exit_code, 1);
  EXPECT_EQ(none.output, "plova-print: no label stock matches \"no-such-product\"\n");
  const CommandResult unknown =
      plova_print("--labels 'Avery 99999' " + shell_quote(dir_.file("labels.prn")) + " x.pdf");
  EXPECT_EQ(unknown.exit_code, 1);
  EXPECT_EQ(unknown.output,
            "plova-print: no label stock named \"Avery 99999\" among gLabels' templates\n");
}

}  // namespace
}  // namespace plova::e2e
