#include "exchange/text_transfer.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <streambuf>

#include "support/files.h"

namespace plova::rt {
namespace {

using namespace std::string_literals;
using Records = std::vector<std::vector<std::string>>;

// The address record's sixteen fields, LASTNAME to BOOK.
const std::vector<std::size_t> kAddressWidths = {22, 14, 1, 6, 30, 30, 23, 2,
                                                 5,  4,  3, 7, 3,  7,  31, 1};

Records read_all(std::istream& in, const std::vector<std::size_t>& widths) {
  DelimitedReader reader(in, widths);
  Records records;
  std::vector<std::string> record;
  while (reader.next(record)) records.push_back(record);
  EXPECT_EQ(reader.error(), "");
  return records;
}

Records import(const std::string& bytes, const std::vector<std::size_t>& widths) {
  std::istringstream in(bytes);
  return read_all(in, widths);
}

Records padded(Records records, const std::vector<std::size_t>& widths) {
  for (auto& record : records) {
    record.resize(widths.size());
    for (std::size_t i = 0; i < widths.size(); ++i) record[i].resize(widths[i], ' ');
  }
  return records;
}

std::string printable(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c >= ' ' && c < 127) {
      out += static_cast<char>(c);
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      out += buf;
    }
  }
  return out;
}

struct ImportCase {
  const char* rule;
  std::string input;
  Records expected;  // before blank-padding to the widths 5, 3, 4
};

