// exchange/ reads and writes the text formats entries travel in between programs: delimited
// text and vCard text. It stands on base alone and never reaches a screen or printer.
//
// Plain-text exchange of records, independent of any table. The CSV writer writes RFC 4180
// lines. The import reads values separated by commas (or by semicolons or tabs, told from the first
// lines), one line of values at a time, optionally in double quotes, each converted to code page
// 437 and kept to a length the caller chooses; a byte 26 ends the text, as it ends the
// program's own export file. The reader streams: any input, binary or without
// line ends, is read in bounded memory.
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

// Appends one RFC 4180 line of the values to out: values separated by commas, a value in double
// quotes (its quotes doubled) when it holds a comma, a quote, a line break or blanks at either
// end, CR LF after the line.
void append_csv_line(std::string& out, const std::vector<std::string>& values);

// A separator of "no separator given": the reader tells it from the file.
inline constexpr char kTellSeparator = '\0';

// How a delimited file is to be read.
struct DelimitedOptions {
  // The file's encoding; Unicode and Windows-1252 text is converted to code page 437 value by
  // value, after the values are told apart, so that a character that converts to a comma or
  // quote stays text.
  TextEncoding encoding = TextEncoding::kCp437;
  // ',' ';' or '\t'; kTellSeparator: semicolons or tabs when every one of the first lines holds
  // as many of them (and the lines hold no such structure of commas), else commas.
  char separator = ',';
};

// One value of a line as read: its code page 437 text, kept to the length asked for.
struct DelimitedValue {
  std::string text;
  bool quoted = false;   // the value stood in double quotes
  bool cut = false;      // the value was longer than kept
  std::size_t lost = 0;  // characters code page 437 lacks, replaced
};

// Reads the delimited form line by line:
//  - a line ends at CR, at LF, or at CR LF; the data end at byte 26 or at the end of the stream;
//    a byte order mark at the start of Unicode text is skipped;
//  - before each value, blanks and NULs are skipped;
//  - a value that begins with '"' runs to the next lone '"', two of them standing for one; it
//    may hold separators and line feeds (each kept as a blank), and a CR still ends the line
//    (with quotes_hold_line_ends, CR and LF and CR LF are each kept as one line feed instead).
//    When the data end inside it, it ends at the first line end in it, and the lines after that
//    are read as lines. Any other value runs to the next separator or the end of the line,
//    trailing blanks included;
//  - after a value everything up to the next separator is skipped; NULs in values become blanks.
class DelimitedReader {
 public:
  // `widths`: how many characters of each value next() keeps (and how many values it gives).
  DelimitedReader(std::istream& in, std::vector<std::size_t> widths, DelimitedOptions options = {});

  // Fills record with one value per width, each cut to its width or blank-padded to it: fields
  // the line does not reach stay blank, values beyond the last width are ignored, an empty line
  // is a record of blanks; blanks and NULs alone before the end of the data make no record.
  // False at the end of the data or on a read error.
  bool next(std::vector<std::string>& record);

  // The values of the next line, value i kept to keep[i] characters and each value beyond
  // keep.size() to `rest`; with a rest of 0 the row holds no values beyond keep.size(). False at
  // the end of the data or on a read error.
  bool next_row(std::vector<DelimitedValue>& row, const std::vector<std::size_t>& keep,
                std::size_t rest);

  // From here on, quoted values hold line ends (RFC 4180), as files with a heading have them.
  void quotes_hold_line_ends() { quoted_line_ends_ = true; }

  // The line (from 1) on which the last record or row began, and the one after it ended.
  std::size_t line() const { return row_line_; }
  std::size_t next_line() const { return line_; }
  // The separator in use (told from the file when none was given).
  char separator();
  TextEncoding encoding() const { return options_.encoding; }

  // Set when reading the stream failed (as opposed to reaching its end).
  const std::string& error() const { return error_; }

 private:
  static constexpr int kEnd = -1;

  int peek();
  bool fill();
  void advance() { pos_ += unit_; }
  int unit_at(std::size_t at) const;
  // The stream position of the current unit, or -1 when the stream does not tell.
  std::streamoff position() const;
  // Back to a stream position within the buffer; false when it lies outside.
  bool step_back_to(std::streamoff at, std::size_t line);
  // Back to any stream position, seeking when it lies outside the buffer; false after a read
  // error or when the stream cannot seek.
  bool rewind_to(std::streamoff at, std::size_t line);
  void start();
  void tell_separator();
  void skip_blanks();
  void end_line();
  // Reads one line's values (skipping blank lines' leading blanks is the caller's).
  void read_row(std::vector<DelimitedValue>& row, const std::vector<std::size_t>& keep,
                std::size_t rest);
  // Reads one value into `value`, converted and kept to `keep` characters; stops before the
  // separator or line end that follows it.
  void read_value(DelimitedValue& value, std::size_t keep);
  void read_quoted();
  void keep_unit(int unit);
  // Keeps the bytes of a one-byte encoding up to the next separator, quote (for a quoted value),
  // line end or end byte, straight from the buffer.
  void take_plain_run(char stop);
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
  bool quoted_line_ends_ = false;
  std::size_t line_ = 1;      // the line the reader stands on
  std::size_t row_line_ = 0;  // the line the last row began on
  std::vector<DelimitedValue> row_;
  DelimitedValue unwanted_;  // a value past the ones kept, read only to pass over it
  std::string raw_;          // the current value's bytes as read, at most raw_limit_ of them
  std::size_t raw_limit_ = 0;
  bool raw_overflow_ = false;
  std::string error_;
};

}  // namespace plova::rt
