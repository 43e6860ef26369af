#include "base/cp437.h"

#include <gtest/gtest.h>

#include <set>

namespace plova::rt {
namespace {

TEST(Cp437, EveryByteHasItsOwnCharacterAndMapsBack) {
  std::set<char32_t> seen;
  for (int b = 1; b < 256; ++b) {
    const auto byte = static_cast<std::uint8_t>(b);
    const char32_t ch = cp437_to_unicode(byte);
    EXPECT_TRUE(seen.insert(ch).second) << "byte " << b << " shares its character";
    EXPECT_EQ(unicode_to_cp437(ch), byte) << "byte " << b;
  }
}

TEST(Cp437, KnownCharacters) {
  struct Case {
    std::uint8_t byte;
    char32_t ch;
  };
  for (const Case& c :
       {Case{0x00, U' '}, Case{0x01, U'\u263A'}, Case{0x1A, U'\u2192'}, Case{'A', U'A'},
        Case{0x7F, U'\u2302'}, Case{0x81, U'\u00FC'}, Case{0xB3, U'\u2502'}, Case{0xBA, U'\u2551'},
        Case{0xC9, U'\u2554'}, Case{0xCD, U'\u2550'}, Case{0xCC, U'\u2560'}, Case{0xB9, U'\u2563'},
        Case{0xDB, U'\u2588'}, Case{0xE1, U'\u00DF'}, Case{0xFF, U'\u00A0'}}) {
    EXPECT_EQ(cp437_to_unicode(c.byte), c.ch) << "byte " << int(c.byte);
  }
}

TEST(Cp437, CharactersOutsideTheSetHaveNoByte) {
  for (char32_t ch : {U'\u20AC', U'\u00C0', U'\U0001F600', U'\u0000', U'\u00AD'}) {
    EXPECT_EQ(unicode_to_cp437(ch), std::nullopt) << "U+" << std::hex << unsigned(ch);
  }
}

TEST(Cp437, AsciiStandInsArePrintableAscii) {
  for (int b = 0; b < 256; ++b) {
    const char c = cp437_to_ascii(static_cast<std::uint8_t>(b));
    EXPECT_TRUE(c >= 0x20 && c < 0x7F) << "byte " << b;
  }
  struct Case {
    std::uint8_t byte;
    char ascii;
  };
  for (const Case& c : {Case{0xC9, '+'}, Case{0xCD, '='}, Case{0xC4, '-'}, Case{0xBA, '|'},
                        Case{0xB3, '|'}, Case{0xDB, '#'}, Case{0xB1, '#'}, Case{0x81, 'u'},
                        Case{0x9A, 'U'}, Case{'x', 'x'}, Case{0xFF, ' '}}) {
    EXPECT_EQ(cp437_to_ascii(c.byte), c.ascii) << "byte " << int(c.byte);
  }
}

}  // namespace
}  // namespace plova::rt
