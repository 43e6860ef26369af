#include "exchange/text_transfer.h"

#include <algorithm>
#include <cstring>

namespace plova::rt {
namespace {

constexpr std::size_t kChunk = 64 * 1024;
// A value of a line that may be a heading is kept this long: a name with its type and width.
constexpr std::size_t kHeadingKeep = 32;
// Unicode text is kept as read up to this many bytes for each character of the field: four for
// the longest character, and room for accents that come as characters of their own.
constexpr std::size_t kRawBytesPerChar = 8;

bool is_line_end(int c) { return c == '\r' || c == '\n'; }

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool same_name(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return upper(x) == upper(y); });
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_letter(char c) { return (upper(c) >= 'A' && upper(c) <= 'Z'); }

// The type and width a spreadsheet puts after a field name: ",C" then ",22", then ",2" for the
// decimals of a number.
bool is_type_suffix(std::string_view suffix) {
  if (suffix.size() < 2 || suffix[0] != ',' || !is_letter(suffix[1])) return false;
  suffix.remove_prefix(2);
  for (int part = 0; part < 2 && !suffix.empty(); ++part) {
    if (suffix[0] != ',') return false;
    suffix.remove_prefix(1);
    std::size_t digits = 0;
    while (digits < suffix.size() && is_digit(suffix[digits])) ++digits;
    if (digits == 0 || digits > 3) return false;
    suffix.remove_prefix(digits);
  }
  return suffix.empty();
}

bool is_field_name(std::string_view name) {
  return !name.empty() && name.size() <= 10 && is_letter(name[0]) &&
         std::all_of(name.begin(), name.end(),
                     [](char c) { return is_letter(c) || is_digit(c) || c == '_'; });
}

// What a value on a line that may be a heading is.
enum class HeadingValue { kEmpty, kNamed, kOtherField, kNoName };

HeadingValue classify_heading_value(std::string_view value, const std::vector<std::string>& names) {
  while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
  while (!value.empty() && value.back() == ' ') value.remove_suffix(1);
  if (value.empty()) return HeadingValue::kEmpty;
  const std::size_t comma = value.find(',');
  const std::string_view name = value.substr(0, comma);
  const std::string_view suffix = comma == std::string_view::npos ? "" : value.substr(comma);
  if (!is_field_name(name) || (!suffix.empty() && !is_type_suffix(suffix))) {
    return HeadingValue::kNoName;
  }
  for (const std::string& known : names) {
    if (same_name(name, known)) return HeadingValue::kNamed;
  }
  return suffix.empty() ? HeadingValue::kNoName : HeadingValue::kOtherField;
}

}  // namespace

DelimitedReader::DelimitedReader(std::istream& in, std::vector<std::size_t> widths,
                                 DelimitedOptions options)
    : in_(in), widths_(std::move(widths)), options_(std::move(options)), buffer_(kChunk) {
  auto converter = Cp437Converter::open(options_.encoding);
  if (converter) {
    converter_.emplace(std::move(converter.value()));
  } else {
    error_ = converter.message();
  }
  const bool utf16 =
      options_.encoding == TextEncoding::kUtf16Le || options_.encoding == TextEncoding::kUtf16Be;
  unit_ = utf16 ? 2 : 1;
  // Asked of the buffer itself, so that a stream that cannot tell is left as it was.
  const std::streamoff at = in_.rdbuf()->pubseekoff(0, std::ios_base::cur, std::ios_base::in);
  buffer_at_ = at < 0 ? -1 : at;
}

bool DelimitedReader::fill() {
  // A unit cut off by the end of the buffer moves to its front.
  const std::size_t left = filled_ - pos_;
  std::memmove(buffer_.data(), buffer_.data() + pos_, left);
  if (buffer_at_ >= 0) buffer_at_ += static_cast<std::streamoff>(pos_);
  pos_ = 0;
  filled_ = left;
  in_.read(buffer_.data() + left, static_cast<std::streamsize>(buffer_.size() - left));
  filled_ += static_cast<std::size_t>(in_.gcount());
  if (in_.bad()) error_ = "the file cannot be read";
  return filled_ - pos_ >= unit_;
}

int DelimitedReader::peek() {
  if (data_ended_) return kEnd;
  if (filled_ - pos_ < unit_ && !fill()) {
    data_ended_ = true;
    return kEnd;
  }
  const auto* at = reinterpret_cast<const unsigned char*>(buffer_.data() + pos_);
  int c = at[0];
  if (options_.encoding == TextEncoding::kUtf16Le) c = at[0] | at[1] << 8;
  if (options_.encoding == TextEncoding::kUtf16Be) c = at[0] << 8 | at[1];
  if (c == kTextEndByte) {
    data_ended_ = true;
    return kEnd;
  }
  return c;
}

std::streamoff DelimitedReader::position() const {
  return buffer_at_ < 0 ? -1 : buffer_at_ + static_cast<std::streamoff>(pos_);
}

bool DelimitedReader::rewind_to(std::streamoff at) {
  if (buffer_at_ < 0 || at < 0) return false;
  if (at >= buffer_at_ && at <= buffer_at_ + static_cast<std::streamoff>(filled_)) {
    pos_ = static_cast<std::size_t>(at - buffer_at_);
  } else {
    if (in_.rdbuf()->pubseekpos(at, std::ios_base::in) != std::streampos(at)) return false;
    in_.clear();
    buffer_at_ = at;
    pos_ = filled_ = 0;
  }
  data_ended_ = false;
  return true;
}

