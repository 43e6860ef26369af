#include "runtime/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/keys.h"

namespace plova::rt {
namespace {

struct KeyCase {
  const char* name;
  std::string bytes;
  std::vector<int> keys;
};

// Feeds the bytes at once, as a terminal delivers one key press, then lets the escape delay
// pass, and returns every key that came out.
std::vector<int> decode_all(KeyDecoder& decoder, const std::string& bytes) {
  decoder.feed(bytes);
  decoder.expire();
  std::vector<int> keys;
  while (auto k = decoder.take()) keys.push_back(*k);
  return keys;
}

void expect_cases(const std::vector<KeyCase>& cases, bool utf8 = true) {
  for (const KeyCase& c : cases) {
    KeyDecoder decoder(utf8);
    EXPECT_EQ(decode_all(decoder, c.bytes), c.keys) << c.name;
  }
}

TEST(KeyDecoder, XtermSequences) {
  expect_cases({
      {"up", "\x1b[A", {key::kUp}},
      {"down", "\x1b[B", {key::kDown}},
      {"right", "\x1b[C", {key::kRight}},
      {"left", "\x1b[D", {key::kLeft}},
      {"application up", "\x1bOA", {key::kUp}},
      {"application left", "\x1bOD", {key::kLeft}},
      {"home", "\x1b[H", {key::kHome}},
      {"end", "\x1b[F", {key::kEnd}},
      {"application home", "\x1bOH", {key::kHome}},
      {"application end", "\x1bOF", {key::kEnd}},
      {"insert", "\x1b[2~", {key::kIns}},
      {"delete", "\x1b[3~", {key::kDel}},
      {"page up", "\x1b[5~", {key::kPgUp}},
      {"page down", "\x1b[6~", {key::kPgDn}},
      {"ctrl right", "\x1b[1;5C", {key::kCtrlRight}},
      {"ctrl left", "\x1b[1;5D", {key::kCtrlLeft}},
      {"ctrl shift right", "\x1b[1;6C", {key::kCtrlRight}},
      {"shift right is right", "\x1b[1;2C", {key::kRight}},
      {"ctrl up is up", "\x1b[1;5A", {key::kUp}},
      {"ctrl delete is delete", "\x1b[3;5~", {key::kDel}},
      {"old xterm ctrl right", "\x1bO5C", {key::kCtrlRight}},
      {"function key swallowed", "\x1b[15~", {}},
      {"F1 swallowed", "\x1bOP", {}},
      {"keypad enter", "\x1bOM", {key::kEnter}},
      {"keypad digit", "\x1bOr", {'2'}},
      {"keypad minus", "\x1bOm", {'-'}},
      {"focus event swallowed", "\x1b[I", {}},
      {"bracketed paste keeps the text", "\x1b[200~ab\x1b[201~", {'a', 'b'}},
  });
}

TEST(KeyDecoder, TmuxAndScreenSequences) {
  expect_cases({
      {"home", "\x1b[1~", {key::kHome}},
      {"end", "\x1b[4~", {key::kEnd}},
      {"up", "\x1bOA", {key::kUp}},
      {"right", "\x1bOC", {key::kRight}},
      {"insert", "\x1b[2~", {key::kIns}},
      {"delete", "\x1b[3~", {key::kDel}},
      {"page up", "\x1b[5~", {key::kPgUp}},
      {"page down", "\x1b[6~", {key::kPgDn}},
      {"ctrl right", "\x1b[1;5C", {key::kCtrlRight}},
      {"screen ctrl left", "\x1bO5D", {key::kCtrlLeft}},
  });
}

TEST(KeyDecoder, LinuxConsoleAndRxvtSequences) {
  expect_cases({
      {"console home", "\x1b[1~", {key::kHome}},
      {"console end", "\x1b[4~", {key::kEnd}},
      {"console F1 swallowed", "\x1b[[A", {}},
      {"console F5 swallowed", "\x1b[[E", {}},
      {"console up", "\x1b[A", {key::kUp}},
      {"rxvt home", "\x1b[7~", {key::kHome}},
      {"rxvt end", "\x1b[8~", {key::kEnd}},
      {"rxvt ctrl insert", "\x1b[2^", {key::kIns}},
      {"rxvt shift page up", "\x1b[5@", {key::kPgUp}},
      {"rxvt ctrl right", "\x1bOc", {key::kCtrlRight}},
      {"rxvt ctrl left", "\x1bOd", {key::kCtrlLeft}},
      {"rxvt shift up", "\x1b[a", {key::kUp}},
  });
}

TEST(KeyDecoder, ControlKeys) {
  expect_cases({
      {"backspace as DEL", "\x7f", {key::kBackspace}},
      {"backspace as BS", "\x08", {key::kBackspace}},
      {"enter as CR", "\r", {key::kEnter}},
      {"enter as LF", "\n", {key::kEnter}},
      {"tab", "\t", {key::kTab}},
      {"ctrl-y", "\x19", {key::kCtrlY}},
      {"ctrl-s is left", "\x13", {key::kLeft}},
      {"ctrl-c is page down", "\x03", {key::kPgDn}},
      {"ctrl-space has no key", std::string(1, '\0'), {}},
      {"lone escape", "\x1b", {key::kEsc}},
      {"two escapes", "\x1b\x1b", {key::kEsc, key::kEsc}},
      {"escape before a letter", "\x1bn", {key::kEsc, 'n'}},
      {"escape then a sequence", "\x1b\x1b[A", {key::kEsc, key::kUp}},
      {"escape and bracket cut off", "\x1b[", {key::kEsc, '['}},
      {"escape and O cut off", "\x1bO", {key::kEsc, 'O'}},
      {"sequence cut off is dropped", "\x1b[1;5", {}},
      {"plain text", "Ab 9", {'A', 'b', ' ', '9'}},
  });
}

TEST(KeyDecoder, MouseReportsAreSwallowed) {
  expect_cases({
      {"x10 report", "\x1b[M !!", {}},
      {"x10 report then key", "\x1b[M !!x", {'x'}},
      {"sgr press", "\x1b[<0;10;5M", {}},
      {"sgr release then key", "\x1b[<0;10;5mq", {'q'}},
      {"urxvt report", "\x1b[32;10;5M", {}},
  });
}

TEST(KeyDecoder, Utf8TextMapsToCodePage437) {
  expect_cases({
      {"u umlaut", "\xc3\xbc", {0x81}},
      {"e acute", "\xc3\xa9", {0x82}},
      {"capital N tilde", "\xc3\x91", {0xA5}},
      {"pound", "\xc2\xa3", {0x9C}},
      {"sharp s", "\xc3\x9f", {0xE1}},
      {"greek beta as sharp s", "\xce\xb2", {0xE1}},
      {"box character", "\xe2\x95\x90", {0xCD}},
      {"euro sign is not in the set", "\xe2\x82\xac", {}},
      {"emoji is not in the set", "\xf0\x9f\x98\x80", {}},
      {"smiley glyph is no control key", "\xe2\x98\xba", {}},
      {"text around an ignored character",
       "a\xe2\x82\xac"
       "b",
       {'a', 'b'}},
      {"stray continuation byte", "\x80x", {'x'}},
      {"cut-off character dropped", "\xc3", {}},
  });
}

TEST(KeyDecoder, Latin1TextOutsideUtf8Locales) {
  expect_cases({{"u umlaut", "\xfc", {0x81}}, {"soft hyphen is not in the set", "\xad", {}}},
               /*utf8=*/false);
}

TEST(KeyDecoder, LoneEscWaitsForTheDelay) {
  KeyDecoder decoder;
  decoder.feed("\x1b");
  EXPECT_TRUE(decoder.pending());
  EXPECT_EQ(decoder.take(), std::nullopt);
  decoder.expire();
  EXPECT_FALSE(decoder.pending());
  EXPECT_EQ(decoder.take(), key::kEsc);
}

TEST(KeyDecoder, SequenceSplitAcrossReadsIsOneKey) {
  KeyDecoder decoder;
  decoder.feed("\x1b");
  decoder.feed("[");
  decoder.feed("1;5");
  EXPECT_TRUE(decoder.pending());
  decoder.feed("C");
  EXPECT_FALSE(decoder.pending());
  EXPECT_EQ(decoder.take(), key::kCtrlRight);
  EXPECT_EQ(decoder.take(), std::nullopt);
}

TEST(KeyDecoder, Utf8SplitAcrossReadsWaits) {
  KeyDecoder decoder;
  decoder.feed("\xe2\x95");
  EXPECT_TRUE(decoder.pending());
  decoder.feed("\x97");
  EXPECT_EQ(decoder.take(), 0xBB);
}

TEST(KeyDecoder, LearnedSequencesWinAndWaitForTheirEnd) {
  KeyDecoder decoder;
  decoder.add_sequence("\x1b[1~", key::kEnd);  // a terminal that sends this for End
  decoder.add_sequence("\x1b[Z9", key::kIns);
  EXPECT_EQ(decode_all(decoder, "\x1b[1~"), std::vector<int>{key::kEnd});
  decoder.feed("\x1b[Z");
  EXPECT_TRUE(decoder.pending());
  decoder.feed("9");
  EXPECT_EQ(decoder.take(), key::kIns);
  // A prefix of a learned sequence that never completes falls back to the built-in table.
  EXPECT_EQ(decode_all(decoder, "\x1b[Z"), std::vector<int>{});
}

TEST(KeyDecoder, ClearDropsHeldBytesAndKeys) {
  KeyDecoder decoder;
  decoder.feed("ab\x1b");
  decoder.clear();
  EXPECT_FALSE(decoder.pending());
  EXPECT_EQ(decoder.take(), std::nullopt);
}

TEST(KeyDecoder, GarbageRunWithoutEndIsDropped) {
  KeyDecoder decoder;
  decoder.feed("\x1b[" + std::string(40, '1'));
  EXPECT_FALSE(decoder.pending());
  EXPECT_EQ(decode_all(decoder, "x"), std::vector<int>{'x'});
}

TEST(KeyDecoder, OverlongSequenceDecodesTheSameHoweverItArrives) {
  const std::string bytes = "\x1b[" + std::string(40, '1') + "Ax";
  KeyDecoder whole;
  const std::vector<int> at_once = decode_all(whole, bytes);
  KeyDecoder trickled;
  std::vector<int> byte_by_byte;
  for (char c : bytes) {
    trickled.feed(std::string(1, c));
    while (auto k = trickled.take()) byte_by_byte.push_back(*k);
  }
  EXPECT_EQ(at_once, byte_by_byte);
  EXPECT_EQ(at_once, (std::vector<int>{'A', 'x'}));
}

}  // namespace
}  // namespace plova::rt
