#include "base/text_encoding.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

namespace plova::rt {
namespace {

constexpr std::size_t kScanChunk = 64 * 1024;
constexpr char kEndByte = 26;
const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);
constexpr std::size_t kIconvFailed = static_cast<std::size_t>(-1);

std::optional<TextEncoding> encoding_of_mark(const unsigned char* head, std::size_t length) {
  if (length >= 3 && head[0] == 0xEF && head[1] == 0xBB && head[2] == 0xBF) {
    return TextEncoding::kUtf8;
  }
  if (length >= 2 && head[0] == 0xFF && head[1] == 0xFE) return TextEncoding::kUtf16Le;
  if (length >= 2 && head[0] == 0xFE && head[1] == 0xFF) return TextEncoding::kUtf16Be;
  return std::nullopt;
}

// Whether the text up to an end byte or the end of the stream is valid UTF-8 with at least one
// character beyond ASCII. glibc's decoder refuses overlong forms, surrogates and code points
// beyond U+10FFFF.
Result<bool> holds_utf8_beyond_ascii(std::istream& in) {
  const iconv_t cd = iconv_open("UTF-32LE", "UTF-8");
  if (cd == kNoConverter) return Status::error("the C library cannot read UTF-8");
  std::vector<char> chunk(kScanChunk + 8);
  std::vector<char> decoded(4 * chunk.size());
  std::size_t carried = 0;  // the start of a character cut off by the last read
  bool beyond_ascii = false;
  Result<bool> answer = false;
  for (;;) {
    in.read(chunk.data() + carried, static_cast<std::streamsize>(kScanChunk));
    if (in.bad()) {
      answer = Status::error("the file cannot be read");
      break;
    }
    std::size_t length = carried + static_cast<std::size_t>(in.gcount());
    bool last = in.eof();
    const auto end = std::find(chunk.begin() + static_cast<long>(carried),
                               chunk.begin() + static_cast<long>(length), kEndByte);
    if (end != chunk.begin() + static_cast<long>(length)) {
      length = static_cast<std::size_t>(end - chunk.begin());
      last = true;
    }
    beyond_ascii =
        beyond_ascii || std::any_of(chunk.begin(), chunk.begin() + static_cast<long>(length),
                                    [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    char* next = chunk.data();
    std::size_t left = length;
    bool invalid = false;
    while (beyond_ascii && left > 0) {
      char* out = decoded.data();
      std::size_t room = decoded.size();
      if (iconv(cd, &next, &left, &out, &room) != kIconvFailed) break;
      if (errno == E2BIG) continue;
      invalid = errno != EINVAL;  // EINVAL: a character cut off at the end of the chunk
      break;
    }
    if (!beyond_ascii) left = 0;  // ASCII alone is whole characters
    if (invalid || (last && left > 0)) break;
    if (last) {
      answer = beyond_ascii;
      break;
    }
    std::memmove(chunk.data(), next, left);
    carried = left;
  }
  iconv_close(cd);
  return answer;
}

}  // namespace

const char* encoding_name(TextEncoding encoding) {
  switch (encoding) {
    case TextEncoding::kUtf8:
      return "UTF-8";
    case TextEncoding::kUtf16Le:
      return "UTF-16LE";
    case TextEncoding::kUtf16Be:
      return "UTF-16BE";
    case TextEncoding::kCp437:
      break;
  }
  return "IBM437";
}

Result<TextEncoding> detect_text_encoding(std::istream& in) {
  const std::istream::pos_type start = in.tellg();
  if (start == std::istream::pos_type(-1)) {
    return Status::error("the file cannot be read again from its start");
  }
  unsigned char head[3] = {};
  in.read(reinterpret_cast<char*>(head), sizeof head);
  std::optional<TextEncoding> found = encoding_of_mark(head, static_cast<std::size_t>(in.gcount()));
  Result<TextEncoding> answer = TextEncoding::kCp437;
  if (found) {
    answer = *found;
  } else if (!in.bad()) {
    in.clear();
    in.seekg(start);
    Result<bool> utf8 = holds_utf8_beyond_ascii(in);
    if (!utf8) {
      answer = utf8.status();
    } else if (*utf8) {
      answer = TextEncoding::kUtf8;
    }
  } else {
    answer = Status::error("the file cannot be read");
  }
  in.clear();
  in.seekg(start);
  if (!in) return Status::error("the file cannot be read again from its start");
  return answer;
}

Result<Cp437Converter> Cp437Converter::open(TextEncoding from) {
  Cp437Converter converter;
  converter.from_ = from;
  if (from == TextEncoding::kCp437) return converter;
  converter.cd_ = iconv_open("IBM437//TRANSLIT", encoding_name(from));
  if (converter.cd_ == kNoConverter) {
    return Status::error(std::string("the C library cannot convert ") + encoding_name(from) +
                         " to code page 437");
  }
  // Without it (a system lacking the locale) the user's locale gives the plain forms.
  converter.neutral_ = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  return converter;
}

Cp437Converter::Cp437Converter(Cp437Converter&& other) noexcept { *this = std::move(other); }

Cp437Converter& Cp437Converter::operator=(Cp437Converter&& other) noexcept {
  if (this == &other) return *this;
  release();
  from_ = other.from_;
  cd_ = std::exchange(other.cd_, kNoConverter);
  neutral_ = std::exchange(other.neutral_, static_cast<locale_t>(nullptr));
  return *this;
}

Cp437Converter::~Cp437Converter() { release(); }

void Cp437Converter::release() {
  if (cd_ != kNoConverter) iconv_close(cd_);
  cd_ = kNoConverter;
  if (neutral_ != static_cast<locale_t>(nullptr)) freelocale(neutral_);
  neutral_ = static_cast<locale_t>(nullptr);
}

std::string Cp437Converter::convert(std::string_view text) {
  if (from_ == TextEncoding::kCp437 || cd_ == kNoConverter) return std::string(text);
  const locale_t previous = neutral_ != static_cast<locale_t>(nullptr)
                                ? uselocale(neutral_)
                                : static_cast<locale_t>(nullptr);
  std::string out(text.size() + 16, '\0');
  std::size_t used = 0;
  char* next = const_cast<char*>(text.data());  // iconv does not write through its input
  std::size_t left = text.size();
  while (left > 0) {
    char* at = out.data() + used;
    std::size_t room = out.size() - used;
    const std::size_t done = iconv(cd_, &next, &left, &at, &room);
    used = static_cast<std::size_t>(at - out.data());
    if (done != kIconvFailed) break;
    if (errno == E2BIG) {
      out.resize(out.size() * 2);
      continue;
    }
    if (errno != EILSEQ) break;  // EINVAL: a character cut off at the end
    // A byte sequence that is no character of the encoding: one "?" for it.
    if (used == out.size()) out.resize(out.size() * 2);
    out[used++] = '?';
    std::size_t skip = from_ == TextEncoding::kUtf8 ? 1 : 2;
    while (from_ == TextEncoding::kUtf8 && skip < left &&
           (static_cast<unsigned char>(next[skip]) & 0xC0) == 0x80) {
      ++skip;
    }
    skip = std::min(skip, left);
    next += skip;
    left -= skip;
  }
  iconv(cd_, nullptr, nullptr, nullptr, nullptr);
  if (neutral_ != static_cast<locale_t>(nullptr)) uselocale(previous);
  out.resize(used);
  return out;
}

}  // namespace plova::rt
