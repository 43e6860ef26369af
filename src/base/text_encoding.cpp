#include "base/text_encoding.h"

#include <iconv.h>
#include <locale.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

namespace plova::rt {
namespace {

constexpr std::size_t kScanChunk = 64 * 1024;
constexpr unsigned char kEndByte = 26;
const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);
constexpr std::size_t kIconvFailed = static_cast<std::size_t>(-1);
constexpr char32_t kNoCharacter = 0xFFFFFFFF;

// The Windows-1252 characters of the bytes 0x80 to 0x9F (the rest beyond ASCII are Latin-1);
// the five bytes the code page leaves empty are no character.
constexpr std::array<char32_t, 32> kWindows1252Block = {
    0x20AC,       kNoCharacter, 0x201A, 0x0192, 0x201E, 0x2026,       0x2020, 0x2021,
    0x02C6,       0x2030,       0x0160, 0x2039, 0x0152, kNoCharacter, 0x017D, kNoCharacter,
    kNoCharacter, 0x2018,       0x2019, 0x201C, 0x201D, 0x2022,       0x2013, 0x2014,
    0x02DC,       0x2122,       0x0161, 0x203A, 0x0153, kNoCharacter, 0x017E, 0x0178};

char32_t windows1252_character(unsigned char byte) {
  if (byte < 0x80 || byte >= 0xA0) return byte;
  return kWindows1252Block[byte - 0x80];
}

// The character iconv reads for one byte of a one-byte code page, or kNoCharacter.
char32_t decode_byte(iconv_t cd, unsigned char byte) {
  char in = static_cast<char>(byte);
  char* from = &in;
  std::size_t left = 1;
  unsigned char out[8] = {};
  char* to = reinterpret_cast<char*>(out);
  std::size_t room = sizeof out;
  const std::size_t done = iconv(cd, &from, &left, &to, &room);
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  if (done == kIconvFailed || room != sizeof out - 4) return kNoCharacter;
  return out[0] | out[1] << 8 | out[2] << 16 | static_cast<char32_t>(out[3]) << 24;
}

// The bytes iconv writes for one character in its target (empty when it drops it), or nothing
// when it fails.
std::optional<std::string> encode_character(iconv_t cd, char32_t ch) {
  unsigned char in[4] = {static_cast<unsigned char>(ch), static_cast<unsigned char>(ch >> 8),
                         static_cast<unsigned char>(ch >> 16),
                         static_cast<unsigned char>(ch >> 24)};
  char* from = reinterpret_cast<char*>(in);
  std::size_t left = sizeof in;
  char out[32];
  char* to = out;
  std::size_t room = sizeof out;
  const std::size_t done = iconv(cd, &from, &left, &to, &room);
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  if (done == kIconvFailed && left == sizeof in) return std::nullopt;
  return std::string(out, sizeof out - room);
}

// The characters of code page 437's bytes beyond ASCII, as glibc's IBM437 reads them, and the
// way back from a character to its byte.
class Cp437Table {
 public:
  static const Cp437Table& get() {
    static const Cp437Table table;
    return table;
  }
  // The byte for ch, or -1 when code page 437 has no such character.
  int byte_of(char32_t ch) const {
    if (ch < 0x80) return static_cast<int>(ch);
    if (ch < 0x100) return latin_[ch - 0x80];
    const auto at = std::lower_bound(others_.begin(), others_.end(), std::make_pair(ch, 0));
    return at != others_.end() && at->first == ch ? at->second : -1;
  }
  char32_t character_of(unsigned char byte) const {
    return byte < 0x80 ? byte : characters_[byte - 0x80];
  }

 private:
  Cp437Table() {
    latin_.fill(-1);
    characters_.fill(kNoCharacter);
    const iconv_t cd = iconv_open("UTF-32LE", "IBM437");
    if (cd == kNoConverter) return;
    for (int b = 0x80; b < 0x100; ++b) {
      const char32_t ch = decode_byte(cd, static_cast<unsigned char>(b));
      characters_[b - 0x80] = ch;
      if (ch == kNoCharacter) continue;
      if (ch < 0x100) {
        latin_[ch - 0x80] = b;
      } else {
        others_.emplace_back(ch, b);
      }
    }
    iconv_close(cd);
    std::sort(others_.begin(), others_.end());
  }

