// exchange/ reads and writes the text formats entries travel in between programs: delimited
// text and vCard text. It stands on base alone and never reaches a screen or printer.
//
// Plain-text exchange of records, independent of any table. The import reads comma-separated
// values, one record per line, optionally in double quotes, each cut or blank-padded to its
// field's width; a byte 26 ends the text, as it ends the program's own export file. The reader
// streams: any input, binary or without line ends, is read in bounded memory.
#pragma once

#include <cstddef>
#include <istream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/text_encoding.h"

namespace plova::rt {

inline constexpr char kTextEndByte = 26;

// How a comma-separated file is to be read.
struct DelimitedOptions {
  // The file's encoding; Unicode text is converted to code page 437 value by value, after the
  // values are told apart, so that a character that converts to a comma or quote stays text.
  TextEncoding encoding = TextEncoding::kCp437;
  // Names of the fields that a heading line names. A first line whose values all name fields
  // (any letter case, or with the type and width that spreadsheets add: "LASTNAME,C,22"), one of
  // them at least from this list, is a heading and not a record. Empty: no heading is looked for.
  std::vector<std::string> heading_names;
};

// Reads the comma-separated form record by record:
//  - a line ends at CR, at LF, or at CR LF; the data end at byte 26 or at the end of the stream;
//    a byte order mark at the start of Unicode text is skipped;
//  - before each value, blanks and NULs are skipped;
//  - a value that begins with '"' runs to the next lone '"', two of them standing for one; it
//    may hold commas and line feeds (each kept as a blank), and a CR still ends the line. When
//    the data end inside it, it ends at the first line feed in it, and the lines after that are
//    read as lines. Any other value runs to the next comma or the end of the line, trailing
//    blanks included;
//  - after a value everything up to the next comma is skipped; a value is cut to its field's
//    width in code page 437 characters, a shorter one padded with blanks, NULs become blanks;
//  - fields the line does not reach stay blank, values beyond the last field are ignored, an
//    empty line is a record of blanks; blanks and NULs alone before the end of the data make no
//    record.
class DelimitedReader {
 public:
  DelimitedReader(std::istream& in, std::vector<std::size_t> widths, DelimitedOptions options = {});

  // Fills record with one value per field; false at the end of the data or on a read error.
  bool next(std::vector<std::string>& record);

  // Set when reading the stream failed (as opposed to reaching its end).
  const std::string& error() const { return error_; }
  // Whether the first line was a heading and was passed over.
  bool skipped_heading() const { return skipped_heading_; }

 private:
  static constexpr int kEnd = -1;

  int peek();
  bool fill();
  void advance() { pos_ += unit_; }
  // The stream position of the current unit, or -1 when the stream does not tell.
  std::streamoff position() const;
  bool rewind_to(std::streamoff at);
  void skip_byte_order_mark();
  void skip_blanks();
  void end_line();
  // Reads one line's values; true when it is a heading (only looked for when `heading`).
  bool read_line(std::vector<std::string>& record, bool heading);
  // Reads one value, converted and cut to `keep` characters, into value (discarded when null);
  // stops before the comma or line end that follows it. True when the value was longer.
  bool read_value(std::string* value, std::size_t keep);
  void read_quoted();
  void keep_unit(int unit);
  // Keeps the bytes of a one-byte encoding up to the next separator, quote (for a quoted value),
  // line end or end byte, straight from the buffer.
  void take_plain_run(char separator);
  void skip_to_separator();

  std::istream& in_;
  std::vector<std::size_t> widths_;
  DelimitedOptions options_;
  std::optional<Cp437Converter> converter_;
  std::size_t unit_ = 1;  // bytes of one code unit: 2 for UTF-16
  std::vector<char> buffer_;
  std::size_t pos_ = 0;
  std::size_t filled_ = 0;
  std::streamoff buffer_at_ = -1;  // stream position of buffer_[0]
  bool data_ended_ = false;
  bool started_ = false;
  bool heading_checked_ = false;
  bool skipped_heading_ = false;
  std::string raw_;       // the current value's bytes as read, at most raw_limit_ of them
  std::string unwanted_;  // a value past the last field, read only to look at a heading
  std::size_t raw_limit_ = 0;
  bool raw_overflow_ = false;
  std::string error_;
};

}  // namespace plova::rt
