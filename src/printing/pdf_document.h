// printing/ carries printouts to paper: the printer port, the renderer that lays printer bytes
// out as a printer would, the PDF document and printout (cairo), and paper sizes (libpaper).
// It stands on base alone.
//
// A laid-out printout as a PDF document, drawn with cairo: one PDF page per form, each on the
// given paper. The printable part of the form stands a quarter inch from the paper's top and
// centred across it, at full size where the paper leaves margins of a quarter inch, else scaled
// down evenly until it does, never cut; a form whose print reaches past its 8 inches is scaled
// so that all of its print fits. Text is set in DejaVu Sans Mono and stays text in the
// PDF, so that it can be searched and copied.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "printing/paper_size.h"
#include "printing/printout_renderer.h"

namespace plova::rt {

struct PdfDocument {
  std::string bytes;  // the PDF file
  std::string error;  // why cairo could not make it
  bool ok() const { return error.empty(); }
};

// A printout without any printed page still gives a PDF of one blank page.
PdfDocument make_pdf(const std::vector<PrintedPage>& pages, const PaperSize& paper,
                     std::string_view title);

}  // namespace plova::rt