TEST(DelimitedReader, FollowsTheImportRules) {
  const std::vector<std::size_t> widths = {5, 3, 4};
  const ImportCase cases[] = {
      {"plain values", "AB,CDE,FGHI\r\n", {{"AB", "CDE", "FGHI"}}},
      {"quotes hold commas and blanks", "\"A,B\",\"C D\",X\r\n", {{"A,B", "C D", "X"}}},
      {"unquoted loses leading blanks", "  AB,  C\r\n", {{"AB", "C"}}},
      {"quoted keeps leading and trailing blanks", "\"  AB \",\" C\"\r\n", {{"  AB ", " C"}}},
      {"unquoted keeps trailing blanks", "A  B  ,C\r\n", {{"A  B ", "C"}}},
      {"cut to the field width", "ABCDEFGH,XYZW\r\n", {{"ABCDE", "XYZ"}}},
      {"quoted cut to the field width", "\"ABCDEF,GH\",X\r\n", {{"ABCDE", "X"}}},
      {"text after the closing quote ignored", "\"AB\" junk,XY\r\n", {{"AB", "XY"}}},
      {"blanks before an opening quote", "A,  \"B\"\r\n", {{"A", "B"}}},
      {"a quote inside an unquoted value is text", "A\"B,C\r\n", {{"A\"B", "C"}}},
      {"empty quotes", "\"\",B\r\n", {{"", "B"}}},
      {"empty value between commas", "A,,C\r\n", {{"A", "", "C"}}},
      {"comma at the line end", "A,B,\r\n", {{"A", "B", ""}}},
      {"missing values blank", "AB\r\n", {{"AB"}}},
      {"values beyond the last field ignored",
       "A,B,C,D,\"E,F\",G\r\nH\r\n",
       {{"A", "B", "C"}, {"H"}}},
      {"empty line is a blank record", "A\r\n\r\nB\r\n", {{"A"}, {}, {"B"}}},
      {"line of blanks is a blank record", "   \r\n", {{}}},
      {"CR alone ends a line", "A\rB\r", {{"A"}, {"B"}}},
      {"LF alone ends a line", "A,B\nC\n", {{"A", "B"}, {"C"}}},
      {"CR LF is one line end", "A\r\nB\r\n", {{"A"}, {"B"}}},
      {"CR, LF and CR LF in one file", "A\rB\nC\r\nD", {{"A"}, {"B"}, {"C"}, {"D"}}},
      {"two line feeds hold an empty line", "A\n\nB\n", {{"A"}, {}, {"B"}}},
      {"LF CR is two line ends", "A\n\rB\n", {{"A"}, {}, {"B"}}},
      {"blanks and NULs before values skipped", "\0 A,\0 B\r\n"s, {{"A", "B"}}},
      {"line feed inside an unquoted value ends the line", "A\nB,C\r\n", {{"A"}, {"B", "C"}}},
      {"line feed inside a quoted value is a blank", "\"A\nB\",C\n", {{"A B", "C"}}},
      {"quoted value over two lines", "\"AB\nCD\",E\nF\n", {{"AB CD", "E"}, {"F"}}},
      {"NUL inside a value is a blank", "A\0B,\"C\0D\"\r\n"s, {{"A B", "C D"}}},
      {"doubled quotes stand for one", "\"A\"\"B\",C\r\n", {{"A\"B", "C"}}},
      {"a value of one doubled quote", "\"\"\"\",B\r\n", {{"\"", "B"}}},
      {"doubled quote at the start", "\"\"\"AB\"\"\"\n", {{"\"AB\""}}},
      {"empty quotes then text skipped", "\"\"xy,B\n", {{"", "B"}}},
      {"byte 26 ends the data",
       "A,B\r\n\x1A"
       "C,D\r\n",
       {{"A", "B"}}},
      {"byte 26 inside a line ends it and the data",
       "A,B\x1A"
       "C\r\n",
       {{"A", "B"}}},
      {"byte 26 inside quotes ends the data",
       "\"AB\x1A"
       "CD\",E\r\n",
       {{"AB"}}},
      {"last line without CR", "A\r\nB,C", {{"A"}, {"B", "C"}}},
      {"empty file", "", {}},
      {"only the end byte", "\x1A", {}},
      {"trailing blanks and NULs make no record", "A\r\n  \0"s, {{"A"}}},
      {"a line of blanks and NULs is a blank record", "A\n \0\nB"s, {{"A"}, {}, {"B"}}},
      {"unclosed quote ends at the line end", "\"AB,CD\r\nX\r\n", {{"AB,CD"}, {"X"}}},
      {"unclosed quote ends at its first line feed",
       "\"AB,CD\nX,Y\nZ\n",
       {{"AB,CD"}, {"X", "Y"}, {"Z"}}},
      {"unclosed quote before the end byte", "\"AB\nC\x1A", {{"AB"}, {"C"}}},
      {"bytes above 127 kept", "\x81\xE9,\xCD\r\n", {{"\x81\xE9", "\xCD"}}},
  };
  for (const ImportCase& c : cases) {
    EXPECT_EQ(import(c.input, widths), padded(c.expected, widths))
        << c.rule << ": " << printable(c.input);
  }
}

Records import_as(const std::string& bytes, const std::vector<std::size_t>& widths,
                  DelimitedOptions options) {
  std::istringstream in(bytes);
  DelimitedReader reader(in, widths, std::move(options));
  Records records;
  std::vector<std::string> record;
  while (reader.next(record)) records.push_back(record);
  EXPECT_EQ(reader.error(), "");
  return records;
}

