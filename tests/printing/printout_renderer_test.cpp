#include "printing/printout_renderer.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace plova::rt {

void PrintTo(const PrintedRun& run, std::ostream* os) {
  std::string text;
  for (char32_t ch : run.text) {
    text += ch < 0x80 ? std::string(1, static_cast<char>(ch)) : "U+" + std::to_string(ch);
  }
  *os << "{x " << run.x << ", y " << run.y << ", cell " << run.cell << ", \"" << text << "\""
      << (run.style.bold ? " bold" : "") << (run.style.italic ? " italic" : "")
      << (run.style.underline ? " underline" : "") << "}";
}

namespace {

using namespace std::string_literals;

// 1/1080 inch: a pica cell, an elite cell, a condensed cell, lines at 6 and 8 per inch.
constexpr int kPica = 108;
constexpr int kElite = 90;
constexpr int kCondensed = 63;
constexpr int kSix = 180;
constexpr int kEight = 135;

constexpr PrintStyle kPlain{};
constexpr PrintStyle kBold{true, false, false};
constexpr PrintStyle kUnderline{false, false, true};

PrintedRun at(int x, int y, std::u32string text, int cell = kPica, PrintStyle style = kPlain) {
  return {x, y, cell, style, std::move(text)};
}

using Pages = std::vector<std::vector<PrintedRun>>;

struct Case {
  const char* label;
  std::string bytes;
  Pages pages;
};

std::string lines(int count, const std::string& each) {
  std::string out;
  for (int i = 0; i < count; ++i) out += each;
  return out;
}

// Rows 0 to 80 at 8 lines per inch, as an address-book sheet prints them.
std::string book_sheet() {
  std::string out =
      "\x1b"
      "0"
      "row 0";
  for (int row = 1; row <= 80; ++row) out += "\r\nrow " + std::to_string(row);
  return out;
}

const Case kCases[] = {
    {"PlainTextFromTheTopLeft", "AB", {{at(0, 0, U"AB")}}},
    {"BlanksBetweenAreCellsAndTrailingBlanksNothing", "A  B   ", {{at(0, 0, U"A  B")}}},
    {"CarriageReturnOverprints", "Line\r____", {{at(0, 0, U"Line"), at(0, 0, U"____")}}},
    {"OverprintFromAColumnOn", "ABCDE\r  x", {{at(0, 0, U"ABCDE"), at(2 * kPica, 0, U"x")}}},
    {"LineFeedKeepsTheColumn", "AB\nC", {{at(0, 0, U"AB"), at(2 * kPica, kSix, U"C")}}},
    {"CrLfAtSixLinesPerInch",
     "A\r\nB\r\n\r\nC",
     {{at(0, 0, U"A"), at(0, kSix, U"B"), at(0, 3 * kSix, U"C")}}},
    {"CrLfAtEightLinesPerInch",
     "\x1b"
     "0A\r\nB\r\n\x1b"
     "2C",
     {{at(0, 0, U"A"), at(0, kEight, U"B"), at(0, 2 * kEight, U"C")}}},
    {"SpacingInSeventyTwosAnd216ths",
     "\x1b"
     "1A\n\r\x1b"
     "3\x24"
     "B\n\r\x1b"
     "A\x0c"
     "C",
     {{at(0, 0, U"A"), at(0, 105, U"B"), at(0, 105 + 180, U"C")}}},
    {"ImmediateFeedAndReverseFeed",
     "A\x1bJ\x24\rB\x1bj\x24\rC",
     {{at(0, 0, U"A"), at(0, kSix, U"B"), at(0, 0, U"C")}}},
    {"FormFeedStartsANewPageAtTheTopLeft",
     "AB\r\nCD\fE",
     {{at(0, 0, U"AB"), at(0, kSix, U"CD")}, {at(0, 0, U"E")}}},
    {"FormsFedThroughBlankAreLeftOut",
     "\x1b"
     "2\fA\f\f\x12\x1bP \fB\f\f",
     {{at(0, 0, U"A")}, {at(0, 0, U"B")}}},
    {"BackspaceStepsOneCellBack", "AB\b_", {{at(0, 0, U"AB"), at(kPica, 0, U"_")}}},
    {"TabGoesToTheNextEighthColumn", "AB\tC", {{at(0, 0, U"AB      C")}}},
    {"RegularPrintCodesGiveTenPerInch",
     "\x0f\x1bMX\x12\x1bPY",
     {{at(0, 0, U"X", 54), at(54, 0, U"Y")}}},
    {"CondensedCodesGiveSeventeenPerInch",
     "\x1b\x0f"
     "AB\x12"
     "C\x0f"
     "D",
     {{at(0, 0, U"AB", kCondensed), at(2 * kCondensed, 0, U"C"),
       at(2 * kCondensed + kPica, 0, U"D", kCondensed)}}},
    {"EliteAndFifteen",
     "\x1bMAB\x1bgC\x1bPD",
     {{at(0, 0, U"AB", kElite), at(2 * kElite, 0, U"C", 72), at(2 * kElite + 72, 0, U"D")}}},
    {"BoldAndDoubleStrikeOnAndOff",
     "\x1b"
     "EA\x1b"
     "FB\x1bGC\x1bHD",
     {{at(0, 0, U"A", kPica, kBold), at(kPica, 0, U"B"), at(2 * kPica, 0, U"C", kPica, kBold),
       at(3 * kPica, 0, U"D")}}},
    {"UnderlineTakesTheBlanksWithIt",
     "\x1b-\x01"
     "A B\x1b-0 C",
     {{at(0, 0, U"A B", kPica, kUnderline), at(4 * kPica, 0, U"C")}}},
    {"DoubleWidthOnAndOff",
     "\x1bW1AB\x1bW0C",
     {{at(0, 0, U"AB", 2 * kPica), at(4 * kPica, 0, U"C")}}},
    {"ShiftOutIsDoubleWidthUntilTheLineFeed",
     "\x0e"
     "A\r\nB\x0e"
     "C\x14"
     "D",
     {{at(0, 0, U"A", 2 * kPica), at(0, kSix, U"B"), at(kPica, kSix, U"C", 2 * kPica),
       at(3 * kPica, kSix, U"D")}}},
    {"MasterSelect",
     "\x1b!\x09"
     "A\x1b!\x00"
     "B"s,
     {{at(0, 0, U"A", kElite, kBold), at(kElite, 0, U"B")}}},
    {"InitialiseResetsPitchSpacingAndStyle",
     "\x1b"
     "0\x1b\x0f\x1b"
     "E\x1b@A\r\nB",
     {{at(0, 0, U"A"), at(0, kSix, U"B")}}},
    {"AbsoluteAndRelativeHorizontalPosition",
     "\x1b$\x78\x00"
     "A\x1b\\\xf0\xff"
     "B"s,
     {{at(2 * kUnitsPerInch, 0, U"A"), at(2 * kUnitsPerInch + kPica - 144, 0, U"B")}}},
    {"UnknownEscapeSequencesDrawNothing",
     "A\x1bzB\x1b*\x00\x03\x00XYZC\x1bK\x02\x00QQD\x1b(C\x02\x00xyE"s +
         "\x1b"
         "B\x05\x0a\x00"
         "F\x1b"
         "C\x00\x0b"
         "G\x1b"
         "C\x42"
         "H\x1b"
         "D\x08\x10\x00"
         "I"s +
         "\x1bt\x01"
         "J\x1b&\x00"
         "AA"s +
         std::string(12, 'Z') + "K" +
         "\x1b.\x01\x0a\x0a\x01\x20\x00\x01PP\xffQL\x1b^\x00\x01\x00RRM\x1bx1N"s,
     {{at(0, 0, U"ABCDEFGHIJKLMN")}}},
    {"AnEscapeCutShortAtTheEndPrintsNothing", "A\x1bK\x05\x00QQ"s, {{at(0, 0, U"A")}}},
    {"CodePage437LettersAndBoxCharacters",
     "\x82\x81\xa4 \xc9\xcd\xbb\xb3\xb0\xdb",
     {{at(0, 0, U"éüñ ╔═╗│░█")}}},
    {"ControlCodesWithoutMeaningPrintNothing",
     "A\x00\x07\x7f"
     "B\x18\x11"s,
     {{at(0, 0, U"AB")}}},
    {"PrintPastTheFormsEightInchesStaysOnItsLine",
     lines(90, " ") + "X\r\nY",
     {{at(90 * kPica, 0, U"X"), at(0, kSix, U"Y")}}},
    {"ALineThatFillsAWideCarriageGoesOnOnTheNext",
     lines(137, "X"),
     {{at(0, 0, std::u32string(136, U'X')), at(0, kSix, U"X")}}},
    {"BlanksPastTheEndOfTheLineMoveNoPaper",
     lines(134, " ") + "AB" + lines(9, " ") + "\r\nC",
     {{at(134 * kPica, 0, U"AB"), at(0, kSix, U"C")}}},
    {"AFloodOfBlanksPastTheEndStillLeavesTheNextCharacterOnTheNextLine",
     "\x1bW1" + lines(10'000'000, " ") + "X",
     {{at(0, kSix, U"X", 2 * kPica)}}},
    {"ThePageRunsOnPastItsLengthOnANewPage",
     "top" + lines(63, "\r\n") + "next",
     {{at(0, 0, U"top")}, {at(0, 0, U"next")}}},
    {"SixtyThreeLinesAtSixPerInchFitAPage",
     "top" + lines(62, "\r\n") + "last",
     {{at(0, 0, U"top"), at(0, 62 * kSix, U"last")}}},
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.label; }

class RendererCase : public ::testing::TestWithParam<Case> {};

TEST_P(RendererCase, LaysOutTheBytesAsAPrinterWould) {
  const Case& c = GetParam();
  const std::vector<PrintedPage> pages = render_printout(c.bytes);
  ASSERT_EQ(pages.size(), c.pages.size());
  for (std::size_t p = 0; p < pages.size(); ++p) {
    EXPECT_EQ(pages[p].runs, c.pages[p]) << "page " << p + 1;
  }
}

INSTANTIATE_TEST_SUITE_P(Renderer, RendererCase, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           return std::string(info.param.label);
                         });

