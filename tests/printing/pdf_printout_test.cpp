#include "printing/pdf_printout.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "printing/printer.h"
#include "support/command.h"
#include "support/fake_clock.h"
#include "support/file_size_limit.h"
#include "support/pdf_pages.h"
#include "support/printed_sheets.h"
#include "support/scratch_dir.h"

namespace plova::rt {
namespace {

namespace fs = std::filesystem;
using testing::PdfPages;
using testing::PrintedSheets;
using testing::read_file;
using testing::run_command;
using testing::ScratchDir;
using testing::shell_quote;

const std::string kRegular = "\x12\x1bP";
const std::string kCondensed = "\x1b\x0f";
const std::string kSixLpi = "\x1b\x32";
const std::string kEightLpi = "\x1b\x30";

// Printer bytes made the way the reports make them: positioned texts through the run-time's
// printer.
class Bytes {
 public:
  Bytes& at(int row, int col, const std::string& text) {
    (void)printer_.print_at(row, col, text);
    return *this;
  }
  Bytes& eject() {
    (void)printer_.eject();
    return *this;
  }
  const std::string& str() const { return sink_.bytes(); }

 private:
  StringSink sink_;
  Printer printer_{sink_};
};

struct Placed {
  int col;
  std::string text;
};

// A row as the tests expect it: texts at their columns, blanks between.
std::string row_of(const std::vector<Placed>& texts) {
  std::string row;
  for (const Placed& t : texts) {
    if (row.size() < t.col + t.text.size()) row.resize(t.col + t.text.size(), ' ');
    row.replace(static_cast<std::size_t>(t.col), t.text.size(), t.text);
  }
  return row;
}

// The texts of a booklet half-sheet by row offset: left page from column 2, right page from 42.
std::vector<Placed> booklet_texts(int offset) {
  switch (offset) {
    case 2:
      return {{19, "S T"}, {59, "W"}};
    case 4:
      return {{2, "SMITH JOHN Q. DR"}, {42, "WALKER ANN"}};
    case 8:
      return {{2, "Hm ("}, {6, "555"}, {9, ")"}, {11, "123-4567"}};
    case 39:
      return {{18, "(  1)"}, {58, "(  4)"}};
    default:
      return {};
  }
}

// A booklet sheet: two spreads between dotted rules, 81 rows at 8 lines per inch, each row
// printed from left to right with its frame dots; then the reset string at the top of a fresh
// sheet.
std::string booklet_sheet(const std::string& print_size) {
  Bytes b;
  b.at(0, 0, print_size + kEightLpi);
  const std::string dots(80, '.');
  for (int half : {0, 40}) {
    b.at(half, 0, dots);
    for (int offset = 1; offset < 40; ++offset) {
      const int row = half + offset;
      b.at(row, 0, ".");
      const std::vector<Placed> texts = booklet_texts(offset);
      for (const Placed& t : texts) {
        if (t.col > 39) continue;
        b.at(row, t.col, t.text);
      }
      b.at(row, 39, "..");
      for (const Placed& t : texts) {
        if (t.col > 39) b.at(row, t.col, t.text);
      }
      b.at(row, 79, ".");
    }
  }
  b.at(80, 0, dots).eject();
  b.at(0, 0, kRegular + kSixLpi + " ").eject();
  return b.str();
}

// A label stream at 6 lines per inch: labels 6 rows apart, one eject at the end.
std::string label_stream() {
  Bytes b;
  const char* const labels[][4] = {
      {"John Q. Smith", "12 Main St", "Springfield, IL", "62701-1234"},
      {"Ann Walker", "4 Elm Rd", "Dayton, OH", "45402"},
      {"Dr. J. Q. Brown", "PO Box 9", "Austin, TX", "73301"},
  };
  int row = 0;
  for (const auto& label : labels) {
    for (int line = 0; line < 4; ++line) {
      b.at(row + line, 0, (row == 0 && line == 0 ? kRegular + kSixLpi : "") + label[line]);
    }
    row += 6;
  }
  b.eject();
  return b.str();
}

// A listing page: the heading, records five rows apart from row 8, two ejects at the end.
std::string listing_page() {
  Bytes b;
  b.at(2, 0, kRegular + kSixLpi);
  b.at(3, 0, "RUN DATE: 12/24/26").at(3, 33, "Ann Owner's").at(3, 70, "PAGE     1");
  b.at(4, 8, "FULL SET  Name & Address List  From THE KVRN ADDRESS BOOK SYSTEM");
  b.at(6, 0, "- NAME, TITLE & BOOK -").at(6, 24, "***  ADDRESS, (CO. NAME) & NOTES  ***");
  b.at(6, 63, "- PHONE NUMBERS -");
  for (int record = 0; record < 11; ++record) {
    const int row = 8 + 5 * record;
    b.at(row, 0, "SMITH" + std::to_string(record)).at(row, 24, "LINE1: 12 Main St");
    b.at(row, 63, "Hm (").at(row, 67, "555").at(row, 70, ")").at(row, 72, "123-4567");
    b.at(row + 1, 3, "JOHN Q.").at(row + 1, 24, "LINE2:");
    b.at(row + 2, 0, "TITLE: DR  BOOK: 1").at(row + 2, 24, "Springfield IL 62701-1234");
    b.at(row + 3, 24, "Note for record " + std::to_string(record));
  }
  b.eject().eject();
  return b.str();
}

class PdfPrintoutTest : public ::testing::Test {
 protected:
  // Writes the bytes as a PDF on the paper and reads it back.
  PdfPages pdf_of(const std::string& bytes, const PaperSize& paper = letter_paper()) {
    const PrintResult written = write_pdf_file(bytes, paper, "test", pdf_path());
    EXPECT_TRUE(written.ok()) << written.error;
    return PdfPages(pdf_path());
  }
  std::string pdf_path() const { return dir_.file("out.pdf"); }
  std::string pdfinfo() const { return run_command("pdfinfo " + shell_quote(pdf_path())).output; }