void DelimitedReader::skip_byte_order_mark() {
  if (options_.encoding == TextEncoding::kCp437 || peek() == kEnd) return;
  if (unit_ == 2) {
    if (peek() == 0xFEFF) advance();
    return;
  }
  if (filled_ - pos_ >= 3 && std::memcmp(buffer_.data() + pos_, "\xEF\xBB\xBF", 3) == 0) pos_ += 3;
}

void DelimitedReader::skip_blanks() {
  for (int c = peek(); c == ' ' || c == '\0'; c = peek()) advance();
}

void DelimitedReader::end_line() {
  const int c = peek();
  if (c == '\r') {
    advance();
    if (peek() == '\n') advance();
  } else if (c == '\n') {
    advance();
  }
}

void DelimitedReader::take_plain_run(char separator) {
  while (peek() != kEnd) {
    const char* from = buffer_.data() + pos_;
    const char* end = buffer_.data() + filled_;
    const char* at = from;
    while (at < end && *at != separator && *at != '\r' && *at != '\n' && *at != kTextEndByte) ++at;
    const std::size_t n = static_cast<std::size_t>(at - from);
    const std::size_t room = raw_limit_ - std::min(raw_limit_, raw_.size());
    raw_.append(from, std::min(n, room));
    if (n > room) raw_overflow_ = true;
    pos_ += n;
    if (at < end) return;
  }
}

void DelimitedReader::keep_unit(int unit) {
  if (raw_.size() + unit_ > raw_limit_) {
    raw_overflow_ = true;
    return;
  }
  if (options_.encoding == TextEncoding::kUtf16Be) raw_.push_back(static_cast<char>(unit >> 8));
  raw_.push_back(static_cast<char>(unit & 0xFF));
  if (options_.encoding == TextEncoding::kUtf16Le) raw_.push_back(static_cast<char>(unit >> 8));
}

void DelimitedReader::read_quoted() {
  std::streamoff first_feed = -1;
  std::size_t kept_at_feed = 0;
  bool overflow_at_feed = false;
  for (;;) {
    if (unit_ == 1) take_plain_run('"');
    const int c = peek();
    if (c == kEnd) {
      // A quotation mark never closed: the value ends at its first line feed, and what follows
      // is read as lines again, so that it spoils no more than the line it opened on.
      if (first_feed >= 0 && rewind_to(first_feed)) {
        raw_.resize(kept_at_feed);
        raw_overflow_ = overflow_at_feed;
      }
      return;
    }
    if (c == '\r') return;
    if (c == '\n' && first_feed < 0) {
      first_feed = position();
      kept_at_feed = raw_.size();
      overflow_at_feed = raw_overflow_;
    }
    advance();
    if (c == '"') {
      if (peek() != '"') return;
      advance();
    }
    keep_unit(c == '\n' ? ' ' : c);
  }
}

bool DelimitedReader::read_value(std::string* value, std::size_t keep) {
  raw_.clear();
  raw_overflow_ = false;
  const bool unicode = options_.encoding != TextEncoding::kCp437;
  raw_limit_ = value == nullptr ? 0 : keep * (unicode ? kRawBytesPerChar : 1);
  if (peek() == '"') {
    advance();
    read_quoted();
  } else {
    if (unit_ == 1) take_plain_run(',');
    for (int c = peek(); c != kEnd && c != ',' && !is_line_end(c); c = peek()) {
      keep_unit(c);
      advance();
    }
  }
  if (value == nullptr) return false;
  std::string& text = *value;
  if (unicode) {
    text = converter_->convert(raw_);
  } else {
    text.assign(raw_);
  }
  std::replace(text.begin(), text.end(), '\0', ' ');
  const bool longer = raw_overflow_ || text.size() > keep;
  if (text.size() > keep) text.resize(keep);
  return longer;
}

void DelimitedReader::skip_to_separator() {
  for (int c = peek(); c != kEnd && c != ',' && !is_line_end(c); c = peek()) advance();
}

bool DelimitedReader::read_line(std::vector<std::string>& record, bool heading) {
  record.resize(widths_.size());
  for (std::string& value : record) value.clear();
  bool all_name_fields = true;
  bool names_one = false;
  for (std::size_t field = 0;; ++field) {
    const int c = peek();
    if (c == kEnd || is_line_end(c)) break;
    const bool wanted = field < widths_.size();
    std::size_t keep = wanted ? widths_[field] : 0;
    if (heading) keep = std::max(keep, kHeadingKeep);
    std::string* value = wanted ? &record[field] : (keep > 0 ? &unwanted_ : nullptr);
    const bool longer = read_value(value, keep);
    if (heading && all_name_fields) {
      const HeadingValue kind =
          longer ? HeadingValue::kNoName : classify_heading_value(*value, options_.heading_names);
      all_name_fields = kind != HeadingValue::kNoName;
      names_one = names_one || kind == HeadingValue::kNamed;
    }
    skip_to_separator();
    if (peek() != ',') break;
    advance();
    skip_blanks();
  }
  end_line();
  for (std::size_t i = 0; i < widths_.size(); ++i) record[i].resize(widths_[i], ' ');
  return heading && all_name_fields && names_one;
}

bool DelimitedReader::next(std::vector<std::string>& record) {
  if (!converter_) return false;
  if (!started_) {
    started_ = true;
    skip_byte_order_mark();
  }
  for (;;) {
    skip_blanks();
    if (peek() == kEnd) return false;
    const bool heading = !heading_checked_ && !options_.heading_names.empty();
    heading_checked_ = true;
    if (!read_line(record, heading)) return true;
    skipped_heading_ = true;
  }
}

}  // namespace plova::rt