TEST(DelimitedReader, UnicodeValuesAreToldApartFirstThenConvertedAndCutByCharacters) {
  const std::vector<std::size_t> widths = {6, 8, 6};
  const Records expected = padded({{"M\x81ller", "\x8Fngstr\x94m",
                                    "Stra\xE1"
                                    "e"},
                                   {",x\"y\"", "1-2 EUR"}},
                                  widths);
  // A low quotation mark converts to a comma and typographic quotes to '"': they stay text.
  const std::string utf8 =
      "M\xC3\xBCllerstra\xC3\x9F"
      "e,\xC3\x85ngstr\xC3\xB6m,Stra\xC3\x9F"
      "e\n"
      "\xE2\x80\x9Ax\xE2\x80\x9Cy\xE2\x80\x9D,\"1\xE2\x80\x93"
      "2 \xE2\x82\xAC\"\n";
  const std::u16string text =
      u"M\u00fcllerstra\u00dfe,\u00c5ngstr\u00f6m,Stra\u00dfe\r\n"
      u"\u201ax\u201cy\u201d,\"1\u20132 \u20ac\"\r\n";
  EXPECT_EQ(import_as(utf8, widths, {TextEncoding::kUtf8}), expected) << "UTF-8";
  EXPECT_EQ(import_as("\xEF\xBB\xBF" + utf8, widths, {TextEncoding::kUtf8}), expected)
      << "UTF-8 with its mark";
  EXPECT_EQ(
      import_as("\xFF\xFE" + testing::utf16_bytes(text, true), widths, {TextEncoding::kUtf16Le}),
      expected)
      << "UTF-16, low byte first";
  EXPECT_EQ(
      import_as("\xFE\xFF" + testing::utf16_bytes(text, false), widths, {TextEncoding::kUtf16Be}),
      expected)
      << "UTF-16, high byte first";
}

TEST(DelimitedReader, UnicodeLineEndsQuotesAndEndByteFollowTheRules) {
  const std::vector<std::size_t> widths = {5, 5};
  const std::u16string text = u"\"A\"\"\u00e9\nB\",C\nD\u0000E\r\nF\x1AG\n"s;
  EXPECT_EQ(
      import_as("\xFF\xFE" + testing::utf16_bytes(text, true), widths, {TextEncoding::kUtf16Le}),
      padded({{"A\"\x82 B", "C"}, {"D E"}, {"F"}}, widths));
  // An odd byte at the end of UTF-16 text is no character.
  EXPECT_EQ(import_as("\xFF\xFE" + testing::utf16_bytes(u"AB", true) + "C", widths,
                      {TextEncoding::kUtf16Le}),
            padded({{"AB"}}, widths));
}

struct SeparatorCase {
  const char* label;
  std::string input;
  char separator;
};

TEST(DelimitedReader, TellsSemicolonsAndTabsFromCommasByTheFirstLines) {
  const SeparatorCase cases[] = {
      {"commas", "Name,City\nSmith,Salem\n", ','},
      {"semicolons (a German spreadsheet)", "Name;Stadt\r\nM\x81ller;K\x94ln\r\n", ';'},
      {"semicolons, a comma in a value of one line", "Name;Ort\nM\x81ller, Dr.;K\x94ln\nX;Y\n",
       ';'},
      {"tabs (Unicode text)", "Name\tCity\nSmith\tSalem\n", '\t'},
      {"semicolons inside quotes do not count", "\"A;B\",C\n\"D;E\",F\n", ','},
      {"one value a line", "Smith\nDoe\n", ','},
      {"semicolons not on every line", "A;B\nC,D\n", ','},
      {"as many commas as semicolons: commas", "A,B;C\nD,E;F\n", ','},
      {"more semicolons than commas", "A,B;C;D\nE,F;G;H\n", ';'},
      {"a single line", "Smith;John", ';'},
      {"control codes: binary data, commas", "A;\x01;B\nC;\x02;D\n", ','},
      {"a line of blanks is no line", "A;B\n   \nC;D\n  \n", ';'},
      {"blanks and NULs before a quote", "A; \0\"x;y\"\nB;C\n"s, ';'},
      {"nothing", "", ','},
  };
  for (const SeparatorCase& c : cases) {
    std::istringstream in(c.input);
    DelimitedReader reader(in, {5, 5}, {TextEncoding::kCp437, kTellSeparator});
    EXPECT_EQ(reader.separator(), c.separator) << c.label;
  }
  // The values follow the separator; a comma is then text.
  std::istringstream in("\"A;B\";C,D;E\r\n");
  DelimitedReader reader(in, {5, 5, 5}, {TextEncoding::kCp437, ';'});
  std::vector<std::string> record;
  ASSERT_TRUE(reader.next(record));
  EXPECT_EQ(record, (std::vector<std::string>{"A;B  ", "C,D  ", "E    "}));
  // Tabs in UTF-16, as a spreadsheet saves Unicode text.
  std::istringstream utf16("\xFF\xFE" +
                           testing::utf16_bytes(u"Name\tCity\r\nS\u00fc\tX\r\n", true));
  DelimitedReader tabbed(utf16, {5, 5}, {TextEncoding::kUtf16Le, kTellSeparator});
  EXPECT_EQ(tabbed.separator(), '\t');
  ASSERT_TRUE(tabbed.next(record));
  ASSERT_TRUE(tabbed.next(record));
  EXPECT_EQ(record, (std::vector<std::string>{"S\x81   ", "X    "}));
}