  std::array<int, 128> latin_{};
  std::array<char32_t, 128> characters_{};
  std::vector<std::pair<char32_t, int>> others_;
};

// The C.UTF-8 locale for the nearest plain forms; the user's where the system lacks it.
class NeutralLocale {
 public:
  NeutralLocale() : locale_(newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr))) {}
  ~NeutralLocale() {
    if (locale_ != static_cast<locale_t>(nullptr)) freelocale(locale_);
  }
  NeutralLocale(const NeutralLocale&) = delete;
  NeutralLocale& operator=(const NeutralLocale&) = delete;
  // Runs `work` with the locale in force on this thread.
  template <typename Work>
  auto in_force(Work&& work) const {
    if (locale_ == static_cast<locale_t>(nullptr)) return work();
    const locale_t previous = uselocale(locale_);
    auto result = work();
    uselocale(previous);
    return result;
  }

 private:
  locale_t locale_;
};

bool is_ascii_letter(unsigned char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }

bool is_cp437_letter(unsigned char b) {
  return (b >= 0x80 && b <= 0x9A) || (b >= 0xA0 && b <= 0xA5) || b == 0xE1;
}

bool is_cp1252_letter(unsigned char b) {
  return b == 0x8A || b == 0x8C || b == 0x8E || b == 0x9A || b == 0x9C || b == 0x9E || b == 0x9F ||
         (b >= 0xC0 && b != 0xD7 && b != 0xF7);
}

// Whether an eight-byte word holds only bytes of printable ASCII (no high bit, nothing below a
// blank): text no encoding changes and no letter count looks at.
bool plain_ascii_word(const unsigned char* at) {
  std::uint64_t w;
  std::memcpy(&w, at, sizeof w);
  constexpr std::uint64_t kHigh = 0x8080808080808080ull;
  constexpr std::uint64_t kBlanks = 0x2020202020202020ull;
  return ((w | (w - kBlanks)) & kHigh) == 0;
}

bool is_control_code(unsigned char c) {
  return c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f';
}

// The length of a valid UTF-8 character starting at `at` (with `left` bytes there), 0 when the
// bytes are no UTF-8, or -1 when the character is cut off by the end. Overlong forms, surrogates
// and code points beyond U+10FFFF are no UTF-8, as glibc's decoder has it.
int utf8_length(const unsigned char* at, std::size_t left, char32_t* ch) {
  const unsigned char lead = at[0];
  int length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  char32_t value = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    value = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    value = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  for (int i = 1; i < length; ++i) {
    if (static_cast<std::size_t>(i) >= left) return -1;
    const unsigned char c = at[i];
    if (c < (i == 1 ? low : 0x80) || c > (i == 1 ? high : 0xBF)) return 0;
    value = value << 6 | (c & 0x3F);
  }
  *ch = value;
  return length;
}

bool is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

}  // namespace

const char* encoding_name(TextEncoding encoding) {
  switch (encoding) {
    case TextEncoding::kUtf8:
      return "UTF-8";
    case TextEncoding::kUtf16Le:
      return "UTF-16LE";
    case TextEncoding::kUtf16Be:
      return "UTF-16BE";
    case TextEncoding::kWindows1252:
      return "WINDOWS-1252";
    case TextEncoding::kCp437:
      break;
  }
  return "IBM437";
}

const char* encoding_title(TextEncoding encoding) {
  switch (encoding) {
    case TextEncoding::kUtf8:
      return "UTF-8";
    case TextEncoding::kUtf16Le:
    case TextEncoding::kUtf16Be:
      return "UTF-16";
    case TextEncoding::kWindows1252:
      return "Windows-1252";
    case TextEncoding::kCp437:
      break;
  }
  return "code page 437";
}

// --- Telling the encoding -------------------------------------------------------------------

bool EncodingSniffer::take(std::string_view bytes) {
  if (ended_ || bytes.empty()) return !ended_;
  const auto* at = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t length = bytes.size();
  if (const void* end = std::memchr(at, kEndByte, length)) {
    length = static_cast<std::size_t>(static_cast<const unsigned char*>(end) - at);
    ended_ = true;
  }
  if (head_.size() < 3) {
    head_.append(bytes.data(), std::min<std::size_t>(3 - head_.size(), length));
    const auto* h = reinterpret_cast<const unsigned char*>(head_.data());
    if (head_.size() >= 2 && h[0] == 0xFF && h[1] == 0xFE) marked_ = TextEncoding::kUtf16Le;
    if (head_.size() >= 2 && h[0] == 0xFE && h[1] == 0xFF) marked_ = TextEncoding::kUtf16Be;
    if (head_.size() >= 3 && h[0] == 0xEF && h[1] == 0xBB && h[2] == 0xBF) {
      marked_ = TextEncoding::kUtf8;
    }
    if (marked_ != TextEncoding::kCp437) {
      has_mark_ = true;
      ended_ = true;
      return false;
    }
  }
  count_letters(at, length);
  return !ended_;
}

