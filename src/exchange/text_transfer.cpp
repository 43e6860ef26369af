#include "exchange/text_transfer.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace plova::rt {
namespace {

constexpr std::size_t kChunk = 64 * 1024;
// Unicode text is kept as read up to this many bytes for each character of the field: four for
// the longest character, and room for accents that come as characters of their own.
constexpr std::size_t kRawBytesPerChar = 8;
// The separator is told from at most this many lines at the start of the file.
constexpr std::size_t kLinesToTellSeparator = 10;

bool is_line_end(int c) { return c == '\r' || c == '\n'; }

// Counts the commas, semicolons and tabs outside quotes on each of the first lines, fed one code
// unit at a time. Semicolons (or tabs) separate the values when every line holds as many of them,
// at least one, and the lines hold no such structure of commas (or fewer commas than them); text
// with control codes (binary data) is read with commas.
class SeparatorTally {
 public:
  // False once nothing more can change the answer: enough lines counted, or a control code.
  bool take(int c) {
    if (binary_ || lines_.size() == kLinesToTellSeparator) return false;
    if (c < 0x20 && c != '\t' && c != '\r' && c != '\n' && c != '\f' && c != 0) {
      binary_ = true;
      return false;
    }
    if (quoted_) {
      if (!quote_seen_) {
        quote_seen_ = c == '"';
        return true;
      }
      quote_seen_ = false;
      if (c == '"') return true;  // a doubled quote stands for one
      quoted_ = false;            // the quote before c closed the value
    }
    if (is_line_end(c)) {
      if (any_) lines_.push_back(counts_);
      counts_ = {};
      any_ = false;
      value_start_ = true;
      return lines_.size() < kLinesToTellSeparator;
    }
    // Blanks and NULs are passed over before a value, as the reader does: a line of them alone
    // is read as an empty line, and counts no more than one.
    if (c == ' ' || c == 0) return true;
    any_ = true;
    if (c == '"' && value_start_) {
      quoted_ = true;
      return true;
    }
    const auto found = std::find(kCandidates.begin(), kCandidates.end(), static_cast<char>(c));
    value_start_ = found != kCandidates.end();
    if (value_start_) ++counts_[static_cast<std::size_t>(found - kCandidates.begin())];
    return true;
  }

  // The data end here: the last line counts, unless a quote left open runs on to the end.
  void end_of_data() {
    if (quote_seen_) quoted_ = false;
    if (any_ && !quoted_ && !binary_ && lines_.size() < kLinesToTellSeparator) {
      lines_.push_back(counts_);
    }
    any_ = false;
  }

  char separator() const {
    if (binary_ || lines_.empty()) return ',';
    const auto structure = [&](std::size_t k) {
      return std::all_of(lines_.begin(), lines_.end(),
                         [&](const auto& l) { return l[k] > 0 && l[k] == lines_.front()[k]; });
    };
    for (std::size_t k : {1u, 2u}) {
      if (structure(k) && (!structure(0) || lines_.front()[k] > lines_.front()[0])) {
        return kCandidates[k];
      }
    }
    return ',';
  }

 private:
  static constexpr std::array<char, 3> kCandidates = {',', ';', '\t'};
  std::vector<std::array<std::size_t, 3>> lines_;
  std::array<std::size_t, 3> counts_{};
  bool quoted_ = false;
  bool quote_seen_ = false;  // a quote inside a quoted value: its end, or the first of two
  bool value_start_ = true;
  bool any_ = false;
  bool binary_ = false;
};

bool needs_quotes(std::string_view value) {
  return value.find_first_of(",\"\r\n") != std::string_view::npos ||
         (!value.empty() && (value.front() == ' ' || value.back() == ' '));
}

}  // namespace

void append_csv_line(std::string& out, const std::vector<std::string>& values) {
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) out.push_back(',');
    const std::string& value = values[i];
    if (!needs_quotes(value)) {
      out += value;
      continue;
    }
    out.push_back('"');
    for (char c : value) {
      if (c == '"') out.push_back('"');
      out.push_back(c);
    }
    out.push_back('"');
  }
  out += "\r\n";
}

