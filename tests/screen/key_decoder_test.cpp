#include "screen/key_decoder.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "screen/keys.h"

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
      {"up (and the Linux console)", "\x1b[A", {key::kUp}},
      {"down", "\x1b[B", {key::kDown}},
      {"right", "\x1b[C", {key::kRight}},
      {"left", "\x1b[D", {key::kLeft}},
      {"application up (and tmux, screen)", "\x1bOA", {key::kUp}},
      {"application left", "\x1bOD", {key::kLeft}},
      {"home", "\x1b[H", {key::kHome}},
      {"end", "\x1b[F", {key::kEnd}},
      {"application home", "\x1bOH", {key::kHome}},
      {"application end", "\x1bOF", {key::kEnd}},
      {"insert (and tmux, screen)", "\x1b[2~", {key::kIns}},
      {"delete (and tmux, screen)", "\x1b[3~", {key::kDel}},
      {"page up (and tmux, screen)", "\x1b[5~", {key::kPgUp}},
      {"page down (and tmux, screen)", "\x1b[6~", {key::kPgDn}},
      {"ctrl right (and tmux, screen)", "\x1b[1;5C", {key::kCtrlRight}},
      {"ctrl left", "\x1b[1;5D", {key::kCtrlLeft}},
      {"ctrl shift right", "\x1b[1;6C", {key::kCtrlRight}},
      {"shift right is right", "\x1b[1;2C", {key::kRight}},
      {"ctrl up is up", "\x1b[1;5A", {key::kUp}},
      {"ctrl delete is delete", "\x1b[3;5~", {key::kDel}},
      {"old xterm ctrl right", "\x1bO5C", {key::kCtrlRight}},
      {"keypad enter", "\x1bOM", {key::kEnter}},
      {"keypad digit", "\x1bOr", {'2'}},
      {"keypad 0 and 9, the ends of the digits", "\x1bOp\x1bOy", {'0', '9'}},
      {"keypad minus", "\x1bOm", {'-'}},
      {"focus event swallowed", "\x1b[I", {}},
      {"bracketed paste keeps the text", "\x1b[200~ab\x1b[201~", {'a', 'b'}},
  });
}

// What tmux and screen send as xterm does stands in the xterm table, named for them too.
TEST(KeyDecoder, TmuxAndScreenSequences) {
  expect_cases({
      {"home (and the Linux console)", "\x1b[1~", {key::kHome}},
      {"end (and the Linux console)", "\x1b[4~", {key::kEnd}},
      {"right", "\x1bOC", {key::kRight}},
      {"screen ctrl left", "\x1bO5D", {key::kCtrlLeft}},
  });
}

TEST(KeyDecoder, LinuxConsoleAndRxvtSequences) {
  expect_cases({
      {"rxvt home", "\x1b[7~", {key::kHome}},
      {"rxvt end", "\x1b[8~", {key::kEnd}},
      {"rxvt ctrl insert", "\x1b[2^", {key::kIns}},
      {"rxvt shift page up", "\x1b[5@", {key::kPgUp}},
      {"rxvt ctrl right", "\x1bOc", {key::kCtrlRight}},
      {"rxvt ctrl left", "\x1bOd", {key::kCtrlLeft}},
      {"rxvt shift up", "\x1b[a", {key::kUp}},
  });
}

using key::function_key;
using key::Modifier;

TEST(KeyDecoder, XtermFunctionKeys) {
  expect_cases({
      {"F1 (and tmux, screen)", "\x1bOP", {key::kF1}},
      {"F2", "\x1bOQ", {function_key(2)}},
      {"F3", "\x1bOR", {function_key(3)}},
      {"F4 (and tmux, screen)", "\x1bOS", {function_key(4)}},
      {"F5 (and tmux, screen)", "\x1b[15~", {function_key(5)}},
      {"F6 (and the Linux console)", "\x1b[17~", {function_key(6)}},
      {"F7", "\x1b[18~", {function_key(7)}},
      {"F8", "\x1b[19~", {function_key(8)}},
      {"F9", "\x1b[20~", {function_key(9)}},
      {"F10 (and tmux, screen)", "\x1b[21~", {key::kF10}},
      {"F11", "\x1b[23~", {function_key(11)}},
      {"F12 (and tmux, screen, the Linux console)", "\x1b[24~", {key::kF12}},
      {"shift F1 (and tmux, screen)", "\x1b[1;2P", {function_key(1, Modifier::kShift)}},
      {"shift F4", "\x1b[1;2S", {function_key(4, Modifier::kShift)}},
      {"shift F5", "\x1b[15;2~", {function_key(5, Modifier::kShift)}},
      {"shift F12", "\x1b[24;2~", {function_key(12, Modifier::kShift)}},
      {"old xterm shift F1", "\x1bO2P", {function_key(1, Modifier::kShift)}},
      {"ctrl F1", "\x1b[1;5P", {function_key(1, Modifier::kCtrl)}},
      {"ctrl F10", "\x1b[21;5~", {function_key(10, Modifier::kCtrl)}},
      {"alt F2", "\x1b[1;3Q", {function_key(2, Modifier::kAlt)}},
      {"alt shift F11", "\x1b[23;4~", {function_key(11, Modifier::kAlt)}},
      {"ctrl alt F5 is alt F5", "\x1b[15;7~", {function_key(5, Modifier::kAlt)}},
      {"VT220 mode F1 (and rxvt)", "\x1b[11~", {key::kF1}},
  });
}