void EncodingSniffer::count_letters(const unsigned char* at, std::size_t length) {
  // A character cut off at the end of the last piece is completed first. Its bytes here are
  // then weighed and looked at as every other byte, only not taken for the start of another
  // character: the pieces the text comes in change nothing.
  std::size_t completing = 0;
  while (!carried_.empty() && completing < length && utf8_valid_) {
    carried_.push_back(static_cast<char>(at[completing++]));
    char32_t ch = 0;
    const int n =
        utf8_length(reinterpret_cast<const unsigned char*>(carried_.data()), carried_.size(), &ch);
    if (n == 0) utf8_valid_ = false;
    if (n != -1) carried_.clear();
  }
  // Counts a byte beyond ASCII that stands between letters, for each reading: as a letter there,
  // or as something else.
  const auto weigh = [this](unsigned char before, unsigned char byte, unsigned char after) {
    const auto weight = [&](bool (*letter)(unsigned char)) {
      const auto near = [&](unsigned char c) { return is_ascii_letter(c) || letter(c); };
      return static_cast<std::size_t>(near(before) && near(after));
    };
    const std::size_t w437 = weight(is_cp437_letter);
    (is_cp437_letter(byte) ? cp437_letters_ : cp437_others_) += w437;
    const std::size_t w1252 = weight(is_cp1252_letter);
    (is_cp1252_letter(byte) ? cp1252_letters_ : cp1252_others_) += w1252;
  };
  for (std::size_t i = 0; i < length; ++i) {
    if (i + 8 <= length && plain_ascii_word(at + i)) {
      if (before_ >= 0x80) weigh(before2_, before_, at[i]);
      before2_ = at[i + 6];
      before_ = at[i + 7];
      i += 7;
      continue;
    }
    const unsigned char c = at[i];
    if (before_ >= 0x80) weigh(before2_, before_, c);
    before2_ = before_;
    before_ = c;
    if (c < 0x80) {
      control_codes_ = control_codes_ || is_control_code(c);
      continue;
    }
    beyond_ascii_ = true;
    if (!utf8_valid_ || !carried_.empty() || i < completing) continue;
    char32_t ch = 0;
    const int n = utf8_length(at + i, length - i, &ch);
    if (n == 0) {
      utf8_valid_ = false;
    } else if (n == -1) {
      carried_.assign(reinterpret_cast<const char*>(at + i), length - i);
    } else {
      // The character's other bytes are weighed as bytes beyond ASCII too.
      for (int k = 1; k < n; ++k) {
        weigh(before2_, before_, at[i + k]);
        before2_ = before_;
        before_ = at[i + k];
      }
      i += static_cast<std::size_t>(n - 1);
    }
  }
}

TextEncoding EncodingSniffer::verdict() const {
  if (has_mark_) return marked_;
  if (utf8_valid_ && carried_.empty() && beyond_ascii_) return TextEncoding::kUtf8;
  if (control_codes_) return TextEncoding::kCp437;
  // Windows-1252 only where its reading is plainly the better: more letters among letters, and
  // few signs among them. (The last byte has the end after it, no letter.)
  if (cp1252_letters_ > cp437_letters_ && cp1252_others_ * 4 <= cp1252_letters_) {
    return TextEncoding::kWindows1252;
  }
  return TextEncoding::kCp437;
}

Result<TextEncoding> detect_text_encoding(std::istream& in) {
  const std::istream::pos_type start = in.tellg();
  if (start == std::istream::pos_type(-1)) {
    return Status::error("the file cannot be read again from its start");
  }
  EncodingSniffer sniffer;
  std::vector<char> chunk(kScanChunk);
  Result<TextEncoding> answer = TextEncoding::kCp437;
  for (;;) {
    in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    if (in.bad()) {
      answer = Status::error("the file cannot be read");
      break;
    }
    const auto got = static_cast<std::size_t>(in.gcount());
    if (!sniffer.take(std::string_view(chunk.data(), got)) || got < chunk.size()) {
      answer = sniffer.verdict();
      break;
    }
  }
  in.clear();
  in.seekg(start);
  if (!in) return Status::error("the file cannot be read again from its start");
  return answer;
}

