#include "base/text_encoding.h"

#include <gtest/gtest.h>

#include <sstream>
#include <streambuf>

#include "support/files.h"

namespace plova::rt {
namespace {

using namespace std::string_literals;

struct DetectCase {
  const char* label;
  std::string bytes;
  TextEncoding expected;
};

TEST(DetectTextEncoding, TellsTheEncodingAndPutsTheStreamBack) {
  const std::string long_ascii(64 * 1024 - 1, 'a');
  const DetectCase cases[] = {
      {"empty file", "", TextEncoding::kCp437},
      {"ASCII alone", "Smith,John\r\n", TextEncoding::kCp437},
      {"UTF-8 letters",
       "M\xC3\xBCller,Pe\xC3\xB1"
       "a\n",
       TextEncoding::kUtf8},
      {"code page 437 letters",
       "M\x81ller,Pe\xA4"
       "a\r\n",
       TextEncoding::kCp437},
      {"UTF-8 then a byte that is not", "M\xC3\xBCller,M\x81ller\n", TextEncoding::kCp437},
      {"overlong form", "A\xC0\x80\n", TextEncoding::kCp437},
      {"UTF-8 cut off at the end", "M\xC3", TextEncoding::kCp437},
      {"UTF-8 mark", "\xEF\xBB\xBFSmith\n", TextEncoding::kUtf8},
      {"UTF-16 mark, low byte first", "\xFF\xFE" + testing::utf16_bytes(u"Smith", true),
       TextEncoding::kUtf16Le},
      {"UTF-16 mark, high byte first", "\xFE\xFF" + testing::utf16_bytes(u"Smith", false),
       TextEncoding::kUtf16Be},
      {"bytes after the end byte do not count", "M\xC3\xBCller\x1A\x81\xFF", TextEncoding::kUtf8},
      {"a character across the first read", long_ascii + "\xC3\xBC\n", TextEncoding::kUtf8},
      {"a bad byte far in", long_ascii + long_ascii + "\xC3\xBC\x81\n", TextEncoding::kCp437},
      // Windows-1252 against code page 437: which reading puts letters between letters.
      {"Windows-1252 M\u00fcller, Lef\u00e8vre, C\u00f4t\u00e9",
       "M\xFCller,Lef\xE8vre,C\xF4t\xE9\r\n", TextEncoding::kWindows1252},
      {"Windows-1252 Stra\u00dfe, Pe\u00f1a",
       "Stra\xDF"
       "e;Pe\xF1"
       "a\r\n",
       TextEncoding::kWindows1252},
      {"code page 437 Stra\u00dfe: both readings give letters",
       "Stra\xE1"
       "e\r\n",
       TextEncoding::kCp437},
      {"code page 437 M\u00fcller and Stra\u00dfe",
       "M\x81ller,Stra\xE1"
       "e\r\n",
       TextEncoding::kCp437},
      {"a lone accent at a word's end tells nothing", "Jos\xE9\r\n", TextEncoding::kCp437},
      {"box drawing between letters in the other reading",
       "Pe\xA4"
       "a,M\x94ller,Ni\xA4o\r\n",
       TextEncoding::kCp437},
      {"binary data",
       "A\x01\xFC"
       "B\x02\xE8"
       "C\xF4t\xE9\x00",
       TextEncoding::kCp437},
      {"Windows-1252 far in", long_ascii + long_ascii + " M\xFCller\n", TextEncoding::kWindows1252},
      // The bytes that end a character the first read cut off count as every other byte.
      {"a character cut off by the first read, then a control code",
       long_ascii + "\xC3\x01 Lef\xE8vre,C\xF4t\xE9,M\xFCller\n", TextEncoding::kCp437},
  };
  for (const DetectCase& c : cases) {
    std::istringstream in(c.bytes);
    const Result<TextEncoding> found = detect_text_encoding(in);
    ASSERT_TRUE(found) << c.label << ": " << found.message();
    EXPECT_STREQ(encoding_name(*found), encoding_name(c.expected)) << c.label;
    const std::string again{std::istreambuf_iterator<char>(in), {}};
    EXPECT_EQ(again, c.bytes) << c.label << ": the stream is back at its start";
  }
}

TEST(DetectTextEncoding, AStreamThatCannotGoBackIsAnError) {
  class OneWay : public std::streambuf {
   protected:
    int_type underflow() override { return traits_type::eof(); }
  } buf;
  std::istream in(&buf);
  EXPECT_FALSE(detect_text_encoding(in));
}

struct ConvertCase {
  const char* label;
  TextEncoding from;
  std::string text;
  std::string expected;  // code page 437 bytes
};

// What glibc's iconv gives: letters of the code page stay letters, others their nearest plain
// form, "?" where there is none.
TEST(Cp437Converter, ConvertsUnicodeToTheCodePage) {
  const ConvertCase cases[] = {
      {"letters of the code page", TextEncoding::kUtf8,
       "M\xC3\xBCller Pe\xC3\xB1"
       "a \xC3\x85ngstr\xC3\xB6m Stra\xC3\x9F"
       "e",
       "M\x81ller Pe\xA4"
       "a \x8Fngstr\x94m Stra\xE1"
       "e"},
      {"en dash", TextEncoding::kUtf8,
       "1\xE2\x80\x93"
       "2",
       "1-2"},
      {"euro sign", TextEncoding::kUtf8, "5 \xE2\x82\xAC", "5 EUR"},
      {"typographic quotes", TextEncoding::kUtf8, "\xE2\x80\x9Chi\xE2\x80\x9D", "\"hi\""},
      {"a letter with its accent dropped", TextEncoding::kUtf8,
       "\xC5\x81\xC3\xB3"
       "d\xC5\xBA",
       "L\xA2"
       "dz"},
      {"no plain form", TextEncoding::kUtf8,
       "A\xE4\xB8\xAD"
       "B",
       "A?B"},
      {"a character cut off at the end", TextEncoding::kUtf8, "AB\xE2\x80", "AB"},
      {"bytes that are no UTF-8: one \"?\" a run", TextEncoding::kUtf8,
       "A\x81\x81"
       "B\xFF"
       "C",
       "A?B?C"},
      {"UTF-16, low byte first", TextEncoding::kUtf16Le,
       testing::utf16_bytes(u"M\u00fcller \u2013", true), "M\x81ller -"},
      {"UTF-16, high byte first", TextEncoding::kUtf16Be,
       testing::utf16_bytes(u"Pe\u00f1a \u20ac", false),
       "Pe\xA4"
       "a EUR"},
      {"a lone surrogate", TextEncoding::kUtf16Le,
       testing::utf16_bytes(u"A", true) + "\x00\xD8"s + testing::utf16_bytes(u"B", true), "A?B"},
      {"code page 437 passes unchanged", TextEncoding::kCp437, "\x81\xE1\x00\xFF"s,
       "\x81\xE1\x00\xFF"s},
      {"Windows-1252 letters", TextEncoding::kWindows1252,
       "M\xFCller Lef\xE8vre Stra\xDF"
       "e",
       "M\x81ller Lef\x8Avre Stra\xE1"
       "e"},
      {"Windows-1252 signs", TextEncoding::kWindows1252,
       "5 \x80 \x93hi\x94 1\x96"
       "2 \x81",
       "5 EUR \"hi\" 1-2 ?"},
      {"an accent as a character of its own is dropped", TextEncoding::kUtf8, "e\xCC\x81!", "e!"},
  };
  for (const ConvertCase& c : cases) {
    auto converter = Cp437Converter::open(c.from);
    ASSERT_TRUE(converter) << c.label << ": " << converter.message();
    EXPECT_EQ(converter->convert(c.text), c.expected) << c.label;
  }
}

TEST(Cp437Converter, CountsTheCharactersTheCodePageLacks) {
  auto converter = Cp437Converter::open(TextEncoding::kUtf8);
  ASSERT_TRUE(converter);
  std::size_t lost = 0;
  EXPECT_EQ(converter->convert("M\xC3\xBCller", &lost), "M\x81ller");
  EXPECT_EQ(lost, 0u);
  EXPECT_EQ(converter->convert("5 \xE2\x82\xAC, \xE4\xB8\xAD, \xFF", &lost), "5 EUR, ?, ?");
  EXPECT_EQ(lost, 3u);
}

struct CodePageCase {
  const char* code_page;
  std::string bytes;  // in the code page
  std::string cp437;  // as code page 437
  std::string back;   // the code page 437 text written back
};

TEST(CodePageMap, MapsLettersBothWaysAndReplacesWhatTheOtherLacks) {
  const CodePageCase cases[] = {
      {"WINDOWS-1252", "Lef\xE8vre M\xFCller \xC5", "Lef\x8Avre M\x81ller \x8F",
       "Lef\xE8vre M\xFCller \xC5"},
      // Letters code page 437 lacks come in as their plain form and go back so.
      {"WINDOWS-1252", "S\xE3o \x80", "Sao ?", "Sao ?"},
      {"IBM850", "\x82t\x82 \x9A \xC7", "\x82t\x82 \x9A A", "\x82t\x82 \x9A A"},
      {"IBM852", "\x82", "\x82", "\x82"},
  };
  for (const CodePageCase& c : cases) {
    auto map = CodePageMap::open(c.code_page);
    ASSERT_TRUE(map) << c.code_page << ": " << map.message();
    std::string text = c.bytes;
    map->to_cp437(text.data(), text.size());
    EXPECT_EQ(text, c.cp437) << c.code_page;
    map->from_cp437(text.data(), text.size());
    EXPECT_EQ(text, c.back) << c.code_page;
  }
  auto map = CodePageMap::open("WINDOWS-1252");
  ASSERT_TRUE(map);
  EXPECT_TRUE(map->holds('\x81'));   // \u00fc
  EXPECT_FALSE(map->holds('\xCD'));  // a double line
  EXPECT_FALSE(CodePageMap::open("NO-SUCH-PAGE"));
}

}  // namespace
}  // namespace plova::rt