TEST(KeyDecoder, TmuxAndScreenFunctionKeys) {
  expect_cases({
      {"shift F9", "\x1b[20;2~", {function_key(9, Modifier::kShift)}},
  });
}

TEST(KeyDecoder, LinuxConsoleAndRxvtFunctionKeys) {
  expect_cases({
      {"console F1", "\x1b[[A", {key::kF1}},
      {"console F5", "\x1b[[E", {function_key(5)}},
      {"console shift F3", "\x1b[25~", {function_key(3, Modifier::kShift)}},
      {"console shift F6", "\x1b[29~", {function_key(6, Modifier::kShift)}},
      {"console shift F7", "\x1b[31~", {function_key(7, Modifier::kShift)}},
      {"console shift F10", "\x1b[34~", {function_key(10, Modifier::kShift)}},
      {"console unknown key swallowed", "\x1b[[Z", {}},
      {"rxvt F4", "\x1b[14~", {function_key(4)}},
      {"rxvt ctrl F1", "\x1b[11^", {function_key(1, Modifier::kCtrl)}},
  });
}

// xterm, tmux, screen and the Linux console all send Alt with a key as Esc and the character.
TEST(KeyDecoder, AltWithAKey) {
  expect_cases({
      {"alt x", "\x1bx", {key::alt('x')}},
      {"alt shift x is alt x", "\x1bX", {key::alt('x')}},
      {"alt a", "\033a", {key::alt('a')}},
      {"alt z", "\x1bz", {key::alt('z')}},
      {"alt 1", "\0331", {key::alt('1')}},
      {"alt minus", "\x1b-", {key::alt('-')}},
      {"alt o", "\x1bo", {key::alt('o')}},
      {"alt shift o, alone", "\x1bO", {key::alt('O')}},
      {"alt bracket, alone", "\x1b[", {key::alt('[')}},
      {"alt space is a blank", "\x1b ", {key::kSpace}},
      {"alt letter then text", "\x1bqab", {key::alt('q'), 'a', 'b'}},
      {"escape then alt letter", "\x1b\x1bx", {key::kEsc, key::alt('x')}},
      {"escape before enter stays escape", "\x1b\r", {key::kEsc, key::kEnter}},
      {"escape before a character outside ASCII", "\x1b\xc3\xbc", {key::kEsc, 0x81}},
  });
}

TEST(KeyDecoder, ExtendedCodesAreThePcScanCodesAboveTheBytes) {
  EXPECT_EQ(key::alt('x'), 256 + 0x2D);
  EXPECT_EQ(key::alt('A'), 256 + 0x1E);
  EXPECT_EQ(key::alt('z'), 256 + 0x2C);
  EXPECT_EQ(key::alt('q'), 256 + 0x10);
  EXPECT_EQ(key::alt('m'), 256 + 0x32);
  EXPECT_EQ(key::alt('1'), 256 + 0x78);
  EXPECT_EQ(key::alt(')'), 256 + 0x81);
  EXPECT_EQ(key::alt('='), 256 + 0x83);
  EXPECT_EQ(key::alt('/'), 256 + 0x35);
  EXPECT_EQ(key::kF1, 256 + 0x3B);
  EXPECT_EQ(key::kF10, 256 + 0x44);
  EXPECT_EQ(function_key(1, Modifier::kShift), 256 + 0x54);
  EXPECT_EQ(function_key(1, Modifier::kCtrl), 256 + 0x5E);
  EXPECT_EQ(function_key(1, Modifier::kAlt), 256 + 0x68);
  EXPECT_EQ(function_key(11), 256 + 0x85);
  EXPECT_EQ(key::kF12, 256 + 0x86);
  EXPECT_EQ(function_key(12, Modifier::kAlt), 256 + 0x8C);
  EXPECT_EQ(function_key(13), key::kNone);
  // Every printable character has its Alt key, and no two keys share a code.
  std::set<int> codes;
  for (int c = 0x21; c <= 0x7E; ++c) {
    const int code = key::alt(static_cast<char>(c));
    EXPECT_TRUE(key::is_extended(code)) << static_cast<char>(c);
    codes.insert(code);
  }
  EXPECT_EQ(codes.size(), 47u);  // 47 keys, each typing two characters
  for (int n = 1; n <= 12; ++n) {
    for (Modifier m : {Modifier::kNone, Modifier::kShift, Modifier::kCtrl, Modifier::kAlt}) {
      EXPECT_TRUE(codes.insert(function_key(n, m)).second) << "F" << n;
    }
  }
}

TEST(KeyDecoder, AltKeyWhoseCharacterComesWithinTheDelay) {
  KeyDecoder decoder;
  decoder.feed("\x1b");
  EXPECT_TRUE(decoder.pending());
  decoder.feed("x");
  EXPECT_FALSE(decoder.pending());
  EXPECT_EQ(decoder.take(), key::alt('x'));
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
      {"escape then a sequence", "\x1b\x1b[A", {key::kEsc, key::kUp}},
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