// Serves its bytes a few at a time and seeks as a file does; a read from `readable` on fails, as
// a bad sector does.
class ReadsFailPast : public std::streambuf {
 public:
  ReadsFailPast(std::string bytes, std::size_t readable)
      : bytes_(std::move(bytes)), readable_(readable) {}

 protected:
  int_type underflow() override {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    if (next_ >= readable_) throw std::ios_base::failure("device gone");
    char* at = bytes_.data() + next_;
    const std::size_t n = std::min<std::size_t>(4096, std::min(readable_, bytes_.size()) - next_);
    if (n == 0) return traits_type::eof();
    next_ += n;
    setg(at, at, at + n);
    return traits_type::to_int_type(*at);
  }
  pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode) override {
    const off_type here = static_cast<off_type>(next_) - (egptr() - gptr());
    const off_type base = dir == std::ios_base::beg   ? 0
                          : dir == std::ios_base::cur ? here
                                                      : static_cast<off_type>(bytes_.size());
    return seekpos(pos_type(base + off), std::ios_base::in);
  }
  pos_type seekpos(pos_type pos, std::ios_base::openmode) override {
    if (off_type(pos) < 0 || off_type(pos) > static_cast<off_type>(bytes_.size())) {
      return pos_type(off_type(-1));
    }
    next_ = static_cast<std::size_t>(off_type(pos));
    setg(nullptr, nullptr, nullptr);
    return pos;
  }

 private:
  std::string bytes_;
  std::size_t readable_;
  std::size_t next_ = 0;
};

Records read_to_end(DelimitedReader& reader) {
  Records records;
  std::vector<std::string> record;
  while (reader.next(record)) records.push_back(record);
  return records;
}

// The first lines tell the separator however far they reach past the reader's 64 KiB buffer. A
// read that fails on the way is met again where it stands, after the records before it (the
// record it cuts short comes with the error, as any read error leaves it).
TEST(DelimitedReader, TellsTheSeparatorFromFirstLinesLongerThanItsBuffer) {
  std::istringstream long_first("A;" + std::string(70000, 'x') + "\nB;C\n");
  DelimitedReader reader(long_first, {5, 5}, {TextEncoding::kCp437, kTellSeparator});
  EXPECT_EQ(reader.separator(), ';');
  EXPECT_EQ(read_to_end(reader), (Records{{"A    ", "xxxxx"}, {"B    ", "C    "}}));
  EXPECT_EQ(reader.error(), "");

  ReadsFailPast failing(
      "A;" + std::string(60000, 'x') + "\nB;C\nD;E\nF;G\n" + std::string(10000, 'H') + ";I\n",
      66000);
  std::istream in(&failing);
  DelimitedReader cut_short(in, {5, 5}, {TextEncoding::kCp437, kTellSeparator});
  EXPECT_EQ(cut_short.separator(), ';');
  EXPECT_EQ(read_to_end(cut_short), (Records{{"A    ", "xxxxx"},
                                             {"B    ", "C    "},
                                             {"D    ", "E    "},
                                             {"F    ", "G    "},
                                             {"HHHHH", "     "}}));
  EXPECT_NE(cut_short.error(), "");
}