DelimitedReader::DelimitedReader(std::istream& in, std::vector<std::size_t> widths,
                                 DelimitedOptions options)
    : in_(in), widths_(std::move(widths)), options_(options), buffer_(kChunk) {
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
  // Past the end of the stream, or after a failed read, nothing more comes: the buffer stays as
  // it is, so that what it holds can still be stepped back to.
  if (in_.eof() || !error_.empty()) return false;
  // A unit cut off by the end of the buffer moves to its front.
  const std::size_t left = filled_ - pos_;
  std::memmove(buffer_.data(), buffer_.data() + pos_, left);
  if (buffer_at_ >= 0) buffer_at_ += static_cast<std::streamoff>(pos_);
  pos_ = 0;
  filled_ = left;
  try {
    in_.read(buffer_.data() + left, static_cast<std::streamsize>(buffer_.size() - left));
    filled_ += static_cast<std::size_t>(in_.gcount());
  } catch (const std::exception& e) {
    error_ = e.what();
  }
  // A failed read leaves the stream bad (or failed short of its end): that is an error, not the
  // end of the data, and it is never read again.
  if (error_.empty() && (in_.bad() || (in_.fail() && !in_.eof()))) {
    error_ = "the file cannot be read";
  }
  return filled_ - pos_ >= unit_;
}

int DelimitedReader::unit_at(std::size_t at) const {
  const auto* p = reinterpret_cast<const unsigned char*>(buffer_.data() + at);
  if (options_.encoding == TextEncoding::kUtf16Le) return p[0] | p[1] << 8;
  if (options_.encoding == TextEncoding::kUtf16Be) return p[0] << 8 | p[1];
  return p[0];
}

int DelimitedReader::peek() {
  if (data_ended_) return kEnd;
  if (filled_ - pos_ < unit_ && !fill()) {
    data_ended_ = true;
    return kEnd;
  }
  const int c = unit_at(pos_);
  if (c == kTextEndByte) {
    data_ended_ = true;
    return kEnd;
  }
  return c;
}

std::streamoff DelimitedReader::position() const {
  return buffer_at_ < 0 ? -1 : buffer_at_ + static_cast<std::streamoff>(pos_);
}

bool DelimitedReader::step_back_to(std::streamoff at, std::size_t line) {
  if (buffer_at_ < 0 || at < buffer_at_ || at > buffer_at_ + static_cast<std::streamoff>(filled_)) {
    return false;
  }
  pos_ = static_cast<std::size_t>(at - buffer_at_);
  data_ended_ = false;
  line_ = line;
  return true;
}

bool DelimitedReader::rewind_to(std::streamoff at, std::size_t line) {
  if (buffer_at_ < 0 || at < 0 || !error_.empty()) return false;
  if (step_back_to(at, line)) return true;
  in_.clear();
  if (in_.rdbuf()->pubseekpos(at, std::ios_base::in) != std::streampos(at)) return false;
  buffer_at_ = at;
  pos_ = filled_ = 0;
  data_ended_ = false;
  line_ = line;
  return true;
}

void DelimitedReader::start() {
  started_ = true;
  if (peek() == kEnd) return;
  if (unit_ == 2) {
    if (peek() == 0xFEFF) advance();
  } else if (options_.encoding != TextEncoding::kCp437 &&
             options_.encoding != TextEncoding::kWindows1252 && filled_ - pos_ >= 3 &&
             std::memcmp(buffer_.data() + pos_, "\xEF\xBB\xBF", 3) == 0) {
    pos_ += 3;
  }
  if (options_.separator == kTellSeparator) tell_separator();
}

char DelimitedReader::separator() {
  if (!started_) start();
  return options_.separator == kTellSeparator ? ',' : options_.separator;
}

// Tells the separator from the first lines, read from the stream as far as they reach (not only
// from the first buffer, so that where the buffer ends does not change what the file holds), and
// then goes back to where they began. A stream that cannot go back is told from its first buffer.
void DelimitedReader::tell_separator() {
  SeparatorTally tally;
  const std::streamoff first = position();
  if (first < 0) {
    bool ended = filled_ < buffer_.size();
    for (std::size_t at = pos_; at + unit_ <= filled_; at += unit_) {
      const int c = unit_at(at);
      if (c == kTextEndByte) {
        ended = true;
        break;
      }
      if (!tally.take(c)) break;
    }
    if (ended) tally.end_of_data();
    options_.separator = tally.separator();
    return;
  }
  const std::size_t first_line = line_;
  for (int c = peek();; advance(), c = peek()) {
    if (c == kEnd) {
      // A line a failed read cut short is not told from.
      if (error_.empty()) tally.end_of_data();
      break;
    }
    if (!tally.take(c)) break;
  }
  options_.separator = tally.separator();
  // Back to the first line. Within the buffer that is a step back, and a read that failed on the
  // way stands after the bytes before it; else the stream is read again from there, and meets
  // such a failure again at its place.
  if (step_back_to(first, first_line)) return;
  error_.clear();
  if (!rewind_to(first, first_line)) error_ = "the file cannot be read again from its first line";
}