// The 81 lines of an address-book sheet fit one page; a condensed line of 132 characters takes
// the width of condensed text and stays on its line.
TEST(Renderer, AnAddressBookSheetFitsOnePageAndCondensedTextIsNarrow) {
  const std::vector<PrintedPage> sheet = render_printout(book_sheet() + "\f");
  ASSERT_EQ(sheet.size(), 1u);
  ASSERT_EQ(sheet[0].runs.size(), 81u);
  EXPECT_EQ(sheet[0].runs.back(), at(0, 80 * kEight, U"row 80"));

  const std::vector<PrintedPage> condensed = render_printout("\x1b\x0f" + lines(132, "c"));
  ASSERT_EQ(condensed.size(), 1u);
  ASSERT_EQ(condensed[0].runs.size(), 1u);
  EXPECT_EQ(condensed[0].runs[0].text.size(), 132u);
  EXPECT_EQ(condensed[0].runs[0].cell * 132, 8316);  // 7.7 inches of the 8
}

// A form is as wide as its 8 inches, or as far as its print reaches past them; blanks printed
// past them widen nothing.
TEST(Renderer, AFormIsLaidOutWiderOnlyWhereItsPrintReachesPastEightInches) {
  EXPECT_EQ(form_width(render_printout(lines(80, "X")).at(0)), 80 * kPica);
  EXPECT_EQ(form_width(render_printout("A" + lines(120, " ")).at(0)), 80 * kPica);
  EXPECT_EQ(form_width(render_printout(lines(94, " ") + "X").at(0)), 95 * kPica);
  EXPECT_EQ(form_width(render_printout(lines(140, "X")).at(0)), 136 * kPica);
}

}  // namespace
}  // namespace plova::rt