TEST(DelimitedReader, RowsKeepWhatIsAskedAndTellTheirLines) {
  std::istringstream in(
      "a,\"b\nc\",d\r\n"
      "\"x\r\ny\",\"two \"\"quoted\"\" words\",z\n"
      "\n"
      "last, value  \n");
  DelimitedReader reader(in, {});
  std::vector<DelimitedValue> row;
  ASSERT_TRUE(reader.next_row(row, {5, 5, 5}, 0));
  EXPECT_EQ(reader.line(), 1u);
  ASSERT_EQ(row.size(), 3u);
  EXPECT_EQ(row[1].text, "b c");  // a line feed inside quotes is a blank here
  EXPECT_TRUE(row[1].quoted);
  EXPECT_FALSE(row[0].quoted);
  reader.quotes_hold_line_ends();
  ASSERT_TRUE(reader.next_row(row, {5}, 8));
  EXPECT_EQ(reader.line(), 3u);
  ASSERT_EQ(row.size(), 3u);
  EXPECT_EQ(row[0].text, "x\ny");  // CR LF inside quotes is kept as one line feed
  EXPECT_EQ(row[1].text, "two \"quo");
  EXPECT_TRUE(row[1].cut);
  EXPECT_FALSE(row[0].cut);
  ASSERT_TRUE(reader.next_row(row, {5}, 0));
  EXPECT_EQ(reader.line(), 5u);
  EXPECT_TRUE(row.empty());
  ASSERT_TRUE(reader.next_row(row, {5}, 0));
  EXPECT_EQ(reader.line(), 6u);
  ASSERT_EQ(row.size(), 1u) << "no values kept beyond those asked for";
  EXPECT_EQ(row[0].text, "last");
  EXPECT_FALSE(reader.next_row(row, {5}, 0));
  EXPECT_EQ(reader.next_line(), 7u);
}

TEST(CsvLine, QuotesOnlyWhatNeedsQuotes) {
  std::string out;
  append_csv_line(out, {"plain", "a,b", "say \"hi\"", "two\nlines", " blank", ""});
  EXPECT_EQ(out, "plain,\"a,b\",\"say \"\"hi\"\"\",\"two\nlines\",\" blank\",\r\n");
}

TEST(DelimitedReader, NineQuotedValuesFillTheFirstNineFields) {
  Records records = import(
      "\"SMITH\",\"JOHN\",\"Q\",\"DR\",\"12 MAIN ST\",\"\",\"SPRINGFIELD\",\"IL\",\"62701\"\r\n",
      kAddressWidths);
  EXPECT_EQ(records,
            padded({{"SMITH", "JOHN", "Q", "DR", "12 MAIN ST", "", "SPRINGFIELD", "IL", "62701"}},
                   kAddressWidths));
}

TEST(DelimitedReader, ThirtyCharacterLastNameKeepsItsFirst22) {
  Records records = import("ABCDEFGHIJKLMNOPQRSTUVWXYZ1234,JOHN\r\n", kAddressWidths);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0][0], "ABCDEFGHIJKLMNOPQRSTUV");
  EXPECT_EQ(records[0][1], "JOHN          ");
  EXPECT_EQ(records[0][2], " ");
}

// Serves a long run of generated bytes without holding them, so the reader's memory is what
// the test exercises.
class GeneratedBuf : public std::streambuf {
 public:
  GeneratedBuf(std::size_t total, std::string tail) : remaining_(total), tail_(std::move(tail)) {}

 protected:
  int_type underflow() override {
    if (remaining_ == 0) {
      if (tail_done_) return traits_type::eof();
      tail_done_ = true;
      setg(tail_.data(), tail_.data(), tail_.data() + tail_.size());
      return tail_.empty() ? traits_type::eof() : traits_type::to_int_type(tail_[0]);
    }
    std::size_t n = std::min(remaining_, chunk_.size());
    remaining_ -= n;
    setg(chunk_.data(), chunk_.data(), chunk_.data() + n);
    return traits_type::to_int_type(chunk_[0]);
  }