void DelimitedReader::skip_blanks() {
  for (int c = peek(); c == ' ' || c == '\0'; c = peek()) advance();
}

void DelimitedReader::end_line() {
  const int c = peek();
  if (c == '\r') {
    advance();
    if (peek() == '\n') advance();
    ++line_;
  } else if (c == '\n') {
    advance();
    ++line_;
  }
}

void DelimitedReader::take_plain_run(char stop) {
  while (peek() != kEnd) {
    const char* from = buffer_.data() + pos_;
    const char* end = buffer_.data() + filled_;
    const char* at = from;
    while (at < end && *at != stop && *at != '\r' && *at != '\n' && *at != kTextEndByte) ++at;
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
  std::streamoff first_end = -1;
  std::size_t line_at_end = 0;
  std::size_t kept_at_end = 0;
  bool overflow_at_end = false;
  for (;;) {
    if (unit_ == 1) take_plain_run('"');
    const int c = peek();
    if (c == kEnd) {
      // A quotation mark never closed: the value ends at its first line end, and what follows
      // is read as lines again, so that it spoils no more than the line it opened on.
      if (first_end >= 0 && rewind_to(first_end, line_at_end)) {
        raw_.resize(kept_at_end);
        raw_overflow_ = overflow_at_end;
      }
      return;
    }
    if (is_line_end(c) && first_end < 0) {
      first_end = position();
      line_at_end = line_;
      kept_at_end = raw_.size();
      overflow_at_end = raw_overflow_;
    }
    if (c == '\r' && !quoted_line_ends_) return;
    advance();
    if (c == '"') {
      if (peek() != '"') return;
      advance();
    }
    if (is_line_end(c)) {
      ++line_;
      if (c == '\r' && peek() == '\n') advance();
      keep_unit(quoted_line_ends_ ? '\n' : ' ');
      continue;
    }
    keep_unit(c);
  }
}

void DelimitedReader::read_value(DelimitedValue& value, std::size_t keep) {
  raw_.clear();
  raw_overflow_ = false;
  const bool multibyte =
      options_.encoding != TextEncoding::kCp437 && options_.encoding != TextEncoding::kWindows1252;
  raw_limit_ = keep * (multibyte ? kRawBytesPerChar : 1);
  const char separator = options_.separator;
  value.quoted = peek() == '"';
  if (value.quoted) {
    advance();
    read_quoted();
  } else {
    if (unit_ == 1) take_plain_run(separator);
    for (int c = peek(); c != kEnd && c != separator && !is_line_end(c); c = peek()) {
      keep_unit(c);
      advance();
    }
  }
  value.text.clear();
  value.lost = 0;
  if (converter_) converter_->append(raw_, value.text, &value.lost);
  std::replace(value.text.begin(), value.text.end(), '\0', ' ');
  value.cut = raw_overflow_ || value.text.size() > keep;
  if (value.text.size() > keep) value.text.resize(keep);
}

void DelimitedReader::skip_to_separator() {
  const char separator = options_.separator;
  for (int c = peek(); c != kEnd && c != separator && !is_line_end(c); c = peek()) advance();
}

void DelimitedReader::read_row(std::vector<DelimitedValue>& row,
                               const std::vector<std::size_t>& keep, std::size_t rest) {
  row_line_ = line_;
  std::size_t n = 0;
  const char separator = options_.separator;
  for (;;) {
    const int c = peek();
    if (c == kEnd || is_line_end(c)) break;
    if (n < keep.size() || rest > 0) {
      if (n == row.size()) row.emplace_back();
      read_value(row[n], n < keep.size() ? keep[n] : rest);
      ++n;
    } else {
      read_value(unwanted_, 0);
    }
    skip_to_separator();
    if (peek() != separator) break;
    advance();
    skip_blanks();
  }
  end_line();
  row.resize(n);
}

bool DelimitedReader::next_row(std::vector<DelimitedValue>& row,
                               const std::vector<std::size_t>& keep, std::size_t rest) {
  if (!converter_) return false;
  if (!started_) start();
  skip_blanks();
  if (peek() == kEnd) return false;
  read_row(row, keep, rest);
  return true;
}

bool DelimitedReader::next(std::vector<std::string>& record) {
  if (!next_row(row_, widths_, 0)) return false;
  record.resize(widths_.size());
  for (std::size_t i = 0; i < widths_.size(); ++i) {
    if (i < row_.size()) {
      record[i].assign(row_[i].text);
    } else {
      record[i].clear();
    }
    record[i].resize(widths_[i], ' ');
  }
  return true;
}

}  // namespace plova::rt