// --- Converting to code page 437 ------------------------------------------------------------

struct Cp437Converter::Plain {
  iconv_t cd = kNoConverter;
  NeutralLocale neutral;
  std::unordered_map<char32_t, std::string> found;

  ~Plain() {
    if (cd != kNoConverter) iconv_close(cd);
  }
  const std::string& of(char32_t ch) {
    auto known = found.find(ch);
    if (known != found.end()) return known->second;
    // iconv may drop a character (an accent that comes as a character of its own); one it has
    // no form for at all is a "?".
    std::optional<std::string> text = neutral.in_force([&] { return encode_character(cd, ch); });
    return found.emplace(ch, text ? std::move(*text) : std::string("?")).first->second;
  }
};

Result<Cp437Converter> Cp437Converter::open(TextEncoding from) {
  Cp437Converter converter;
  converter.from_ = from;
  if (from == TextEncoding::kCp437) return converter;
  converter.plain_ = std::make_unique<Plain>();
  converter.plain_->cd = iconv_open("IBM437//TRANSLIT", "UTF-32LE");
  if (converter.plain_->cd == kNoConverter) {
    return Status::error(std::string("the C library cannot convert ") + encoding_name(from) +
                         " to code page 437");
  }
  (void)Cp437Table::get();
  if (from == TextEncoding::kWindows1252) {
    for (int b = 0x80; b < 0x100; ++b) {
      std::string text;
      std::size_t lost = 0;
      const char32_t ch = windows1252_character(static_cast<unsigned char>(b));
      if (ch == kNoCharacter) {
        text = "?";
        lost = 1;
      } else {
        converter.append_character(ch, text, &lost);
      }
      converter.high_bytes_[b - 0x80] = std::move(text);
      converter.high_lost_[b - 0x80] = lost > 0;
    }
  }
  return converter;
}

Cp437Converter::Cp437Converter(Cp437Converter&&) noexcept = default;
Cp437Converter& Cp437Converter::operator=(Cp437Converter&&) noexcept = default;
Cp437Converter::~Cp437Converter() = default;

std::string Cp437Converter::convert(std::string_view text, std::size_t* lost) {
  std::string out;
  append(text, out, lost);
  return out;
}

void Cp437Converter::append(std::string_view text, std::string& out, std::size_t* lost) {
  switch (from_) {
    case TextEncoding::kCp437:
      out.append(text);
      return;
    case TextEncoding::kUtf8:
      append_utf8(text, out, lost);
      return;
    case TextEncoding::kUtf16Le:
    case TextEncoding::kUtf16Be:
      append_utf16(text, out, lost);
      return;
    case TextEncoding::kWindows1252:
      append_one_byte(text, out, lost);
      return;
  }
}

void Cp437Converter::append_character(char32_t ch, std::string& out, std::size_t* lost) {
  const int byte = Cp437Table::get().byte_of(ch);
  if (byte >= 0) {
    out.push_back(static_cast<char>(byte));
    return;
  }
  out += plain_->of(ch);
  if (lost != nullptr) ++*lost;
}

void Cp437Converter::append_utf8(std::string_view text, std::string& out, std::size_t* lost) {
  const auto* at = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t length = text.size();
  std::size_t i = 0;
  while (i < length) {
    // A run of ASCII goes across as it is.
    std::size_t run = i;
    while (run < length && at[run] < 0x80) ++run;
    out.append(text.data() + i, run - i);
    i = run;
    if (i == length) break;
    char32_t ch = 0;
    const int n = utf8_length(at + i, length - i, &ch);
    if (n == -1) break;  // cut off at the end: left out
    if (n == 0) {
      // Bytes that are no character: one "?" for the byte and the continuation bytes after it.
      out.push_back('?');
      if (lost != nullptr) ++*lost;
      ++i;
      while (i < length && is_continuation(at[i])) ++i;
      continue;
    }
    append_character(ch, out, lost);
    i += static_cast<std::size_t>(n);
  }
}