 private:
  std::size_t remaining_;
  std::string tail_;
  bool tail_done_ = false;
  std::string chunk_ = std::string(8192, 'x');
};

TEST(DelimitedReader, VeryLongLineIsCutNotHeld) {
  GeneratedBuf buf(50u * 1024 * 1024, ",SECOND\r\nNEXT\r\n");
  std::istream in(&buf);
  Records records = read_all(in, {4, 6});
  EXPECT_EQ(records, (Records{{"xxxx", "SECOND"}, {"NEXT", "      "}}));
}

TEST(DelimitedReader, ValuesAcrossReadChunksStayWhole) {
  std::string input = std::string(65535, 'x') + "\r\n\"AB,CD\",EF\r\n" + std::string(70000, ' ') +
                      "\"  QUOTED\"\r\n";
  Records records = import(input, {10, 2});
  EXPECT_EQ(records, (Records{{"xxxxxxxxxx", "  "}, {"AB,CD     ", "EF"}, {"  QUOTED  ", "  "}}));
}

TEST(DelimitedReader, BinaryInputGivesWellFormedRecords) {
  std::mt19937 random(1234);
  std::string input(1 << 20, '\0');
  for (char& c : input) c = static_cast<char>(random() % 256);
  std::istringstream in(input);
  DelimitedReader reader(in, kAddressWidths);
  std::vector<std::string> record;
  std::size_t count = 0;
  while (reader.next(record)) {
    ++count;
    ASSERT_EQ(record.size(), kAddressWidths.size());
    for (std::size_t i = 0; i < record.size(); ++i) ASSERT_EQ(record[i].size(), kAddressWidths[i]);
  }
  // Random bytes hold a 26 within the first few hundred, which ends the data.
  EXPECT_GE(count, 1u);
}

TEST(DelimitedReader, ReportsAStreamThatCannotBeRead) {
  class BrokenBuf : public std::streambuf {
   protected:
    int_type underflow() override { throw std::ios_base::failure("device gone"); }
  } buf;
  std::istream in(&buf);
  DelimitedReader reader(in, {3});
  std::vector<std::string> record;
  EXPECT_FALSE(reader.next(record));
  EXPECT_NE(reader.error(), "");
}

// A line of the export file: every field blank-padded to its width, then CR LF.
std::string export_line(const std::vector<std::string>& fields,
                        const std::vector<std::size_t>& widths) {
  std::string line;
  for (std::size_t i = 0; i < widths.size(); ++i) {
    std::string field = i < fields.size() ? fields[i] : "";
    field.resize(widths[i], ' ');
    line += field;
  }
  return line + "\r\n";
}

// Read back by the import rules, an exported line fills only the last name and the next field:
// the comma in the note starts a second value, and the end byte ends the text.
TEST(DelimitedReader, AnExportLineReadBackFillsOnlyTheFieldsItsCommaSeparates) {
  const std::vector<std::string> record = {
      "SMITH", "JOHN",        "Q",   "DR",      "12 MAIN ST",
      "APT 3", "SPRINGFIELD", "IL",  "62701",   "1234",
      "217",   "5551234",     "217", "5554321", "CALL AFTER 6, NOT BEFORE",
      "H"};
  std::string bytes;
  for (int i = 0; i < 4; ++i) bytes += export_line(record, kAddressWidths);
  ASSERT_EQ(bytes.size(), 764u);
  Records again = import(bytes + '\x1A', kAddressWidths);
  ASSERT_EQ(again.size(), 4u);
  EXPECT_EQ(again[0][0], "SMITH                 ");
  EXPECT_EQ(again[0][1], "NOT BEFORE    ");
  EXPECT_EQ(again[0][2], " ");
}

}  // namespace
}  // namespace plova::rt
