#include "runtime/text_transfer.h"

#include <algorithm>

namespace plova::rt {
namespace {

constexpr std::size_t kChunk = 64 * 1024;

void write_blanks(std::ostream& out, std::size_t count) {
  static const std::string blanks(256, ' ');
  while (count > 0) {
    std::size_t n = std::min(count, blanks.size());
    out.write(blanks.data(), static_cast<std::streamsize>(n));
    count -= n;
  }
}

}  // namespace

void write_fixed_width(std::ostream& out, const std::vector<std::string>& fields,
                       const std::vector<std::size_t>& widths) {
  for (std::size_t i = 0; i < widths.size(); ++i) {
    std::string_view field = i < fields.size() ? std::string_view(fields[i]) : std::string_view();
    std::size_t shown = std::min(field.size(), widths[i]);
    out.write(field.data(), static_cast<std::streamsize>(shown));
    write_blanks(out, widths[i] - shown);
  }
  out.write("\r\n", 2);
}

void FixedWidthWriter::write(const std::vector<std::string>& fields) {
  write_fixed_width(out_, fields, widths_);
  ++lines_;
}

bool FixedWidthWriter::finish() {
  if (lines_ > 0) out_.put(kTextEndByte);
  out_.flush();
  return out_.good();
}

DelimitedReader::DelimitedReader(std::istream& in, std::vector<std::size_t> widths)
    : in_(in), widths_(std::move(widths)), buffer_(kChunk) {}

int DelimitedReader::peek() {
  if (data_ended_) return kEnd;
  if (pos_ == filled_) {
    in_.read(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
    filled_ = static_cast<std::size_t>(in_.gcount());
    pos_ = 0;
    if (in_.bad()) error_ = "the file cannot be read";
    if (filled_ == 0) {
      data_ended_ = true;
      return kEnd;
    }
  }
  auto c = static_cast<unsigned char>(buffer_[pos_]);
  if (c == kTextEndByte) {
    data_ended_ = true;
    return kEnd;
  }
  return c;
}

void DelimitedReader::skip_blanks() {
  for (int c = peek(); c == ' ' || c == '\n' || c == '\0'; c = peek()) advance();
}

void DelimitedReader::read_value(std::string* field, std::size_t width) {
  auto keep = [&](int c) {
    if (field != nullptr && field->size() < width) field->push_back(static_cast<char>(c));
  };
  if (peek() == '"') {
    advance();
    for (int c = peek(); c != kEnd && c != '"' && c != '\r'; c = peek()) {
      keep(c);
      advance();
    }
    if (peek() == '"') advance();
    return;
  }
  for (int c = peek(); c != kEnd && c != ',' && c != '\r'; c = peek()) {
    keep(c);
    advance();
  }
}

void DelimitedReader::skip_to_separator() {
  for (int c = peek(); c != kEnd && c != ',' && c != '\r'; c = peek()) advance();
}

bool DelimitedReader::next(std::vector<std::string>& record) {
  skip_blanks();
  if (peek() == kEnd) return false;
  record.assign(widths_.size(), std::string());
  for (std::size_t field = 0;; ++field) {
    int c = peek();
    if (c == kEnd || c == '\r') break;
    bool wanted = field < widths_.size();
    read_value(wanted ? &record[field] : nullptr, wanted ? widths_[field] : 0);
    skip_to_separator();
    if (peek() != ',') break;
    advance();
    skip_blanks();
  }
  if (peek() == '\r') {
    advance();
    while (peek() == '\n') advance();
  }
  for (std::size_t i = 0; i < widths_.size(); ++i) record[i].resize(widths_[i], ' ');
  return true;
}

}  // namespace plova::rt
