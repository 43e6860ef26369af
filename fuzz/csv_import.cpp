// The comma-separated import reader, in each encoding it reads (code page 437, UTF-8, UTF-16 of
// either byte order, or the one the file is found to be in, as the import does). The records
// read must not depend on how the bytes arrive: all at once, a byte at a time, or with the
// reader's 64 KiB buffer boundary anywhere in them. Every record has one value per field at the
// field's full width, holding no line end, end byte or NUL, and writing the records back out in
// the comma-separated form and reading that again gives the same records.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "app/address_file.h"
#include "base/text_encoding.h"
#include "exchange/text_transfer.h"
#include "fuzz_support.h"

namespace {

using plova::fuzz::check;
using plova::rt::DelimitedOptions;
using plova::rt::TextEncoding;
using Records = std::vector<std::vector<std::string>>;

// Hands out its bytes one at a time, as a file read through a one-byte buffer would, and seeks
// as a file does.
class TrickleBuf : public std::streambuf {
 public:
  explicit TrickleBuf(std::string_view bytes) : bytes_(bytes) {}

 protected:
  int_type underflow() override {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    if (next_ == bytes_.size()) return traits_type::eof();
    current_ = bytes_[next_++];
    setg(&current_, &current_, &current_ + 1);
    return traits_type::to_int_type(current_);
  }

  pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode) override {
    const off_type here = static_cast<off_type>(next_) - (egptr() - gptr());
    const off_type base = dir == std::ios_base::beg   ? 0
                          : dir == std::ios_base::cur ? here
                                                      : static_cast<off_type>(bytes_.size());
    return seekpos(pos_type(base + off), std::ios_base::in);
  }

  pos_type seekpos(pos_type pos, std::ios_base::openmode) override {
    const off_type at = off_type(pos);
    if (at < 0 || at > static_cast<off_type>(bytes_.size())) return pos_type(off_type(-1));
    next_ = static_cast<std::size_t>(at);
    setg(&current_, &current_, &current_);
    return pos;
  }

 private:
  std::string_view bytes_;
  std::size_t next_ = 0;
  char current_ = 0;
};

const std::vector<std::size_t>& address_widths() {
  static const std::vector<std::size_t> widths = [] {
    std::vector<std::size_t> w;
    for (const plova::rt::FieldSpec& f : plova::address_fields()) w.push_back(f.length);
    return w;
  }();
  return widths;
}

Records read_all(std::istream& in, const DelimitedOptions& options) {
  plova::rt::DelimitedReader reader(in, address_widths(), options);
  Records records;
  std::vector<std::string> record;
  while (reader.next(record)) records.push_back(record);
  check(reader.error().empty(), "a read error from a stream that cannot fail");
  return records;
}

Records read_whole(std::string_view bytes, const DelimitedOptions& options) {
  std::istringstream in{std::string(bytes)};
  return read_all(in, options);
}

Records read_trickled(std::string_view bytes, const DelimitedOptions& options) {
  TrickleBuf buf(bytes);
  std::istream in(&buf);
  return read_all(in, options);
}

TextEncoding encoding_for(std::uint8_t choice, std::string_view text) {
  switch (choice % 8) {
    case 1:
      return TextEncoding::kCp437;
    case 2:
      return TextEncoding::kUtf8;
    case 3:
      return TextEncoding::kUtf16Le;
    case 4:
      return TextEncoding::kUtf16Be;
    default: {
      std::istringstream in{std::string(text)};
      auto found = plova::rt::detect_text_encoding(in);
      check(found.is_ok(), "the encoding of a string cannot be told");
      return *found;
    }
  }
}

// The text with blanks of its encoding put before its first value (after a byte order mark), so
// that the reader's first buffer ends `boundary` bytes into the text.
std::string padded(std::string_view text, TextEncoding encoding, std::size_t boundary) {
  std::string blank = " ";
  std::string_view mark;
  if (encoding == TextEncoding::kUtf8 && text.starts_with("\xEF\xBB\xBF")) mark = text.substr(0, 3);
  if (encoding == TextEncoding::kUtf16Le) {
    blank = std::string(" \0", 2);
    if (text.starts_with("\xFF\xFE")) mark = text.substr(0, 2);
  }
  if (encoding == TextEncoding::kUtf16Be) {
    blank = std::string("\0 ", 2);
    if (text.starts_with("\xFE\xFF")) mark = text.substr(0, 2);
  }
  const std::size_t rest = text.size() - mark.size();
  std::size_t lead = 64 * 1024 - mark.size() - boundary % (rest + 1);
  lead -= lead % blank.size();
  std::string out(mark);
  for (std::size_t i = 0; i < lead; i += blank.size()) out += blank;
  out += text.substr(mark.size());
  return out;
}

// Every value quoted, a quote in it doubled.
std::string as_delimited(const Records& records) {
  std::string out;
  for (const std::vector<std::string>& record : records) {
    for (std::size_t i = 0; i < record.size(); ++i) {
      if (i > 0) out += ',';
      out += '"';
      for (char c : record[i]) out += c == '"' ? std::string(2, '"') : std::string(1, c);
      out += '"';
    }
    out += "\r\n";
  }
  out += plova::rt::kTextEndByte;
  return out;
}

void check_values(const Records& records) {
  const std::vector<std::size_t>& widths = address_widths();
  for (const std::vector<std::string>& record : records) {
    check(record.size() == widths.size(), "a record without one value per field");
    for (std::size_t i = 0; i < record.size(); ++i) {
      check(record[i].size() == widths[i], "a value not at its field's width");
      check(record[i].find_first_of(std::string("\r\n\x1A\0", 4)) == std::string::npos,
            "a value holding a line end, an end byte or a NUL");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  plova::fuzz::ByteReader input(data, size);
  // The first byte: the encoding (low three bits), whether the separator is told from the first
  // lines as the import does (bit 3), and whether to read once more with the reader's buffer
  // boundary moved to the place the next two bytes give (bit 4; only some runs pay for the 64 KiB
  // of padding).
  const std::uint8_t flags = input.byte();
  const std::size_t boundary = input.u16();
  const std::string_view text = input.rest();
  DelimitedOptions options;
  options.encoding = encoding_for(flags, text);
  if ((flags & 8) != 0) options.separator = plova::rt::kTellSeparator;

  const Records whole = read_whole(text, options);
  check_values(whole);
  check(whole == read_trickled(text, options), "records differ when read a byte at a time");
  if ((flags & 16) != 0) {
    check(whole == read_whole(padded(text, options.encoding, boundary), options),
          "records differ across a read-buffer boundary");
  }
  check(whole == read_whole(as_delimited(whole), DelimitedOptions{}),
        "records written back and read again differ");
  return 0;
}
