// Lays printer bytes out as the sheets a printer would produce, so tests can ask what stands at
// a row and column. A form feed feeds the current sheet out and starts the next; CR returns to
// column 0 and LF moves down a row, so later text overprints; a printed blank leaves what is
// already there. ESC and the byte after it (a printer command) and other control bytes print
// nothing; backspace moves one column left.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace plova::testing {

class PrintedSheets {
 public:
  explicit PrintedSheets(std::string_view bytes);

  // Sheets fed out by a form feed, plus the one still in the printer if any byte but CR
  // reached it.
  std::size_t count() const { return sheets_.size(); }
  // Sheets fed out by a form feed.
  std::size_t fed_out() const { return fed_out_; }

  // Text at a sheet's row from col, len characters, blanks where nothing was printed. Sheets,
  // rows and columns beyond what was printed read as blanks.
  std::string text(std::size_t sheet, int row, int col, int len) const;
  // A whole row without trailing blanks.
  std::string row(std::size_t sheet, int row) const;
  // Number of rows of a sheet that were reached by text or line feeds.
  int rows(std::size_t sheet) const;

 private:
  using Sheet = std::vector<std::string>;

  void strike(std::size_t row, std::size_t col, char ch);

  std::vector<Sheet> sheets_;
  std::size_t fed_out_ = 0;
};

}  // namespace plova::testing
