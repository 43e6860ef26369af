// The terminal key decoder. Whatever bytes a terminal sends, the keys decoded do not depend on
// how the bytes were split into reads; once the escape delay has passed nothing stays held back,
// and text typed after that comes through whole; each key takes at least one byte, and bytes
// that hold no Esc and no multi-byte character are each one key (only NUL has none).
#include "screen/key_decoder.h"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "screen/keys.h"

namespace {

using plova::fuzz::check;
using plova::rt::KeyDecoder;
namespace key = plova::rt::key;

struct Learned {
  std::string bytes;
  int key;
};

// What a terminfo entry commonly teaches (xterm in keypad-transmit mode, the Linux console).
const std::vector<Learned>& terminfo_sequences() {
  static const std::vector<Learned> sequences = {
      {"\x1bOA", key::kUp},           {"\x1bOB", key::kDown},        {"\x1bOC", key::kRight},
      {"\x1bOD", key::kLeft},         {"\x1bOH", key::kHome},        {"\x1bOF", key::kEnd},
      {"\x1b[2~", key::kIns},         {"\x1b[3~", key::kDel},        {"\x1b[5~", key::kPgUp},
      {"\x1b[6~", key::kPgDn},        {"\x1b[1~", key::kHome},       {"\x1b[4~", key::kEnd},
      {"\x1b[1;5C", key::kCtrlRight}, {"\x1b[1;5D", key::kCtrlLeft}, {"\x1b[Z", key::kTab},
  };
  return sequences;
}

// The keys a terminfo entry can teach.
constexpr int kKeysTaught[] = {key::kHome,      key::kEnd,      key::kUp,       key::kDown,
                               key::kLeft,      key::kRight,    key::kPgUp,     key::kPgDn,
                               key::kIns,       key::kDel,      key::kTab,      key::kEnter,
                               key::kBackspace, key::kCtrlLeft, key::kCtrlRight};

KeyDecoder make_decoder(bool utf8, bool terminfo, const std::vector<Learned>& extra) {
  KeyDecoder decoder(utf8);
  if (terminfo) {
    for (const Learned& l : terminfo_sequences()) decoder.add_sequence(l.bytes, l.key);
  }
  for (const Learned& l : extra) decoder.add_sequence(l.bytes, l.key);
  return decoder;
}

void drain(KeyDecoder& decoder, std::vector<int>& keys) {
  while (auto k = decoder.take()) keys.push_back(*k);
}

std::vector<int> decode_whole(KeyDecoder decoder, std::string_view bytes) {
  std::vector<int> keys;
  decoder.feed(bytes);
  drain(decoder, keys);
  decoder.expire();
  drain(decoder, keys);
  check(!decoder.pending(), "bytes still held back after the escape delay");
  return keys;
}

std::vector<int> decode_bytewise(KeyDecoder& decoder, std::string_view bytes) {
  std::vector<int> keys;
  for (char c : bytes) {
    decoder.feed(std::string_view(&c, 1));
    drain(decoder, keys);
  }
  decoder.expire();
  drain(decoder, keys);
  check(!decoder.pending(), "bytes still held back after the escape delay");
  return keys;
}

// Without an Esc, every ASCII byte but NUL is one key, and each byte above 127 at most one.
void check_plain_bytes(std::string_view bytes, const std::vector<int>& keys) {
  std::size_t ascii = 0;
  std::size_t high = 0;
  for (char c : bytes) {
    auto b = static_cast<std::uint8_t>(c);
    if (b == 0x1B) return;
    if (b >= 0x80) {
      ++high;
    } else if (b != 0) {
      ++ascii;
    }
  }
  check(keys.size() >= ascii && keys.size() <= ascii + high, "plain bytes lost or added keys");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  plova::fuzz::ByteReader input(data, size);
  const std::uint8_t flags = input.byte();
  const bool utf8 = (flags & 1) == 0;
  const bool terminfo = (flags & 2) != 0;
  std::vector<Learned> extra;
  // A learned sequence of the input's own, as a terminal with odd terminfo strings would teach.
  if ((flags & 4) != 0) {
    const std::size_t length = 1 + input.byte() % 8;
    const std::string bytes = "\x1b" + std::string(input.take(length));
    extra.push_back({bytes, kKeysTaught[input.byte() % std::size(kKeysTaught)]});
  }
  const std::string_view bytes = input.rest();

  const std::vector<int> whole = decode_whole(make_decoder(utf8, terminfo, extra), bytes);
  KeyDecoder bytewise_decoder = make_decoder(utf8, terminfo, extra);
  const std::vector<int> bytewise = decode_bytewise(bytewise_decoder, bytes);
  check(whole == bytewise, "keys differ when the bytes arrive one at a time");

  check(whole.size() <= bytes.size(), "more keys than bytes");
  for (int k : whole) check(k > 0 && (k <= 0xFF || key::is_extended(k)), "a key code of no key");
  check_plain_bytes(bytes, whole);

  // After the delay the decoder starts afresh: typed text comes through as it is.
  bytewise_decoder.feed("q7 ");
  bytewise_decoder.expire();
  std::vector<int> after;
  drain(bytewise_decoder, after);
  check(after == std::vector<int>{'q', '7', ' '}, "text after the escape delay lost or changed");
  return 0;
}
