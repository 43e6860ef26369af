// The comma-separated import reader. The records read must not depend on how the bytes arrive:
// all at once, a byte at a time, or with a read-buffer boundary falling anywhere in them. Every
// record has one value per field at the field's full width, and writing the records back out in
// the comma-separated form and reading that again gives the same records.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "app/address_file.h"
#include "fuzz_support.h"
#include "runtime/text_transfer.h"

namespace {

using Records = std::vector<std::vector<std::string>>;

// Hands out its bytes one at a time, as a pipe or a slow device would.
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

Records read_all(std::istream& in, const std::vector<std::size_t>& widths) {
  plova::rt::DelimitedReader reader(in, widths);
  Records records;
  std::vector<std::string> record;
  while (reader.next(record)) records.push_back(record);
  plova::fuzz::check(reader.error().empty(), "a read error from a stream that cannot fail");
  return records;
}

Records read_whole(std::string_view bytes, const std::vector<std::size_t>& widths) {
  std::istringstream in{std::string(bytes)};
  return read_all(in, widths);
}

Records read_trickled(std::string_view bytes, const std::vector<std::size_t>& widths) {
  TrickleBuf buf(bytes);
  std::istream in(&buf);
  return read_all(in, widths);
}

// A value goes out in quotes unless it holds a quote itself; such a value came unquoted and so
// holds no comma, and it cannot begin with a blank, a line feed or a NUL.
std::string as_delimited(const Records& records) {
  std::string out;
  for (const std::vector<std::string>& record : records) {
    for (std::size_t i = 0; i < record.size(); ++i) {
      if (i > 0) out += ',';
      const bool quoted = record[i].find('"') == std::string::npos;
      if (quoted) out += '"';
      out += record[i];
      if (quoted) out += '"';
    }
    out += "\r\n";
  }
  out += plova::rt::kTextEndByte;
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using plova::fuzz::check;
  plova::fuzz::ByteReader input(data, size);
  // With its low bit set, the first byte asks for a second reading with the reader's 64 KiB
  // buffer boundary moved to the place the next two bytes give (line feeds before the data make
  // no record). Only some runs pay for the 64 KiB of padding.
  const bool across_boundary = (input.byte() & 1) != 0;
  const std::size_t boundary = input.u16();
  const std::string_view text = input.rest();
  const std::vector<std::size_t>& widths = address_widths();

  const Records whole = read_whole(text, widths);
  for (const std::vector<std::string>& record : whole) {
    check(record.size() == widths.size(), "a record without one value per field");
    for (std::size_t i = 0; i < record.size(); ++i) {
      check(record[i].size() == widths[i], "a value not at its field's width");
      check(record[i].find('\r') == std::string::npos, "a value holding a line end");
    }
  }
  check(whole == read_trickled(text, widths), "records differ when read a byte at a time");

  if (across_boundary) {
    std::string shifted(64 * 1024 - boundary % (text.size() + 1), '\n');
    shifted += text;
    check(whole == read_whole(shifted, widths), "records differ across a read-buffer boundary");
  }

  check(whole == read_whole(as_delimited(whole), widths),
        "records written back and read again differ");
  return 0;
}
