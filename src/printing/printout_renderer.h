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
//
// The renderer takes the bytes as they come, in pieces of any size (an escape sequence may be
// split between two), and hands over each form as soon as the head has left it, so that a
// printout of any length is laid out with one form in memory.
#pragma once

#include <functional>
#include <memory>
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
  // From the top of this page to the top of the next one when the stream was cut there (a
  // label's pitch); 0 where the page ended with a form feed or the stream.
  int length = 0;
  bool trial = false;  // a trial label, which lines continuous stock up
};

// How the paper runs through the printer: forms of a fixed length, whose line that does not fit
// goes on at the top of the next form; or a strip of labels `length` apart, each a page of its
// own, where the head keeps its place as it passes from one to the next; or pages cut where the
// printout says its next label starts (Renderer::cut), as long as the longest envelope or card.
struct PaperRun {
  enum class Kind { kForms, kLabelPitch, kCut };
  Kind kind = Kind::kForms;
  int length = kPageLength;
};

// The longest page of a cut run; a stream that goes on without a cut starts a new page there.
constexpr int kLongestCutPage = 22 * kUnitsPerInch;

class Renderer {
 public:
  using PageDone = std::function<void(PrintedPage&&)>;

  explicit Renderer(PageDone done, PaperRun paper = {});
  ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  // Lays out the next bytes of the stream.
  void feed(std::string_view bytes);
  // Ends the current page: the next begins `lines_down` lines below the head, at the current
  // line spacing (where the next label's first row will be printed).
  void cut(int lines_down, bool trial = false);
  // Lays out what is left (an escape sequence cut short takes the rest) and hands over the last
  // page. Pages without print are never handed over.
  void finish();

 private:
  class State;
  std::unique_ptr<State> state_;
};

// How wide the form is laid out: its 8 inches, or as far as its print reaches past them, up to
// the end of the line.
int form_width(const PrintedPage& page);

// The forms that received print, in order; forms that went through the printer blank are left
// out.
std::vector<PrintedPage> render_printout(std::string_view bytes, PaperRun paper = {});

}  // namespace plova::rt