void Cp437Converter::append_utf16(std::string_view text, std::string& out, std::size_t* lost) {
  const bool little = from_ == TextEncoding::kUtf16Le;
  const auto* at = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t units = text.size() / 2;
  const auto unit = [&](std::size_t u) -> char32_t {
    return little ? (at[2 * u] | at[2 * u + 1] << 8) : (at[2 * u] << 8 | at[2 * u + 1]);
  };
  for (std::size_t u = 0; u < units; ++u) {
    const char32_t first = unit(u);
    if (first < 0x80) {
      out.push_back(static_cast<char>(first));
      continue;
    }
    char32_t ch = first;
    if (first >= 0xD800 && first <= 0xDBFF) {
      if (u + 1 == units) break;  // cut off at the end
      const char32_t second = unit(u + 1);
      if (second < 0xDC00 || second > 0xDFFF) {
        out.push_back('?');
        if (lost != nullptr) ++*lost;
        continue;
      }
      ch = 0x10000 + ((first - 0xD800) << 10) + (second - 0xDC00);
      ++u;
    } else if (first >= 0xDC00 && first <= 0xDFFF) {
      out.push_back('?');
      if (lost != nullptr) ++*lost;
      continue;
    }
    append_character(ch, out, lost);
  }
}

void Cp437Converter::append_one_byte(std::string_view text, std::string& out, std::size_t* lost) {
  for (std::size_t i = 0; i < text.size();) {
    std::size_t run = i;
    while (run < text.size() && static_cast<unsigned char>(text[run]) < 0x80) ++run;
    out.append(text.data() + i, run - i);
    if (run == text.size()) break;
    const auto b = static_cast<unsigned char>(text[run]) - 0x80;
    out += high_bytes_[b];
    if (lost != nullptr && high_lost_[b]) ++*lost;
    i = run + 1;
  }
}

// --- Code page maps -------------------------------------------------------------------------

Result<CodePageMap> CodePageMap::open(const std::string& iconv_name) {
  CodePageMap map;
  map.name_ = iconv_name;
  for (int b = 0; b < 256; ++b) {
    map.to_cp437_[b] = static_cast<unsigned char>(b);
    map.from_cp437_[b] = static_cast<unsigned char>(b);
  }
  const iconv_t decode = iconv_open("UTF-32LE", iconv_name.c_str());
  if (decode == kNoConverter) {
    return Status::error("the C library does not know the code page " + iconv_name);
  }
  const iconv_t to_cp437 = iconv_open("IBM437//TRANSLIT", "UTF-32LE");
  const iconv_t to_page = iconv_open((iconv_name + "//TRANSLIT").c_str(), "UTF-32LE");
  const Cp437Table& cp437 = Cp437Table::get();
  const NeutralLocale neutral;
  // A character's nearest plain form in a code page, where it is one byte; else "?".
  const auto one_byte = [&](iconv_t cd, char32_t ch) -> unsigned char {
    if (cd == kNoConverter || ch == kNoCharacter) return '?';
    const std::optional<std::string> text =
        neutral.in_force([&] { return encode_character(cd, ch); });
    return text && text->size() == 1 ? static_cast<unsigned char>((*text)[0]) : '?';
  };
  std::array<char32_t, 128> characters{};
  for (int b = 0x80; b < 0x100; ++b) {
    const char32_t ch = decode_byte(decode, static_cast<unsigned char>(b));
    characters[b - 0x80] = ch;
    const int direct = ch == kNoCharacter ? -1 : cp437.byte_of(ch);
    map.to_cp437_[b] = direct >= 0 ? static_cast<unsigned char>(direct) : one_byte(to_cp437, ch);
  }
  for (int b = 0x80; b < 0x100; ++b) {
    const char32_t ch = cp437.character_of(static_cast<unsigned char>(b));
    const auto same = std::find(characters.begin(), characters.end(), ch);
    if (same != characters.end() && ch != kNoCharacter) {
      map.from_cp437_[b] = static_cast<unsigned char>(0x80 + (same - characters.begin()));
      map.exact_[b - 0x80] = true;
    } else {
      const unsigned char plain = one_byte(to_page, ch);
      // A plain form beyond ASCII would read back as another character.
      map.from_cp437_[b] = plain < 0x80 ? plain : '?';
    }
  }
  iconv_close(decode);
  if (to_cp437 != kNoConverter) iconv_close(to_cp437);
  if (to_page != kNoConverter) iconv_close(to_page);
  return map;
}

void CodePageMap::to_cp437(char* bytes, std::size_t length) const {
  for (std::size_t i = 0; i < length; ++i) {
    bytes[i] = static_cast<char>(to_cp437_[static_cast<unsigned char>(bytes[i])]);
  }
}

void CodePageMap::from_cp437(char* bytes, std::size_t length) const {
  for (std::size_t i = 0; i < length; ++i) {
    bytes[i] = static_cast<char>(from_cp437_[static_cast<unsigned char>(bytes[i])]);
  }
}

}  // namespace plova::rt
