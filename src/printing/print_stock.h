// printing/ carries printouts to paper: the printer port, the renderer that lays printer bytes
// out as a printer would, the PDF document and printout (cairo), and paper sizes (libpaper).
// It stands on base alone.
//
// The stock a PDF printout is laid out on, and how its laid-out pages are set on PDF pages:
// - continuous forms: each form one page of the paper, a quarter inch from its top and centred
//   across, at full size where the paper leaves quarter-inch margins, else scaled down evenly
//   until it does (a form whose print reaches past its 8 inches as wide as its print);
// - continuous labels: the labels one after the other down pages of the paper, placed like
//   forms, a page breaking only between two labels;
// - a sheet of labels (a gLabels template): each label whole in the next cell of the sheet,
//   inside what the label's margin leaves, its column 0 at the left and its lines in the middle
//   from top to bottom, scaled down evenly only where it is larger;
//   trial labels, which line continuous stock up, are left out;
// - envelopes: each envelope a page of its own size, print a quarter inch from its top and
//   left edge, at one scale for the whole run, chosen so that the widest and deepest print the
//   run can make stands inside the envelope's quarter-inch margins.
#pragma once

#include <functional>
#include <memory>

#include "printing/label_templates.h"
#include "printing/paper_size.h"
#include "printing/pdf_document.h"
#include "printing/printout_renderer.h"

namespace plova::rt {

struct PrintStock {
  enum class Kind { kForms, kContinuousLabels, kLabelSheet, kEnvelopes };
  Kind kind = Kind::kForms;
  // Labels: 0 when the printout says where each label starts (Runtime::label_starts), else the
  // distance from one label's start to the next's, in 1/1080 inch.
  int label_pitch = 0;
  LabelTemplate sheet;  // kLabelSheet
  // Tells trial labels where the printout does not (labels cut at a pitch); they are left off
  // a sheet.
  std::function<bool(const PrintedPage&)> is_trial;
  // kEnvelopes: the envelope in points, and how far the run's print can reach from its top
  // left, in columns at 10 characters per inch and rows at 6 lines per inch.
  double envelope_width = 0, envelope_height = 0;
  int widest_columns = 0, deepest_rows = 0;

  static PrintStock forms() { return {}; }
  static PrintStock continuous_labels(int label_pitch = 0);
  static PrintStock label_sheet(LabelTemplate sheet, int label_pitch = 0);
  static PrintStock envelopes(double width, double height, int widest_columns, int deepest_rows);
};

// How the renderer is to cut the printer's paper for this stock.
PaperRun paper_run_for(const PrintStock& stock);

// Sets laid-out pages on the pages of a PDF as the stock asks.
class StockLayout {
 public:
  virtual ~StockLayout() = default;
  virtual void add(const PrintedPage& page) = 0;
  // Ends the last PDF page.
  virtual void finish() = 0;
};

// paper: the system's paper, for the stock that has no paper of its own.
std::unique_ptr<StockLayout> make_stock_layout(const PrintStock& stock, const PaperSize& paper,
                                               PdfWriter& writer);

}  // namespace plova::rt
