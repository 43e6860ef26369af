// The vCard reader. Whatever a file holds, reading it ends in cards or an error; property names
// are in capitals and lie at or after their card's line; and every text value read, written out
// again escaped and folded in a card of version 3.0, reads back as the same text. Folding never
// makes a line longer than 75 octets and unfolds to the line folded.
#include "exchange/vcard.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"

namespace {

using plova::fuzz::check;
namespace rt = plova::rt;

bool in_capitals(std::string_view name) {
  for (char c : name) {
    if (c >= 'a' && c <= 'z') return false;
  }
  return !name.empty();
}

std::string unfolded(std::string_view folded) {
  std::string out;
  for (std::size_t i = 0; i < folded.size(); ++i) {
    if (folded.compare(i, 3, "\r\n ") == 0) {
      i += 2;
    } else if (folded.compare(i, 2, "\r\n") == 0) {
      ++i;
    } else {
      out += folded[i];
    }
  }
  return out;
}

void check_folding(std::string_view line) {
  const std::string folded = rt::vcard_folded_line(line);
  std::size_t start = 0;
  for (std::size_t end = folded.find("\r\n"); end != std::string::npos;
       end = folded.find("\r\n", start)) {
    check(end - start <= rt::kVcardFoldAt, "a folded line longer than 75 octets");
    start = end + 2;
  }
  check(start == folded.size(), "a folded line not ending with CR LF");
  check(unfolded(folded) == line, "folding changed the line");
}

// A text a card of version 3.0 can hold as it stands: UTF-8 without control characters but the
// line feed (which is escaped).
bool writable_text(std::string_view text) {
  for (char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if ((b < 0x20 && c != '\n') || b == 0x7F) return false;
  }
  return plova::fuzz::valid_utf8(text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto cards = rt::parse_vcards(bytes);
  if (!cards) return 0;
  std::vector<std::string> texts;
  std::string written;
  for (const rt::Vcard& card : *cards) {
    written += "BEGIN:VCARD\r\nVERSION:3.0\r\n";
    for (const rt::VcardProperty& p : card.properties) {
      check(in_capitals(p.name), "a property name not in capitals");
      check(p.line >= card.line, "a property before its card");
      if (p.inline_binary) continue;
      const std::string text = rt::vcard_text(p.value, card.version);
      if (!writable_text(text)) continue;
      const std::string line = "NOTE:" + rt::vcard_escape(text);
      check_folding(line);
      written += rt::vcard_folded_line(line);
      texts.push_back(text);
    }
    written += "END:VCARD\r\n";
  }
  auto again = rt::parse_vcards(written);
  check(again.is_ok(), "cards written out again do not read");
  std::vector<std::string> read_back;
  for (const rt::Vcard& card : *again) {
    for (const rt::VcardProperty& p : card.properties) {
      read_back.push_back(rt::vcard_text(p.value, card.version));
    }
  }
  check(read_back == texts, "a text changed when written out and read again");
  return 0;
}
