// Reads a PDF printout back with a reader we did not write (poppler's pdftotext -bbox) and lays
// its words out again in the rows and columns of the form, so that a test can set a PDF page
// beside the sheet the printer bytes make (PrintedSheets). The form stands on the paper as the
// printouts put it: a quarter inch from the top and centred across, scaled down evenly to keep
// quarter-inch margins around its 8 by 10.5 printable inches, or around a wider form as wide as
// its print.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace plova::testing {

struct PdfWord {
  double x_min = 0, y_min = 0, x_max = 0, y_max = 0;  // points from the page's top left
  std::string text;                                   // UTF-8
};

struct PdfPage {
  double width = 0, height = 0;  // points
  std::vector<PdfWord> words;
};

class PdfPages {
 public:
  // Reads the PDF at path; pages() is empty when poppler cannot read it.
  explicit PdfPages(const std::string& path);

  std::size_t count() const { return pages_.size(); }
  const PdfPage& page(std::size_t index) const { return pages_.at(index); }

  // A page's text as the rows of a form printed at lines_per_inch and chars_per_inch, in code
  // page 437 bytes, each row without trailing blanks; rows and pages beyond read as empty. The
  // form is form_inches wide.
  std::string row(std::size_t page, int row, double lines_per_inch, double chars_per_inch = 10,
                  double form_inches = 8) const;
  // How much smaller than life a form form_inches wide stands on the page, and where its left
  // edge is.
  double scale(std::size_t page, double form_inches = 8) const;
  double left(std::size_t page, double form_inches = 8) const;

 private:
  std::vector<PdfPage> pages_;
};

// Writes printer bytes as a PDF the way printouts are written (on letter paper) and checks it
// against the sheets the bytes make: one page for each sheet that shows anything, and every row
// of each sheet in the same row and columns of its page, read at lines_per_inch and
// chars_per_inch on a form as wide as the sheet's longest row, 8 inches at least. Returns the
// number of pages of the PDF.
std::size_t expect_pdf_shows_sheets(const std::string& printer_bytes, double lines_per_inch,
                                    double chars_per_inch = 10);

}  // namespace plova::testing
