#include "screen/picture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

namespace plova::rt {
namespace {

TEST(Picture, SplitsFunctionsFromTemplate) {
  Picture counts = parse_picture("@Z 99,999");
  EXPECT_TRUE(counts.blank_zero);
  EXPECT_FALSE(counts.all_upper);
  EXPECT_EQ(counts.mask, "99,999");
  EXPECT_TRUE(counts.numeric());

  Picture path = parse_picture("@!");
  EXPECT_TRUE(path.all_upper);
  EXPECT_EQ(path.mask, "");
  EXPECT_FALSE(path.numeric());

  Picture size = parse_picture("@K 99.99");
  EXPECT_TRUE(size.clear_on_type);
  EXPECT_EQ(size.mask, "99.99");

  Picture name = parse_picture("!XXXXX");
  EXPECT_FALSE(name.all_upper || name.clear_on_type || name.blank_zero);
  EXPECT_EQ(name.mask, "!XXXXX");
  EXPECT_FALSE(name.numeric());
  EXPECT_FALSE(parse_picture(",.").numeric());
}

struct TypedCase {
  std::string picture;
  std::size_t pos;
  char typed;
  std::optional<char> expected;
};

TEST(Picture, AcceptsOrConvertsTypedCharacters) {
  const TypedCase cases[] = {
      {"!", 0, 'a', 'A'},
      {"!", 0, '\x82', '\x82'},  // e acute: only a-z are capitalised
      {"!", 0, '7', '7'},
      {"!X", 1, 'b', 'b'},
      {"!X", 4, 'b', 'b'},  // past the mask: any character, as typed
      {"@!", 5, 'q', 'Q'},
      {"@!", 0, '\x84', '\x84'},
      {"X", 0, '\x81', '\x81'},
      {"9", 0, '5', '5'},
      {"9", 0, 'a', std::nullopt},
      {"9", 0, '-', std::nullopt},
      {"9", 0, ' ', std::nullopt},
      {"N", 0, 'z', 'z'},
      {"N", 0, '4', '4'},
      {"N", 0, '-', std::nullopt},
      {"N", 0, '\x81', std::nullopt},
      {"@! NNN", 1, 'k', 'K'},
      {"A", 0, 'x', 'x'},
      {"A", 0, '1', std::nullopt},
      {"#", 0, '-', '-'},
      {"#", 0, ' ', ' '},
      {"#", 0, 'x', std::nullopt},
      {"99.99", 2, '5', std::nullopt},  // the point is a literal
      {"99.99", 3, '5', '5'},
      {"X", 0, '\x08', std::nullopt},  // control codes are keys, never text
      {"", 3, '\x1B', std::nullopt},
  };
  for (const TypedCase& c : cases) {
    EXPECT_EQ(accept_char(parse_picture(c.picture), c.pos, c.typed), c.expected)
        << "picture \"" << c.picture << "\" position " << c.pos << " typed code "
        << static_cast<int>(static_cast<unsigned char>(c.typed));
  }
  EXPECT_FALSE(is_edit_position(parse_picture("99,999"), 2));
  EXPECT_TRUE(is_edit_position(parse_picture("99,999"), 3));
  EXPECT_TRUE(is_edit_position(parse_picture("99,999"), 6));
}

struct TextCase {
  std::string value;
  std::string picture;
  std::string expected;
};

TEST(Picture, FormatsTexts) {
  const TextCase cases[] = {
      {"c:\\data\\", "@!", "C:\\DATA\\"},
      {"smith   ", "!XXXXXXX", "Smith   "},
      {"smith", "!", "Smith"},        // the rest of the value goes through as "X"
      {"ab", "!!!!", "AB"},           // a text keeps its own width
      {"12345", "99,999", "12,345"},  // literals are inserted
      {"\201ber", "@!", "\201BER"},   // u umlaut stays as it is
      {"", "!!", ""},
      {"anything", "", "anything"},
  };
  for (const TextCase& c : cases) {
    EXPECT_EQ(format_text(c.value, parse_picture(c.picture)), c.expected)
        << "value \"" << c.value << "\" picture \"" << c.picture << "\"";
  }
}

struct NumberCase {
  double value;
  std::string picture;
  std::string expected;
};

TEST(Picture, FormatsNumbers) {
  const NumberCase cases[] = {
      {0, "@Z 99,999", "      "},
      {7, "@Z 99,999", "     7"},
      {999, "@Z 99,999", "   999"},
      {1000, "@Z 99,999", " 1,000"},
      {12345, "@Z 99,999", "12,345"},
      {99999, "@Z 99,999", "99,999"},
      {100000, "@Z 99,999", "******"},
      {5, "@Z 99,999 Active Records", "     5 Active Records"},
      {0, "@Z 99,999 Active Records", std::string(21, ' ')},
      {0, "99,999", "     0"},
      {12, "99,999,999", "        12"},
      {1234567, "99,999,999", " 1,234,567"},
      {9.5, "99.99", " 9.50"},
      {4.1, "@K 99.99", " 4.10"},
      {2.675, "99.99", " 2.68"},  // rounds half up although 2.675 is stored a little below
      {99.994, "99.99", "99.99"},
      {99.995, "99.99", "**.**"},
      {0, "99.99", " 0.00"},
      {-1.5, "99.99", "-1.50"},
      {-0.001, "99.99", " 0.00"},
      {0.004, "@Z 99.99", "     "},
      {0, "9999", "   0"},
      {1234, "9999", "1234"},
      {1234.5, "9999", "1235"},
      {12345, "9999", "****"},
      {-123, "9999", "-123"},
      {-1234, "9999", "****"},
      {-12, "9,999", "  -12"},
      {std::nan(""), "9999", "****"},
      {1e300, "9999", "****"},
      {1.7e308, "99.99", "**.**"},            // scaling by the decimals overflows the double
      {-1e20, "", "-100000000000000000000"},  // wider than 10: shown whole
      {42, "", "        42"},
      {3.5, "", "       3.5"},
      {0, "@Z", "          "},
  };
  for (const NumberCase& c : cases) {
    EXPECT_EQ(format_number(c.value, parse_picture(c.picture)), c.expected)
        << "value " << c.value << " picture \"" << c.picture << "\"";
  }
}

}  // namespace
}  // namespace plova::rt