  ScratchDir dir_;
};

TEST_F(PdfPrintoutTest, PageCountAndPaperSize) {
  struct Case {
    const char* what;
    std::string bytes;
    PaperSize paper;
    const char* pages;
    const char* size;
  };
  const Case cases[] = {
      {"three forms on letter", "one\ftwo\fthree\f", letter_paper(), "3", "612 x 792 pts (letter)"},
      {"a booklet sheet and its blank reset sheet", booklet_sheet(kRegular), letter_paper(), "1",
       "612 x 792 pts (letter)"},
      {"the system paper A4", "one\f", paper_named("a4"), "1", "595.276 x 841.89 pts (A4)"},
      {"legal", "one", paper_named("legal"), "1", "612 x 1008 pts\n"},
      {"nothing printed", "\x12\x1bP\f", letter_paper(), "1", "612 x 792 pts (letter)"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(write_pdf_file(c.bytes, c.paper, "test", pdf_path()).ok()) << c.what;
    const std::string info = pdfinfo();
    EXPECT_NE(info.find(std::string("Pages:           ") + c.pages + "\n"), std::string::npos)
        << c.what << "\n"
        << info;
    EXPECT_NE(info.find(std::string("Page size:       ") + c.size), std::string::npos)
        << c.what << "\n"
        << info;
  }
  EXPECT_EQ(paper_named("no such paper").name, "letter");
}

TEST_F(PdfPrintoutTest, BookletSheetRowsAndColumns) {
  const std::string bytes = booklet_sheet(kRegular);
  const PdfPages pdf = pdf_of(bytes);
  ASSERT_EQ(pdf.count(), 1u);
  EXPECT_EQ(pdf.row(0, 0, 8), std::string(80, '.'));
  const std::vector<Placed> frame = {{0, "."}, {39, ".."}, {79, "."}};
  auto framed = [&](std::vector<Placed> texts) {
    texts.insert(texts.begin(), frame.begin(), frame.end());
    return row_of(texts);
  };
  EXPECT_EQ(pdf.row(0, 1, 8), framed({}));
  EXPECT_EQ(pdf.row(0, 2, 8), framed({{19, "S T"}, {59, "W"}}));
  EXPECT_EQ(pdf.row(0, 44, 8), framed({{2, "SMITH JOHN Q. DR"}, {42, "WALKER ANN"}}));
  EXPECT_EQ(pdf.row(0, 48, 8), framed({{2, "Hm (555) 123-4567"}}));
  EXPECT_EQ(pdf.row(0, 79, 8), framed({{18, "(  1)"}, {58, "(  4)"}}));
  EXPECT_EQ(pdf.row(0, 40, 8), std::string(80, '.'));
  EXPECT_EQ(pdf.row(0, 80, 8), std::string(80, '.'));
  EXPECT_EQ(testing::expect_pdf_shows_sheets(bytes, 8), 1u);
}

TEST_F(PdfPrintoutTest, CondensedBookletTakesTheWidthOfCondensedText) {
  const std::string bytes = booklet_sheet(kCondensed);
  const PdfPages pdf = pdf_of(bytes);
  ASSERT_EQ(pdf.count(), 1u);
  EXPECT_EQ(testing::expect_pdf_shows_sheets(bytes, 8, 120.0 / 7), 1u);
  double right = 0;
  for (const auto& word : pdf.page(0).words) right = std::max(right, word.x_max);
  EXPECT_NEAR(right, 18 + 80 * 4.2, 0.5);  // 80 condensed columns: 4.67 of the 8 inches
}

TEST_F(PdfPrintoutTest, LabelStreamRowsAndColumns) {
  const std::string bytes = label_stream();
  const PdfPages pdf = pdf_of(bytes);
  ASSERT_EQ(pdf.count(), 1u);
  EXPECT_EQ(pdf.row(0, 0, 6), "John Q. Smith");
  EXPECT_EQ(pdf.row(0, 3, 6), "62701-1234");
  EXPECT_EQ(pdf.row(0, 6, 6), "Ann Walker");
  EXPECT_EQ(pdf.row(0, 14, 6), "Austin, TX");
  EXPECT_EQ(testing::expect_pdf_shows_sheets(bytes, 6), 1u);
}

TEST_F(PdfPrintoutTest, ListingPageRowsAndColumnsOnLetterAndScaledOnA4) {
  const std::string bytes = listing_page();
  for (const PaperSize& paper : {letter_paper(), paper_named("a4")}) {
    const PdfPages pdf = pdf_of(bytes, paper);
    ASSERT_EQ(pdf.count(), 1u) << paper.name;  // the empty second sheet is left out
    EXPECT_EQ(pdf.row(0, 3, 6),
              row_of({{0, "RUN DATE: 12/24/26"}, {33, "Ann Owner's"}, {70, "PAGE     1"}}))
        << paper.name;
    EXPECT_EQ(pdf.row(0, 58, 6),
              row_of({{0, "SMITH10"}, {24, "LINE1: 12 Main St"}, {63, "Hm (555) 123-4567"}}))
        << paper.name;
    EXPECT_EQ(pdf.row(0, 61, 6), row_of({{24, "Note for record 10"}})) << paper.name;
    const PrintedSheets sheets(bytes);
    for (int row = 0; row < 62; ++row) {
      EXPECT_EQ(pdf.row(0, row, 6), sheets.row(0, row)) << paper.name << " row " << row;
    }
    // The whole form stands on the paper with a quarter inch to spare on every side.
    const auto& page = pdf.page(0);
    for (const auto& word : page.words) {
      EXPECT_GE(word.x_min, 18 - 0.01) << paper.name << " " << word.text;
      EXPECT_LE(word.x_max, page.width - 18 + 0.01) << paper.name << " " << word.text;
      EXPECT_LE(word.y_max, page.height - 18) << paper.name << " " << word.text;
    }
  }
  EXPECT_NEAR(PdfPages(pdf_path()).scale(0), (595.276 - 36) / 576, 0.001);
}

// A form whose print reaches column 95 (a business envelope) is laid out 9.5 inches wide and
// scaled down evenly onto letter with its margins; the plain form after it stands as ever.
TEST_F(PdfPrintoutTest, AFormPrintedPastEightInchesIsScaledToFitNotWrapped) {
  Bytes b;
  b.at(0, 0, kRegular + kSixLpi + "Ann Owner");
  b.at(12, 57, "1234 Northwestern Avenue");
  b.at(13, 65, "Chicago, IL 60601-1234 ROOM 50").eject();
  b.at(0, 0, "RUN DATE: 12/24/26").at(0, 70, "PAGE     1").eject();
  const PdfPages pdf = pdf_of(b.str());
  ASSERT_EQ(pdf.count(), 2u);

  EXPECT_NEAR(pdf.scale(0, 9.5), 576.0 / 684, 0.001);
  EXPECT_EQ(pdf.row(0, 0, 6, 10, 9.5), "Ann Owner");
  EXPECT_EQ(pdf.row(0, 12, 6, 10, 9.5), row_of({{57, "1234 Northwestern Avenue"}}));
  EXPECT_EQ(pdf.row(0, 13, 6, 10, 9.5), row_of({{65, "Chicago, IL 60601-1234 ROOM 50"}}));
  EXPECT_EQ(pdf.row(0, 14, 6, 10, 9.5), "");
  double right = 0;
  for (const auto& word : pdf.page(0).words) {
    EXPECT_GE(word.x_min, 18 - 0.01) << word.text;
    right = std::max(right, word.x_max);
  }
  EXPECT_NEAR(right, 612 - 18, 0.5) << "column 95 at the right margin";

  EXPECT_EQ(pdf.row(1, 0, 6), row_of({{0, "RUN DATE: 12/24/26"}, {70, "PAGE     1"}}));
  double left = 612;
  for (const auto& word : pdf.page(1).words) left = std::min(left, word.x_min);
  EXPECT_NEAR(left, 18, 0.01) << "the plain form at full size";
  EXPECT_EQ(testing::expect_pdf_shows_sheets(b.str(), 6), 2u);
}

// On paper wider than the form (A3 is 11.69 inches), the form is not scaled and stands in the
// middle: its leftmost word at half of what the form leaves free, whether the form is the
// common 8 inches or 9.5 inches (print reaching column 95).
TEST_F(PdfPrintoutTest, AFormOnWiderPaperStandsCentredAcrossIt) {
  Bytes wide;
  wide.at(0, 0, kRegular + kSixLpi + "Ann Owner").at(13, 65, "Chicago, IL 60601-1234 ROOM 50");
  wide.eject();
  struct Case {
    const char* what;
    std::string bytes;
    double form_points;
  };
  for (const Case& c : {Case{"a listing page, 8 inches", listing_page(), 576},
                        Case{"an envelope, 9.5 inches", wide.str(), 684}}) {
    const PdfPages pdf = pdf_of(c.bytes, paper_named("a3"));
    ASSERT_EQ(pdf.count(), 1u) << c.what;
    const auto& page = pdf.page(0);
    EXPECT_NEAR(page.width, 841.89, 0.01) << c.what;
    double left = page.width, right = 0;
    for (const auto& word : page.words) {
      left = std::min(left, word.x_min);
      right = std::max(right, word.x_max);
    }
    EXPECT_NEAR(left, (841.89 - c.form_points) / 2, 0.05) << c.what;
    EXPECT_NEAR(right, (841.89 + c.form_points) / 2, 0.5) << c.what << ": not scaled";
  }
}

TEST_F(PdfPrintoutTest, TextStaysTextWithItsCodePage437Characters) {
  ASSERT_TRUE(write_pdf_file("Se\xa4or M\x81ller \x82t\x82\r\n\xc9\xcd\xcd\xbb \xb0\xdb\f",
                             letter_paper(), "test", pdf_path())
                  .ok());
  const std::string text =
      run_command("pdftotext -layout " + shell_quote(pdf_path()) + " -").output;
  EXPECT_NE(text.find("Señor Müller été"), std::string::npos) << text;
  EXPECT_NE(text.find("╔══╗ ░█"), std::string::npos) << text;
  const std::string fonts = run_command("pdffonts " + shell_quote(pdf_path())).output;
  EXPECT_NE(fonts.find("DejaVuSansMono"), std::string::npos) << fonts;
}

// Each printout to a directory is a new PDF named after it and the time it began; a name that
// is taken is never overwritten.
TEST_F(PdfPrintoutTest, EachPrintoutToADirectoryIsANewFile) {
  fs::create_directories(dir_ / "dosdevices");
  fs::create_directories(dir_ / "printouts");
  fs::create_symlink(dir_ / "printouts", dir_ / "dosdevices/lpt1");
  const PrinterPort port = PrinterPort::choose(dir_.str(), {});
  ASSERT_EQ(port.output(), PrinterPort::Output::kPdfDirectory);
  testing::FakeClock clock;
  clock.set(2026, 12, 24, 18, 30, 59);
  const std::tm started = clock.now();
  const fs::path earlier = dir_.write("printouts/address-book-2026-12-24-1830.pdf", "earlier");
  for (int i = 0; i < 2; ++i) {
    const auto printout = PdfPrintout::to_directory(port.path(), "address-book", started,
                                                    PrintStock::forms(), letter_paper());
    ASSERT_TRUE(printout->write("page\f").ok());
    const PrintResult written = printout->finish();
    ASSERT_TRUE(written.ok()) << written.error;
  }
  EXPECT_EQ(read_file(earlier), "earlier");
  for (const char* name :
       {"address-book-2026-12-24-1830-2.pdf", "address-book-2026-12-24-1830-3.pdf"}) {
    EXPECT_EQ(run_command("pdfinfo " + shell_quote(dir_.file("printouts/") + name)).exit_code, 0);
    EXPECT_EQ(read_file(dir_ / "printouts" / name).substr(0, 5), "%PDF-") << name;
  }
  const auto nothing =
      PdfPrintout::to_directory(port.path(), "list", started, PrintStock::forms(), letter_paper());
  EXPECT_TRUE(nothing->finish().ok());
  std::size_t files = 0;
  for (const auto& entry : fs::directory_iterator(dir_ / "printouts")) {
    ++files;
    EXPECT_NE(entry.path().filename().string().front(), '.') << "temporary file left";
  }
  EXPECT_EQ(files, 3u);  // nothing printed, no PDF
}

TEST_F(PdfPrintoutTest, APdfFileIsReplacedWholeOrNotAtAll) {
  const fs::path target = dir_.write("out.pdf", "earlier");
  ASSERT_TRUE(write_pdf_file("new\f", letter_paper(), "test", target.string()).ok());
  EXPECT_EQ(read_file(target).substr(0, 5), "%PDF-");

  // A directory that is not there.
  const std::string missing = dir_.file("gone/out.pdf");
  const PrintResult no_dir = write_pdf_file("x", letter_paper(), "test", missing);
  EXPECT_FALSE(no_dir.ok());
  EXPECT_EQ(no_dir.file, missing);
  EXPECT_EQ(no_dir.reason, "No such file or directory");

  // A FIFO (as a device such as /dev/null) by the name stays as it was.
  const std::string fifo = dir_.file("pipe.pdf");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const PrintResult special = write_pdf_file("x", letter_paper(), "test", fifo);
  EXPECT_EQ(special.reason, "Not a regular file");
  EXPECT_TRUE(fs::is_fifo(fifo));
  fs::remove(fifo);

  // A disk that fills up half-way: the earlier PDF stays and nothing else is left.
  const std::string before = read_file(target);
  PrintResult full;
  {
    const testing::FileSizeLimit full_disk(1000);
    full = write_pdf_file(listing_page(), letter_paper(), "test", target.string());
  }
  EXPECT_FALSE(full.ok());
  EXPECT_EQ(full.file, target.string());
  EXPECT_EQ(full.reason, "File too large");
  EXPECT_EQ(read_file(target), before);
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(dir_.path())) {
    left.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(left, std::vector<std::string>{"out.pdf"});
}

}  // namespace
}  // namespace plova::rt
