// printing/ carries printouts to paper: the printer port, the renderer that lays printer bytes
// out as a printer would, the PDF document and printout (cairo), and paper sizes (libpaper).
// It stands on base alone.
//
// The printout renderer: lays out the bytes a printer receives as a dot-matrix printer on
// continuous forms puts them on paper. Printable bytes are code page 437 characters struck at the
// print head; CR, LF, FF, BS, HT and VT move the head; the line spacing, pitch and emphasis
// commands of the common escape-code set change how later lines and characters come out, and
// every other escape sequence is passed over by its length without printing. Positions are in
// 1/1080 inch, which every line spacing and character pitch divides exactly.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace plova::rt {

constexpr int kUnitsPerInch = 1080;

// The printable part of an 8.5 by 11 inch form: 80 columns at 10 characters per inch, and the
// form's length less a quarter inch at the top and at the bottom. A line must fit below the
// head's position with the height of a line at 6 lines per inch; one that does not goes on at
// the top of the next form. The head itself travels the line of a wide-carriage printer, 136
// columns at 10 characters per inch, so that print set past the form's 8 inches (an envelope
// is wider than the form) stays on its line.
constexpr int kFormWidth = 8 * kUnitsPerInch;
constexpr int kLineWidth = 136 * kUnitsPerInch / 10;
constexpr int kPageLength = 21 * kUnitsPerInch / 2;
constexpr int kLineHeight = kUnitsPerInch / 6;

struct PrintStyle {
  bool bold = false;  // emphasised or double-strike
  bool italic = false;
  bool underline = false;
  bool operator==(const PrintStyle&) const = default;
};

// Characters struck one cell after the other along a line, in one pitch and style. A blank in
// the text is a cell left as it was (or an underlined blank).
struct PrintedRun {
  int x = 0;     // left edge of the first cell, from the left end of the line
  int y = 0;     // top of the line, from the top of the printable part of the form
  int cell = 0;  // width of each character cell, double width included
  PrintStyle style;
  std::u32string text;
  bool operator==(const PrintedRun&) const = default;
};

struct PrintedPage {
  std::vector<PrintedRun> runs;  // in the order they were printed; later runs overprint
};

// How wide the form is laid out: its 8 inches, or as far as its print reaches past them, up to
// the end of the line.
int form_width(const PrintedPage& page);

// The forms that received print, in order; forms that went through the printer blank are left
// out.
std::vector<PrintedPage> render_printout(std::string_view bytes);

}  // namespace plova::rt
