// Plain-text exchange of records, independent of any table. The export writes one fixed-width
// line per record (every field at its full width, CR LF after each line) and one byte 26 after
// the last line, nothing at all when no line was written. The import reads comma-separated
// values, one record per CR-ended line, optionally in double quotes, each cut or blank-padded to
// its field's width. The reader streams: any input, binary or without line ends, is read in
// bounded memory.
#pragma once

#include <cstddef>
#include <istream>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace plova::rt {

inline constexpr char kTextEndByte = 26;

// Writes one line: each field cut or blank-padded to its width, then CR LF. Fields beyond the
// widths are ignored; missing ones are written as blanks.
void write_fixed_width(std::ostream& out, const std::vector<std::string>& fields,
                       const std::vector<std::size_t>& widths);

// The export file as a whole: lines, then the end byte when there was at least one.
class FixedWidthWriter {
 public:
  FixedWidthWriter(std::ostream& out, std::vector<std::size_t> widths)
      : out_(out), widths_(std::move(widths)) {}

  void write(const std::vector<std::string>& fields);
  // Writes the end byte after the last line and flushes; false when the stream failed at any
  // point.
  [[nodiscard]] bool finish();

  std::size_t lines() const { return lines_; }

 private:
  std::ostream& out_;
  std::vector<std::size_t> widths_;
  std::size_t lines_ = 0;
};

// Reads the comma-separated form record by record:
//  - a line ends at CR, and line feeds right after it are skipped; the data end at byte 26 or
//    at the end of the stream;
//  - before each value, blanks, line feeds and NULs are skipped;
//  - a value that begins with '"' runs to the next '"' (a CR still ends the line); any other
//    value runs to the next comma or the end of the line, trailing blanks included;
//  - after a value everything up to the next comma is skipped; a value is cut to its field's
//    width, a shorter one padded with blanks;
//  - fields the line does not reach stay blank, values beyond the last field are ignored, an
//    empty line is a record of blanks; blanks, line feeds and NULs alone before the end of the
//    data make no record.
class DelimitedReader {
 public:
  DelimitedReader(std::istream& in, std::vector<std::size_t> widths);

  // Fills record with one value per field; false at the end of the data or on a read error.
  bool next(std::vector<std::string>& record);

  // Set when reading the stream failed (as opposed to reaching its end).
  const std::string& error() const { return error_; }

 private:
  static constexpr int kEnd = -1;

  int peek();
  void advance() { ++pos_; }
  void skip_blanks();
  // Reads one value into field (or discards it when field is null); stops before the comma or
  // line end that follows it.
  void read_value(std::string* field, std::size_t width);
  void skip_to_separator();

  std::istream& in_;
  std::vector<std::size_t> widths_;
  std::vector<char> buffer_;
  std::size_t pos_ = 0;
  std::size_t filled_ = 0;
  bool data_ended_ = false;
  std::string error_;
};

}  // namespace plova::rt
